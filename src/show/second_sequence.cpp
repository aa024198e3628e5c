// The second sequence: the path scene filmed from the recorded camera into render target 0, then
// composited onto the window with the zero or the credits overlay.
#include "show/second_sequence.h"

#include <GL/glew.h>

#include "gpu/gl_platform.h"
#include "gpu/graphics.h"
#include "assets/camera_path.h"
#include "assets/obj_mesh.h"
#include "gpu/uploads.h"
#include "show/matrix.h"
#include "show/second_timeline.h"

void render_second_sequence(double sequence_time) {
  // The scene is drawn at the pixel size of the picture it is shown in.
  const Viewport window = window_viewport();
  fit_render_targets(window);
  release_target_textures();
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.render_targets[0].framebuffer);
  glViewport(0, 0, gpu.target_width, gpu.target_height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_path_scene(sequence_time);

  glBindFramebuffer(GL_FRAMEBUFFER, picture_framebuffer());
  glViewport(window.x, window.y, window.width, window.height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(gpu.composite_program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gpu.render_targets[0].colour_texture);
  // Both samplers name unit 0: the picture blends with itself whatever "t" the first sequence left.
  glUniform1i(glGetUniformLocation(gpu.composite_program, "cam1"), 0);
  glUniform1i(glGetUniformLocation(gpu.composite_program, "cam2"), 0);
  const Overlays overlays = current_overlays();
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, overlays.zero);
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_2D, overlays.credits);
  glUniform1i(glGetUniformLocation(gpu.composite_program, "layer"), second_layer_at(sequence_time));
  // deliberate: "t" and "selector" are not set; they keep what the first sequence's last frame gave
  // them (start_drawing_at gives them that when the drawing starts here).
  draw_fullscreen_quad();
}

void draw_path_scene(double sequence_time) {
  const CameraKey& key = camera_path_record(camera_record_index(sequence_time));
  float cam[16];
  path_camera_view(key, cam);

  glUseProgram(gpu.scene_program);
  // deliberate: the light is the record's position as stored, in the path's frame, not swapped into
  // the scene's.
  const float light_position[3] = {key.pos_x, key.pos_y, key.pos_z};
  glUniform3fv(glGetUniformLocation(gpu.scene_program, "lightpos"), 1, light_position);
  glUniformMatrix4fv(glGetUniformLocation(gpu.scene_program, "pm"), 1, GL_FALSE, gpu.projection_matrix);
  glUniformMatrix4fv(glGetUniformLocation(gpu.scene_program, "cam"), 1, GL_FALSE, cam);
  float model[16];
  mat4_identity(model);
  glUniformMatrix4fv(glGetUniformLocation(gpu.scene_program, "model"), 1, GL_FALSE, model);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gpu.tex_greys);
  glUniform1i(glGetUniformLocation(gpu.scene_program, "tex"), 0);
  draw_mesh(gpu.mesh_crossroad);

  const GLint model_location = glGetUniformLocation(gpu.scene_program, "model");
  glBindTexture(GL_TEXTURE_2D, gpu.tex_cube);
  for (const HexagonTile& tile : hexagon_tiles) {
    mat4_translation(model, tile.a, tile.c, -tile.b);
    glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
    draw_mesh(tile.second_mesh ? gpu.mesh_hexagon2 : gpu.mesh_hexagon);
  }

  glBindTexture(GL_TEXTURE_2D, gpu.tex_greys);
  mat4_translation(model, slat_offset(sequence_time), 0.0f, 0.0f);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
  draw_mesh(gpu.mesh_slats);

  Mesh* const rings[5] = {gpu.mesh_ring1, gpu.mesh_ring2, gpu.mesh_ring3, gpu.mesh_ring4, gpu.mesh_ring5};
  for (int ring = 1; ring <= 5; ++ring) {
    ring_model(ring, sequence_time, model);
    glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
    draw_mesh(rings[ring - 1]);
  }
}
