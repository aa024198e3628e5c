// Graphics start-up: the loader, the fixed GL state, both programs, every asset in load order, the three render targets
// and the screen quad; and the letterbox of the window's pass.
#include "gpu/graphics.h"

#include <cstdio>
#include <cstdlib>

#include "gpu/gl_platform.h"
#include "gpu/asset_manifest.h"
#include "gpu/shader_program.h"

GpuObjects gpu;

namespace {

int framebuffer_width = render_width;
int framebuffer_height = render_height;
GLuint picture_framebuffer_name = 0;

// Storage of target i's colour texture and depth renderbuffer at width x height; the texture stays
// bound to GL_TEXTURE_2D on the active unit.
void size_render_target(int i, int width, int height) {
  glBindTexture(GL_TEXTURE_2D, gpu.render_targets[i].colour_texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  glBindRenderbuffer(GL_RENDERBUFFER, gpu.render_targets[i].depth_renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, depth_buffer_format(), width, height);
}

void build_render_targets(int width, int height) {
  GLuint framebuffers[3], colour_textures[3], depth_renderbuffers[3];
  glGenFramebuffers(3, framebuffers);
  glGenTextures(3, colour_textures);
  glGenRenderbuffers(3, depth_renderbuffers);
  for (int i = 0; i < 3; ++i) {
    gpu.render_targets[i] = {framebuffers[i], colour_textures[i], depth_renderbuffers[i]};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
    size_render_target(i, width, height);
    // Nearest filtering: the composite samples the targets texel for texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_renderbuffers[i]);
    attach_colour_texture(colour_textures[i]);
    const GLenum draw_buffers[1] = {GL_COLOR_ATTACHMENT0};
    glDrawBuffers(1, draw_buffers);
    // deliberate: the show's own line on standard output, and it carries on drawing.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::printf("Framebuffer not complete: %d\n", i);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  gpu.target_width = width;
  gpu.target_height = height;
}

void build_fullscreen_quad() {
  // Counter-clockwise from the lower left, drawn as a triangle fan.
  static const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  glGenVertexArrays(1, &gpu.fullscreen_quad.vertex_array);
  glBindVertexArray(gpu.fullscreen_quad.vertex_array);
  glGenBuffers(1, &gpu.fullscreen_quad.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.fullscreen_quad.buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  glBindVertexArray(0);
}

}  // namespace

bool init_graphics(std::string* error) {
  const GLenum loader_result = glewInit();
  // deliberate: the show's own line on standard output; a loader that failed stops it only through the
  // entry points it did not find, below.
  if (loader_result != GLEW_OK) {
    std::printf("Sorry: %s\n", reinterpret_cast<const char*>(glewGetErrorString(loader_result)));
  }
  // Without these the first GL call below would jump through a null pointer.
  if (const char* missing = missing_gl_entry_point()) {
    *error = std::string("marrowick: the OpenGL driver lacks ") + missing + " (OpenGL 3.2 is needed)";
    return false;
  }

  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);

  // Shaders, meshes, textures and the camera path, in the manifest's order.
  if (!load_assets(error)) return false;

  // At the picture's size from the start, where the window already told it.
  const Viewport picture = window_viewport();
  if (picture.width > 0 && picture.height > 0) {
    build_render_targets(picture.width, picture.height);
  } else {
    build_render_targets(render_width, render_height);
  }
  build_fullscreen_quad();
  return true;
}

bool start_up_programs_built(std::string* error) {
  for (const AssetKind kind : {AssetKind::scene_program, AssetKind::composite_program}) {
    // A program links from its vertex shader alone (and draws white): both shaders count.
    const GLuint* shaders = shaders_of(kind);
    if (*program_of(kind) != 0 && shaders[0] != 0 && shaders[1] != 0) continue;
    const char* vertex_path = nullptr;
    const char* fragment_path = nullptr;
    program_files(kind, &vertex_path, &fragment_path);
    std::string built_error;
    const GLuint rebuilt = build_program(vertex_path, fragment_path, &built_error);
    if (rebuilt != 0) {
      // Built now, though not at start-up: a file that changed in between.
      glDeleteProgram(rebuilt);
      *error = std::string(vertex_path) + " + " + fragment_path + ": no program was built at start-up";
      return false;
    }
    // build_program's text: the line naming the file(s), then the driver's log; the log's first
    // line that says something goes with it, so that the one line says where the fault is.
    const size_t end = built_error.find('\n');
    *error = built_error.substr(0, end);
    size_t at = end;
    while (at != std::string::npos && at < built_error.size()) {
      const size_t next = built_error.find('\n', at + 1);
      std::string log_line = built_error.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      while (!log_line.empty() && (log_line.back() == '\r' || log_line.back() == ' ')) log_line.pop_back();
      if (!log_line.empty()) {
        *error += ": " + log_line;
        break;
      }
      at = next;
    }
    return false;
  }
  return true;
}

void draw_fullscreen_quad() {
  glBindVertexArray(gpu.fullscreen_quad.vertex_array);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.fullscreen_quad.buffer);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

Viewport letterbox_viewport(int fb_width, int fb_height) {
  if (fb_width <= 0 || fb_height <= 0) return {0, 0, 0, 0};
  int width, height;
  // Compared in integers so that an exact 16:9 framebuffer gives itself back.
  if (static_cast<long>(fb_width) * 9 <= static_cast<long>(fb_height) * 16) {
    width = fb_width;
    height = static_cast<int>(static_cast<long>(fb_width) * 9 / 16);
  } else {
    height = fb_height;
    width = static_cast<int>(static_cast<long>(fb_height) * 16 / 9);
  }
  return {(fb_width - width) / 2, (fb_height - height) / 2, width, height};
}

void set_window_framebuffer_size(int width, int height) {
  framebuffer_width = width;
  framebuffer_height = height;
}

void set_picture_framebuffer(GLuint framebuffer, int width, int height) {
  picture_framebuffer_name = framebuffer;
  set_window_framebuffer_size(width, height);
}

GLuint picture_framebuffer() { return picture_framebuffer_name; }

Viewport window_viewport() { return letterbox_viewport(framebuffer_width, framebuffer_height); }

void fit_render_targets(const Viewport& picture) {
  if (picture.width <= 0 || picture.height <= 0) return;
  if (picture.width == gpu.target_width && picture.height == gpu.target_height) return;
  // No target may be bound to a texture unit while its storage changes (WebGL's rule, kept everywhere).
  release_target_textures();
  for (int i = 0; i < 3; ++i) size_render_target(i, picture.width, picture.height);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  gpu.target_width = picture.width;
  gpu.target_height = picture.height;
}

Overlays current_overlays() {
  if (gpu.target_height > render_height) {
    return {gpu.tex_credits_2160, gpu.tex_texts_2160, gpu.tex_logo_2160, gpu.tex_zero_2160};
  }
  return {gpu.tex_credits, gpu.tex_texts, gpu.tex_logo, gpu.tex_zero};
}
