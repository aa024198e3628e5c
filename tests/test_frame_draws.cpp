// Every draw of a frame, as the GL receives it: the program links with glDrawElements and glDrawArrays
// wrapped (tests/CMakeLists.txt), and at each draw the wrapper reads back from the GL what the draw
// will use: framebuffer, program, vertex array, textures on units 0 to 5 and the uniforms' values.
// Each frame is then compared, draw by draw, with what the published tables (published_tables.h) and
// the first sequence's floor field give.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/frame_loop.h"
#include "gpu/graphics.h"
#include "assets/obj_mesh.h"
#include "gl_context.h"
#include "published_tables.h"
#include "scene_fixture.h"

namespace {

struct RecordedDraw {
  bool quad = false;  // glDrawArrays (the screen quad) rather than glDrawElements (a mesh)
  GLenum mode = 0;
  GLsizei count = 0;
  GLint framebuffer = -1, program = -1, vertex_array = -1, active_unit = -1;
  GLint units[6] = {-1, -1, -1, -1, -1, -1};
  // scene_program
  float model[16] = {}, cam[16] = {}, pm[16] = {}, lightpos[3] = {};
  GLint tex = -1;
  // composite_program
  GLint cam1 = -1, cam2 = -1, layer = -1, selector = -1;
  float t = -1;
};

std::vector<RecordedDraw>* recording = nullptr;

void read_floats(GLint program, const char* name, float* out) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glGetUniformfv(program, location, out);
}

void read_int(GLint program, const char* name, GLint* out) {
  const GLint location = glGetUniformLocation(program, name);
  if (location >= 0) glGetUniformiv(program, location, out);
}

void record(bool quad, GLenum mode, GLsizei count) {
  if (!recording) return;
  RecordedDraw d;
  d.quad = quad;
  d.mode = mode;
  d.count = count;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &d.framebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &d.program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &d.vertex_array);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &d.active_unit);
  for (int u = 0; u < 6; ++u) {
    glActiveTexture(GL_TEXTURE0 + u);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &d.units[u]);
  }
  glActiveTexture(static_cast<GLenum>(d.active_unit));
  d.active_unit -= GL_TEXTURE0;
  if (d.program == static_cast<GLint>(gpu.scene_program)) {
    read_floats(d.program, "model", d.model);
    read_floats(d.program, "cam", d.cam);
    read_floats(d.program, "pm", d.pm);
    read_floats(d.program, "lightpos", d.lightpos);
    read_int(d.program, "tex", &d.tex);
  } else if (d.program == static_cast<GLint>(gpu.composite_program)) {
    read_int(d.program, "cam1", &d.cam1);
    read_int(d.program, "cam2", &d.cam2);
    read_int(d.program, "layer", &d.layer);
    read_int(d.program, "selector", &d.selector);
    read_floats(d.program, "t", &d.t);
  }
  recording->push_back(d);
}

}  // namespace

// The linker sends the show's calls of these two libGL functions here (-Wl,--wrap).
extern "C" {
void GLAPIENTRY __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void GLAPIENTRY __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void GLAPIENTRY __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  record(false, mode, count);
  __real_glDrawElements(mode, count, type, indices);
}
void GLAPIENTRY __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  record(true, mode, count);
  __real_glDrawArrays(mode, first, count);
}
}

