// Graphics start-up: the loader, the fixed GL state, the projection, both programs, every asset in load
// order, the three render targets and the screen quad; and the letterbox of the window's pass.
#include "gpu/graphics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gpu/gl_platform.h"
#include "assets/camera_path.h"
#include "gpu/shader_program.h"
#include "gpu/uploads.h"

GpuObjects gpu;

namespace {

int framebuffer_width = render_width;
int framebuffer_height = render_height;

void build_render_targets() {
  GLuint framebuffers[3], colour_textures[3], depth_renderbuffers[3];
  glGenFramebuffers(3, framebuffers);
  glGenTextures(3, colour_textures);
  glGenRenderbuffers(3, depth_renderbuffers);
  for (int i = 0; i < 3; ++i) {
    gpu.render_targets[i] = {framebuffers[i], colour_textures[i], depth_renderbuffers[i]};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
    glBindTexture(GL_TEXTURE_2D, colour_textures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, render_width, render_height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    // Nearest filtering: the composite samples the targets texel for texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_renderbuffers[i]);
    glRenderbufferStorage(GL_RENDERBUFFER, depth_buffer_format(), render_width, render_height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_renderbuffers[i]);
    attach_colour_texture(colour_textures[i]);
    const GLenum draw_buffers[1] = {GL_COLOR_ATTACHMENT0};
    glDrawBuffers(1, draw_buffers);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::printf("Framebuffer not complete: %d\n", i);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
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

  build_projection_matrix(gpu.projection_matrix);

  gpu.scene_shaders[0] = load_shader(GL_VERTEX_SHADER, "shaders/hex.vs");
  gpu.scene_shaders[1] = load_shader(GL_FRAGMENT_SHADER, "shaders/hex.fs");
  gpu.scene_program = link_program(gpu.scene_shaders);
  gpu.composite_shaders[0] = load_shader(GL_VERTEX_SHADER, "shaders/post.vs");
  gpu.composite_shaders[1] = load_shader(GL_FRAGMENT_SHADER, "shaders/post.fs");
  gpu.composite_program = link_program(gpu.composite_shaders);

  const struct {
    const char* path;
    Mesh** mesh;
  } meshes[] = {
      {"data/hexagon.obj", &gpu.mesh_hexagon}, {"data/hexagon2.obj", &gpu.mesh_hexagon2},
      {"data/mozgo_lecek.obj", &gpu.mesh_slats}, {"data/crossroad.obj", &gpu.mesh_crossroad},
      {"data/ring1.obj", &gpu.mesh_ring1},     {"data/ring2.obj", &gpu.mesh_ring2},
      {"data/ring3.obj", &gpu.mesh_ring3},     {"data/ring4.obj", &gpu.mesh_ring4},
      {"data/ring5.obj", &gpu.mesh_ring5},     {"data/floor.obj", &gpu.mesh_floor},
      {"data/columns.obj", &gpu.mesh_columns},
  };
  for (const auto& m : meshes) {
    if (!(*m.mesh = load_obj_mesh(m.path, error))) return false;
  }
  const struct {
    const char* path;
    GLuint* texture;
  } textures[] = {
      {"data/greys.png", &gpu.tex_greys}, {"data/cube.png", &gpu.tex_cube}, {"data/credits.png", &gpu.tex_credits},
      {"data/texts.png", &gpu.tex_texts}, {"data/logo.png", &gpu.tex_logo}, {"data/zero.png", &gpu.tex_zero},
  };
  for (const auto& t : textures) {
    if (!load_png_texture(t.path, t.texture, error)) return false;
  }
  std::string warning;
  const bool path_read = read_camera_path(camera_path_file, &camera_path, error, &warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  if (!path_read) return false;

  build_render_targets();
  build_fullscreen_quad();
  return true;
}

void draw_fullscreen_quad() {
  glBindVertexArray(gpu.fullscreen_quad.vertex_array);
  glBindBuffer(GL_ARRAY_BUFFER, gpu.fullscreen_quad.buffer);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void build_projection_matrix(float m[16]) {
  const double half_angle = 0.30543261909900765;  // 17.5 degrees
  const float near_plane = 0.1f;
  // The tangent and the product are taken in double, with near widened from single precision.
  const float top = static_cast<float>(std::tan(half_angle) * static_cast<double>(near_plane));
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[10] = -1.0001333f;
  m[11] = -1.0f;
  m[14] = -0.20001332f;
  const float aspect = 1.777777f;  // not 1280/720: the matrix's bits depend on this value
  const float right = top * aspect;
  const float left = top * -aspect;
  m[0] = 0.2f / (right - left);
  m[5] = 0.2f / (top * 2.0f);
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

Viewport window_viewport() { return letterbox_viewport(framebuffer_width, framebuffer_height); }
