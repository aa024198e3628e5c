// hidden-triangles: draws a mesh from every camera record that the second sequence reaches, as the
// show draws it (the show's own vertex shader, the projection, 1280x720, a depth buffer made as the
// render targets' are), with each triangle's number as its colour, and writes the triangles that are
// nearest at no pixel of any of those pictures as a list that meshgen reads
// (tools/meshgen/crossroad_hidden.txt).
//   hidden-triangles MESH.obj OUT.txt   (run from the repository root, on a display)
// The mesh is drawn first into a cleared target in every frame of the sequence, so a triangle that
// is nearest at no pixel of any record leaves every frame's depth and colour as they are: leaving it
// out changes no picture. The camera holds each record for 1/25 s and nothing moves the mesh.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include "app/frame_loop.h"
#include "assets/camera_path.h"
#include "assets/obj_mesh.h"
#include "gpu/graphics.h"
#include "gpu/uploads.h"
#include "show/matrix.h"
#include "show/second_timeline.h"
#include "show/show_times.h"

namespace {

const char* const number_shader =
    "#version 150\n"
    "out vec4 frag_colour;\n"
    "void main() {\n"
    "  uint n = uint(gl_PrimitiveID) + 1u;\n"
    "  frag_colour = vec4(float(n & 255u), float((n >> 8) & 255u), float((n >> 16) & 255u), 255.0) / 255.0;\n"
    "}\n";

GLuint compile(GLenum type, const std::string& source, const char* name) {
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2000] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "hidden-triangles: %s does not compile: %s\n", name, log);
    return 0;
  }
  return shader;
}

bool read_text(const char* path, std::string* text) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hidden-triangles MESH.obj OUT.txt\n");
    return 2;
  }
  std::string error, warning;
  if (!read_camera_path(camera_path_file, &camera_path, &error, &warning)) {
    std::fprintf(stderr, "hidden-triangles: %s\n", error.c_str());
    return 1;
  }
  std::string vertex_source;
  if (!read_text("shaders/hex.vs", &vertex_source)) {
    std::fprintf(stderr, "hidden-triangles: cannot read shaders/hex.vs\n");
    return 1;
  }
  if (!glfwInit()) {
    std::fprintf(stderr, "hidden-triangles: cannot initialise GLFW (no display?)\n");
    return 1;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(render_width, render_height, "hidden-triangles", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "hidden-triangles: cannot create a window\n");
    return 1;
  }
  glfwMakeContextCurrent(window);
  glewInit();
  Mesh* mesh = load_obj_mesh(argv[1], &error);
  if (!mesh) {
    std::fprintf(stderr, "hidden-triangles: %s\n", error.c_str());
    return 1;
  }
  const GLuint vertex = compile(GL_VERTEX_SHADER, vertex_source, "shaders/hex.vs");
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, number_shader, "the numbering shader");
  if (!vertex || !fragment) return 1;
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);

  // A target made as the show's render targets are: RGB colour is too narrow for the numbers, the depth
  // buffer is the same unsized one.
  GLuint framebuffer = 0, colour = 0, depth = 0;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colour);
  glGenRenderbuffers(1, &depth);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, render_width, render_height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, render_width, render_height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "hidden-triangles: the target is not complete\n");
    return 1;
  }
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glViewport(0, 0, render_width, render_height);

  float projection[16];
  build_projection_matrix(projection);
  // Every record that a frame of the sequence reaches, from its first millisecond to its last.
  std::set<int> records;
  for (uint32_t ms = second_sequence_start_ms; ms < show_end_ms; ++ms)
    records.insert(camera_record_index(music_time_from_position(ms) - second_sequence_start));

  const uint32_t triangles = mesh->index_count / 3;
  std::vector<char> shown(triangles, 0);
  std::vector<uint8_t> pixels(static_cast<size_t>(render_width) * render_height * 4);
  glUseProgram(program);
  float model[16];
  mat4_identity(model);
  for (int record : records) {
    float cam[16];
    path_camera_view(camera_path_record(record), cam);
    glUniformMatrix4fv(glGetUniformLocation(program, "pm"), 1, GL_FALSE, projection);
    glUniformMatrix4fv(glGetUniformLocation(program, "cam"), 1, GL_FALSE, cam);
    glUniformMatrix4fv(glGetUniformLocation(program, "model"), 1, GL_FALSE, model);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_mesh(mesh);
    glReadPixels(0, 0, render_width, render_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 0; i < pixels.size(); i += 4) {
      const uint32_t n = pixels[i] | (pixels[i + 1] << 8) | (pixels[i + 2] << 16);
      if (n > 0 && n <= triangles) shown[n - 1] = 1;
    }
  }

  FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "hidden-triangles: cannot write %s\n", argv[2]);
    return 1;
  }
  int hidden = 0;
  std::fprintf(out,
               "# Made by scripts/make-content.sh --hidden (tools/hidden) from the whole crossroad that\n"
               "# meshgen --keep-hidden writes: the triangles, in its order, that are nearest at no pixel from\n"
               "# any of the %zu camera records that the flight reaches. meshgen leaves them out.\n"
               "# \"triangles N\": the whole crossroad's count; then one range a line, \"FIRST LAST\", in order.\n"
               "triangles %u\n",
               records.size(), triangles);
  for (uint32_t i = 0; i < triangles;) {
    if (shown[i]) {
      ++i;
      continue;
    }
    uint32_t last = i;
    while (last + 1 < triangles && !shown[last + 1]) ++last;
    std::fprintf(out, "%u %u\n", i, last);
    hidden += static_cast<int>(last - i + 1);
    i = last + 1;
  }
  std::fclose(out);
  std::printf("%s: %d of %u triangles hidden from all %zu records\n", argv[1], hidden, triangles, records.size());
  glfwTerminate();
  return 0;
}
