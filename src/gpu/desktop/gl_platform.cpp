// OpenGL 3.2 on the desktop: GLEW's entry points, glFramebufferTexture, an unsized depth format, and
// no need to unbind the target textures before drawing into them.
#include "gpu/gl_platform.h"

#include "gpu/graphics.h"

void attach_colour_texture(GLuint texture) { glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0); }

GLenum depth_buffer_format() { return GL_DEPTH_COMPONENT; }

void release_target_textures() {}

GLint texture_internal_format(int /*channels*/) {
  // Grey, grey-alpha and RGB data fill the missing channels as OpenGL does: green and blue 0, alpha 1.
  return GL_RGBA;
}

const char* missing_gl_entry_point() {
  // Every entry point above OpenGL 1.1 that start-up, the readers and the sequences call.
  struct EntryPoint {
    const void* address;
    const char* name;
  };
  const EntryPoint entry_points[] = {
      {reinterpret_cast<const void*>(glActiveTexture), "glActiveTexture"},
      {reinterpret_cast<const void*>(glAttachShader), "glAttachShader"},
      {reinterpret_cast<const void*>(glBindBuffer), "glBindBuffer"},
      {reinterpret_cast<const void*>(glBindFramebuffer), "glBindFramebuffer"},
      {reinterpret_cast<const void*>(glBindRenderbuffer), "glBindRenderbuffer"},
      {reinterpret_cast<const void*>(glBindVertexArray), "glBindVertexArray"},
      {reinterpret_cast<const void*>(glBufferData), "glBufferData"},
      {reinterpret_cast<const void*>(glCheckFramebufferStatus), "glCheckFramebufferStatus"},
      {reinterpret_cast<const void*>(glCompileShader), "glCompileShader"},
      {reinterpret_cast<const void*>(glCreateProgram), "glCreateProgram"},
      {reinterpret_cast<const void*>(glCreateShader), "glCreateShader"},
      {reinterpret_cast<const void*>(glDrawBuffers), "glDrawBuffers"},
      {reinterpret_cast<const void*>(glEnableVertexAttribArray), "glEnableVertexAttribArray"},
      {reinterpret_cast<const void*>(glFramebufferRenderbuffer), "glFramebufferRenderbuffer"},
      {reinterpret_cast<const void*>(glFramebufferTexture), "glFramebufferTexture"},
      {reinterpret_cast<const void*>(glGenBuffers), "glGenBuffers"},
      {reinterpret_cast<const void*>(glGenerateMipmap), "glGenerateMipmap"},
      {reinterpret_cast<const void*>(glGenFramebuffers), "glGenFramebuffers"},
      {reinterpret_cast<const void*>(glGenRenderbuffers), "glGenRenderbuffers"},
      {reinterpret_cast<const void*>(glGenVertexArrays), "glGenVertexArrays"},
      {reinterpret_cast<const void*>(glGetProgramInfoLog), "glGetProgramInfoLog"},
      {reinterpret_cast<const void*>(glGetProgramiv), "glGetProgramiv"},
      {reinterpret_cast<const void*>(glGetShaderInfoLog), "glGetShaderInfoLog"},
      {reinterpret_cast<const void*>(glGetShaderiv), "glGetShaderiv"},
      {reinterpret_cast<const void*>(glGetUniformLocation), "glGetUniformLocation"},
      {reinterpret_cast<const void*>(glLinkProgram), "glLinkProgram"},
      {reinterpret_cast<const void*>(glRenderbufferStorage), "glRenderbufferStorage"},
      {reinterpret_cast<const void*>(glShaderSource), "glShaderSource"},
      {reinterpret_cast<const void*>(glUniform1f), "glUniform1f"},
      {reinterpret_cast<const void*>(glUniform1i), "glUniform1i"},
      {reinterpret_cast<const void*>(glUniform3fv), "glUniform3fv"},
      {reinterpret_cast<const void*>(glUniformMatrix4fv), "glUniformMatrix4fv"},
      {reinterpret_cast<const void*>(glUseProgram), "glUseProgram"},
      {reinterpret_cast<const void*>(glValidateProgram), "glValidateProgram"},
      {reinterpret_cast<const void*>(glVertexAttribPointer), "glVertexAttribPointer"},
  };
  for (const EntryPoint& entry : entry_points) {
    if (!entry.address) return entry.name;
  }
  return nullptr;
}

void attach_shader(GLuint program, GLuint shader) { glAttachShader(program, shader); }