namespace {

std::vector<RecordedDraw> record_frame(GLFWwindow* /*window*/, double music_time) {
  std::vector<RecordedDraw> draws;
  recording = &draws;
  draw_frame(music_time);
  glFinish();
  recording = nullptr;
  return draws;
}

// What one mesh draw must receive.
struct ExpectedDraw {
  const char* mesh;
  GLuint texture;  // on unit 0
  float model[16];
  GLuint framebuffer;
};

void set_translation(float m[16], float x, float y, float z) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

const Mesh* mesh_named(const std::string& name) {
  const struct {
    const char* name;
    const Mesh* mesh;
  } meshes[] = {{"floor", gpu.mesh_floor},     {"columns", gpu.mesh_columns},   {"crossroad", gpu.mesh_crossroad},
                {"hexagon", gpu.mesh_hexagon}, {"hexagon2", gpu.mesh_hexagon2}, {"slats", gpu.mesh_slats},
                {"ring1", gpu.mesh_ring1},     {"ring2", gpu.mesh_ring2},       {"ring3", gpu.mesh_ring3},
                {"ring4", gpu.mesh_ring4},     {"ring5", gpu.mesh_ring5}};
  for (const auto& m : meshes)
    if (name == m.name) return m.mesh;
  return nullptr;
}

std::string mesh_name_of(GLint vertex_array) {
  for (const char* name :
       {"floor", "columns", "crossroad", "hexagon", "hexagon2", "slats", "ring1", "ring2", "ring3", "ring4", "ring5"})
    if (mesh_named(name)->vertex_array == static_cast<GLuint>(vertex_array)) return name;
  return "vertex array " + std::to_string(vertex_array);
}

// Where a view matrix carries a point of the scene.
void carry(const float m[16], const float p[3], double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

// The mesh draws, in order, against the expected ones: mesh, texture on unit 0, model matrix bits,
// framebuffer, program, and the scene uniforms shared by the whole pass.
void expect_mesh_draws(const std::vector<RecordedDraw>& draws, size_t first, const std::vector<ExpectedDraw>& expected,
                       const float lightpos[3], const float eye[3], const std::string& what) {
  ASSERT_GE(draws.size(), first + expected.size()) << what;
  for (size_t k = 0; k < expected.size(); ++k) {
    const RecordedDraw& d = draws[first + k];
    const ExpectedDraw& e = expected[k];
    const std::string at = what + ", draw " + std::to_string(k) + " (" + e.mesh + ")";
    ASSERT_FALSE(d.quad) << at;
    EXPECT_EQ(d.mode, static_cast<GLenum>(GL_TRIANGLES)) << at;
    EXPECT_EQ(mesh_name_of(d.vertex_array), e.mesh) << at;
    EXPECT_EQ(d.count, static_cast<GLsizei>(mesh_named(e.mesh)->index_count)) << at;
    EXPECT_EQ(d.framebuffer, static_cast<GLint>(e.framebuffer)) << at;
    EXPECT_EQ(d.program, static_cast<GLint>(gpu.scene_program)) << at;
    EXPECT_EQ(d.active_unit, 0) << at;
    EXPECT_EQ(d.tex, 0) << at;
    EXPECT_EQ(d.units[0], static_cast<GLint>(e.texture)) << at;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(d.model[i], e.model[i]) << at << ", model element " << i;
      EXPECT_EQ(d.pm[i], gpu.projection_matrix[i]) << at << ", pm element " << i;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.lightpos[i], lightpos[i]) << at << ", lightpos " << i;
    double seen[3];
    carry(d.cam, eye, seen);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(seen[i], 0.0, 2e-4) << at << ": the view does not carry the eye to the origin";
    if (::testing::Test::HasFailure()) return;  // one broken draw says enough
  }
}

// The first sequence's floor field as published: 8 rows of 20 cells at (8i, 0 and 10, -4j), then the
// columns at the origin, all with tex_cube.
std::vector<ExpectedDraw> floor_field(GLuint framebuffer) {
  std::vector<ExpectedDraw> draws;
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 20; ++i) {
      for (float height : {0.0f, 10.0f}) {
        ExpectedDraw d{"floor", gpu.tex_cube, {}, framebuffer};
        set_translation(d.model, 8.0f * i, height, -4.0f * j);
        draws.push_back(d);
      }
    }
  }
  ExpectedDraw columns{"columns", gpu.tex_cube, {}, framebuffer};
  set_translation(columns.model, 0, 0, 0);
  draws.push_back(columns);
  return draws;
}

