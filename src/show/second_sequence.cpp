// The second sequence: the path scene filmed from the recorded camera into render target 0, then
// composited onto the window with the zero or the credits overlay.
#include "show/second_sequence.h"

#include <GL/glew.h>

#include "app/gl_platform.h"
#include "app/graphics.h"
#include "assets/camera_path.h"
#include "assets/obj_mesh.h"
#include "show/matrix.h"
#include "show/second_timeline.h"

namespace {
constexpr double records_per_second = 25.0;
constexpr int last_record_index = camera_path_capacity - 1;
constexpr double angle_offset = 1.570796326794897;
}  // namespace

int camera_record_index(double t) {
  const double index = t * records_per_second;
  // Compared in double first, so that a huge t cannot overflow the conversion.
  if (index >= last_record_index) return last_record_index;
  return static_cast<int>(index);
}

void path_camera_view(const CameraKey& key, float cam[16]) {
  float translation[16];
  mat4_translation(translation, -key.pos_x, -key.pos_z, key.pos_y);
  const float x = static_cast<float>(angle_offset - static_cast<double>(key.rot_x));
  float rotation[16];
  mat4_rotation(rotation, x, -key.rot_z, key.rot_y);
  mat4_multiply(cam, rotation, translation);
}

void render_second_sequence(double t) {
  release_target_textures();
  glBindFramebuffer(GL_FRAMEBUFFER, render_targets[0].framebuffer);
  glViewport(0, 0, render_width, render_height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_path_scene(t);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const Viewport window = window_viewport();
  glViewport(window.x, window.y, window.width, window.height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(composite_program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, render_targets[0].colour_texture);
  // Both samplers name unit 0: the picture blends with itself whatever "t" the first sequence left.
  glUniform1i(glGetUniformLocation(composite_program, "cam1"), 0);
  glUniform1i(glGetUniformLocation(composite_program, "cam2"), 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, tex_zero);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, tex_credits);
  glUniform1i(glGetUniformLocation(composite_program, "layer"), second_layer_at(t));
  // "t" and "selector" keep what the first sequence's last frame gave them.
  draw_fullscreen_quad();
}

void draw_path_scene(double t) {
  const CameraKey& key = camera_path_record(camera_record_index(t));
  float cam[16];
  path_camera_view(key, cam);

  glUseProgram(scene_program);
  // The light is the record's position as stored, in the path's frame, not swapped into the scene's.
  const float light_position[3] = {key.pos_x, key.pos_y, key.pos_z};
  glUniform3fv(glGetUniformLocation(scene_program, "lightpos"), 1, light_position);
  glUniformMatrix4fv(glGetUniformLocation(scene_program, "pm"), 1, GL_FALSE, projection_matrix);
  glUniformMatrix4fv(glGetUniformLocation(scene_program, "cam"), 1, GL_FALSE, cam);
  float model[16];
  mat4_identity(model);
  glUniformMatrix4fv(glGetUniformLocation(scene_program, "model"), 1, GL_FALSE, model);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex_greys);
  glUniform1i(glGetUniformLocation(scene_program, "tex"), 0);
  draw_mesh(mesh_crossroad);

  const GLint model_location = glGetUniformLocation(scene_program, "model");
  glBindTexture(GL_TEXTURE_2D, tex_cube);
  for (const HexagonTile& tile : hexagon_tiles) {
    mat4_translation(model, tile.a, tile.c, -tile.b);
    glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
    draw_mesh(tile.flag ? mesh_hexagon2 : mesh_hexagon);
  }

  glBindTexture(GL_TEXTURE_2D, tex_greys);
  mat4_translation(model, slat_offset(t), 0.0f, 0.0f);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
  draw_mesh(mesh_slats);

  Mesh* const rings[5] = {mesh_ring1, mesh_ring2, mesh_ring3, mesh_ring4, mesh_ring5};
  for (int ring = 1; ring <= 5; ++ring) {
    ring_model(ring, t, model);
    glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
    draw_mesh(rings[ring - 1]);
  }
}
