// Graphics start-up: the loader, the fixed GL state, the projection, both programs, every asset in load
// order, the three render targets and the screen quad; and the letterbox of the window's pass.
#include "app/graphics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <GLFW/glfw3.h>

#include "app/asset_prefetch.h"
#include "app/gl_platform.h"
#include "assets/camera_path.h"
#include "assets/obj_mesh.h"
#include "assets/png_texture.h"
#include "assets/shader.h"

GLuint scene_program;
GLuint composite_program;
Mesh* mesh_hexagon;
Mesh* mesh_hexagon2;
Mesh* mesh_slats;
Mesh* mesh_crossroad;
Mesh* mesh_ring1;
Mesh* mesh_ring2;
Mesh* mesh_ring3;
Mesh* mesh_ring4;
Mesh* mesh_ring5;
Mesh* mesh_floor;
Mesh* mesh_columns;
GLuint tex_greys;
GLuint tex_cube;
GLuint tex_credits;
GLuint tex_texts;
GLuint tex_logo;
GLuint tex_zero;
float projection_matrix[16];
RenderTarget render_targets[3];
FullscreenQuad fullscreen_quad;

namespace {

// Vertex shader first; kept beside each program for the life of the process.
GLuint scene_shaders[2];
GLuint composite_shaders[2];

int framebuffer_width = render_width;
int framebuffer_height = render_height;

void on_framebuffer_size(GLFWwindow* /*window*/, int width, int height) {
  framebuffer_width = width;
  framebuffer_height = height;
}

void build_render_targets() {
  GLuint framebuffers[3], colour_textures[3], depth_renderbuffers[3];
  glGenFramebuffers(3, framebuffers);
  glGenTextures(3, colour_textures);
  glGenRenderbuffers(3, depth_renderbuffers);
  for (int i = 0; i < 3; ++i) {
    render_targets[i] = {framebuffers[i], colour_textures[i], depth_renderbuffers[i]};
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
  glGenVertexArrays(1, &fullscreen_quad.vertex_array);
  glBindVertexArray(fullscreen_quad.vertex_array);
  glGenBuffers(1, &fullscreen_quad.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, fullscreen_quad.buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(0);
  glBindVertexArray(0);
}

// A mesh or texture of the load table: what the start-up thread read, when it did, else read here.
// Either way messages and failures come here, in load order.
Mesh* load_mesh(const char* path) {
  PrefetchedMesh read;
  if (!take_prefetched_mesh(path, &read)) return load_obj_mesh(path);
  return finish_obj_mesh(read.mesh, read.error);
}

GLuint load_texture(const char* path) {
  PrefetchedPicture read;
  if (!take_prefetched_picture(path, &read)) return load_png_texture(path);
  return finish_png_texture(path, read.ok, read.image, read.error);
}

}  // namespace

void init_graphics() {
  const GLenum loader_result = glewInit();
  if (loader_result != GLEW_OK) {
    std::printf("Sorry: %s\n", reinterpret_cast<const char*>(glewGetErrorString(loader_result)));
  }
  // Without these the first GL call below would jump through a null pointer.
  if (const char* missing = missing_gl_entry_point()) {
    std::fflush(stdout);
    std::fprintf(stderr, "marrowick: the OpenGL driver lacks %s (OpenGL 3.2 is needed)\n", missing);
    std::exit(1);
  }

  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);

  build_projection_matrix(projection_matrix);

  scene_shaders[0] = load_shader(GL_VERTEX_SHADER, "shaders/hex.vs");
  scene_shaders[1] = load_shader(GL_FRAGMENT_SHADER, "shaders/hex.fs");
  scene_program = link_program(scene_shaders);
  composite_shaders[0] = load_shader(GL_VERTEX_SHADER, "shaders/post.vs");
  composite_shaders[1] = load_shader(GL_FRAGMENT_SHADER, "shaders/post.fs");
  composite_program = link_program(composite_shaders);

  mesh_hexagon = load_mesh("data/hexagon.obj");
  mesh_hexagon2 = load_mesh("data/hexagon2.obj");
  mesh_slats = load_mesh("data/mozgo_lecek.obj");
  mesh_crossroad = load_mesh("data/crossroad.obj");
  mesh_ring1 = load_mesh("data/ring1.obj");
  mesh_ring2 = load_mesh("data/ring2.obj");
  mesh_ring3 = load_mesh("data/ring3.obj");
  mesh_ring4 = load_mesh("data/ring4.obj");
  mesh_ring5 = load_mesh("data/ring5.obj");
  mesh_floor = load_mesh("data/floor.obj");
  mesh_columns = load_mesh("data/columns.obj");

  tex_greys = load_texture("data/greys.png");
  tex_cube = load_texture("data/cube.png");
  tex_credits = load_texture("data/credits.png");
  tex_texts = load_texture("data/texts.png");
  tex_logo = load_texture("data/logo.png");
  tex_zero = load_texture("data/zero.png");

  load_camera_path();

  build_render_targets();
  build_fullscreen_quad();
}

void draw_fullscreen_quad() {
  glBindVertexArray(fullscreen_quad.vertex_array);
  glBindBuffer(GL_ARRAY_BUFFER, fullscreen_quad.buffer);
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

void watch_window_framebuffer(GLFWwindow* window) {
  glfwGetFramebufferSize(window, &framebuffer_width, &framebuffer_height);
  glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
}

Viewport window_viewport() { return letterbox_viewport(framebuffer_width, framebuffer_height); }