float cos_f(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float sin_f(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }

// The second sequence's scene as published (published_tables.h): crossroad, the 12 tiles at (a, c, -b)
// of their stored rows, the slats, the 5 rings.
std::vector<ExpectedDraw> path_scene(double t) {
  const GLuint target = gpu.render_targets[0].framebuffer;
  std::vector<ExpectedDraw> draws;
  ExpectedDraw crossroad{"crossroad", gpu.tex_greys, {}, target};
  set_translation(crossroad.model, 0, 0, 0);
  draws.push_back(crossroad);
  for (const PublishedTile& tile : published_tiles) {
    ExpectedDraw d{tile.second_mesh ? "hexagon2" : "hexagon", gpu.tex_cube, {}, target};
    set_translation(d.model, tile.a, tile.c, -tile.b);
    draws.push_back(d);
  }
  ExpectedDraw slats{"slats", gpu.tex_greys, {}, target};
  set_translation(slats.model, static_cast<float>(t * published_slat_speed), 0, 0);
  draws.push_back(slats);

  const float tf = static_cast<float>(t);
  const float u = static_cast<float>(t - static_cast<double>(published_ring5_phase));
  const float base = published_pulse_base, depth = published_pulse_depth;
  const float scales[3] = {base + depth * sin_f(tf), base + depth * cos_f(tf), base + depth * sin_f(u)};
  const char* const rings[5] = {"ring1", "ring2", "ring3", "ring4", "ring5"};
  for (int ring = 1; ring <= 5; ++ring) {
    ExpectedDraw d{rings[ring - 1], gpu.tex_greys, {}, target};
    set_translation(d.model, published_ring_centre[0], published_ring_centre[1], published_ring_centre[2]);
    if (ring == 1) {  // about the scene's z axis
      d.model[0] = cos_f(tf), d.model[1] = sin_f(tf), d.model[4] = -sin_f(tf), d.model[5] = cos_f(tf);
    } else if (ring == 2) {  // about the scene's x axis
      d.model[5] = cos_f(tf), d.model[6] = sin_f(tf), d.model[9] = -sin_f(tf), d.model[10] = cos_f(tf);
    } else {
      d.model[0] = d.model[5] = d.model[10] = scales[ring - 3];
    }
    draws.push_back(d);
  }
  return draws;
}

// Record i + 1 of the fixture path as stored (atof, rounded to float); past the last line the camera
// holds the last record.
void path_record(int index, float out[6]) {
  std::FILE* f = std::fopen((scene_fixture_root() + "/data/cameraposrot.txt").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[300];
  int n = 0;
  while (n <= index && std::fgets(line, sizeof line, f)) {
    char* p = line;
    for (int i = 0; i < 6; ++i) out[i] = static_cast<float>(std::strtod(p, &p));
    ++n;
  }
  std::fclose(f);
  ASSERT_GT(n, 0);
}

}  // namespace

TEST(FrameDraws, FirstSequenceDrawsTheFloorFieldThriceAndCompositesOnSixUnits) {
  GLFWwindow* window = started_scene_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  const struct {
    double T;
    int cam1, cam2;
    float t;
    int layer, selector;
  } frames[] = {
      {5.0, 0, 1, 1.0f, 4, 0},
      {17.0, 0, 1, 1.0f, 3, 0},
      {21.0, 1, 2, static_cast<float>((21.0 - 19.806) / (22.1 - 19.806)), 5, 0},
      {49.3, 0, 1, 1.0f, 5, 3},
      {72.3, 2, 1, static_cast<float>((72.3 - 71) / 3), 5, 3},
  };
  for (const auto& f : frames) {
    const std::string what = "T = " + std::to_string(f.T);
    const std::vector<RecordedDraw> draws = record_frame(window, f.T);
    ASSERT_EQ(draws.size(), 964u) << what;
    // Cameras' eyes, each x taken in double then rounded; every pass is lit from camera 2's eye.
    const float eyes[3][3] = {
        {static_cast<float>(f.T - 0.703499972820282), 3.0029f, -13.5945f},
        {static_cast<float>(f.T + 0.37000006437301636), 1.119999885559082f, -6.56f},
        {static_cast<float>(f.T - 2.6700000762939453), 2.95f, -12.21f},
    };
    for (int camera = 0; camera < 3; ++camera) {
      expect_mesh_draws(draws, 321 * camera, floor_field(gpu.render_targets[camera].framebuffer), eyes[2], eyes[camera],
                        what + ", camera " + std::to_string(camera));
      if (HasFailure()) return;
    }
    const RecordedDraw& quad = draws.back();
    EXPECT_TRUE(quad.quad) << what;
    EXPECT_EQ(quad.mode, static_cast<GLenum>(GL_TRIANGLE_FAN)) << what;
    EXPECT_EQ(quad.count, 4) << what;
    EXPECT_EQ(quad.framebuffer, 0) << what;
    EXPECT_EQ(quad.program, static_cast<GLint>(gpu.composite_program)) << what;
    EXPECT_EQ(quad.vertex_array, static_cast<GLint>(gpu.fullscreen_quad.vertex_array)) << what;
    const GLuint units[6] = {gpu.render_targets[0].colour_texture,
                             gpu.render_targets[1].colour_texture,
                             gpu.render_targets[2].colour_texture,
                             gpu.tex_logo,
                             gpu.tex_texts,
                             gpu.tex_zero};
    for (int u = 0; u < 6; ++u) EXPECT_EQ(quad.units[u], static_cast<GLint>(units[u])) << what << ", unit " << u;
    EXPECT_EQ(quad.cam1, f.cam1) << what;
    EXPECT_EQ(quad.cam2, f.cam2) << what;
    EXPECT_EQ(quad.t, f.t) << what;
    EXPECT_EQ(quad.layer, f.layer) << what;
    EXPECT_EQ(quad.selector, f.selector) << what;
  }
}

TEST(FrameDraws, SecondSequenceDrawsItsNineteenMeshesAndCompositesTheOverlay) {
  GLFWwindow* window = started_scene_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  // The fixture path holds 250 records (10 s); later times hold its last record.
  const struct {
    double music_time;
    int record;
    int layer;
  } frames[] = {{96.744, 0, 1},
                {96.744 + 3.3, 82, 1},
                {96.744 + 7.777, 194, 1},
                {96.744 + published_credits_after + 0.001, 249, 2}};
  for (const auto& f : frames) {
    const double t = f.music_time - 96.744;
    const std::string what = "music time " + std::to_string(f.music_time);
    record_frame(window, 96.743);  // units 3 to 5 keep what the first sequence bound
    const std::vector<RecordedDraw> draws = record_frame(window, f.music_time);
    ASSERT_EQ(draws.size(), 20u) << what;
    float key[6];
    path_record(f.record, key);
    const float light[3] = {key[0], key[1], key[2]};  // as stored, not swapped
    const float eye[3] = {key[0], key[2], -key[1]};   // the camera's place in the scene
    expect_mesh_draws(draws, 0, path_scene(t), light, eye, what);
    if (HasFailure()) return;
    const RecordedDraw& quad = draws.back();
    EXPECT_TRUE(quad.quad) << what;
    EXPECT_EQ(quad.mode, static_cast<GLenum>(GL_TRIANGLE_FAN)) << what;
    EXPECT_EQ(quad.framebuffer, 0) << what;
    EXPECT_EQ(quad.program, static_cast<GLint>(gpu.composite_program)) << what;
    EXPECT_EQ(quad.vertex_array, static_cast<GLint>(gpu.fullscreen_quad.vertex_array)) << what;
    const GLuint units[6] = {
        gpu.render_targets[0].colour_texture, gpu.tex_zero, gpu.tex_credits, gpu.tex_logo, gpu.tex_texts, gpu.tex_zero};
    for (int u = 0; u < 6; ++u) EXPECT_EQ(quad.units[u], static_cast<GLint>(units[u])) << what << ", unit " << u;
    EXPECT_EQ(quad.cam1, 0) << what;
    EXPECT_EQ(quad.cam2, 0) << what;
    EXPECT_EQ(quad.layer, f.layer) << what;
  }
}
