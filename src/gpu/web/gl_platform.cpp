// WebGL 2 in the browser: no glFramebufferTexture, a depth renderbuffer needs a sized format, and a draw
// is refused while a texture attached to the bound framebuffer is still bound to any texture unit.
#include "gpu/gl_platform.h"

#include "gpu/graphics.h"

void attach_colour_texture(GLuint texture) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

GLenum depth_buffer_format() { return GL_DEPTH_COMPONENT24; }

void release_target_textures() {
  // The composite binds the camera pictures to units 0 to 2; the scene pass binds its own texture to
  // unit 0 again, so unit 0 is left active.
  for (int unit = 2; unit >= 0; --unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

// WebGL 2 refuses an unsized internal format that differs from the data's format: sized ones.
GLint texture_internal_format(int channels) {
  // R8 and RG8 sample as (r, 0, 0, 1) and (r, g, 0, 1), as RGBA does from red or red-green data.
  switch (channels) {
    case 1: return GL_R8;
    case 2: return GL_RG8;
    case 3: return GL_RGB8;
    default: return GL_RGBA8;
  }
}

// A WebGL 2 context has every entry point the show calls, or it is not made at all.
const char* missing_gl_entry_point() { return nullptr; }

void attach_shader(GLuint program, GLuint shader) {
  if (shader != 0) glAttachShader(program, shader);
}
