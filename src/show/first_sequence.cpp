// The first sequence: the floor field filmed by three cameras into the three render targets, then
// composited onto the window on the timelines of first_timeline.h.
#include "show/first_sequence.h"

#include <GL/glew.h>

#include "gpu/gl_platform.h"
#include "gpu/graphics.h"
#include "assets/obj_mesh.h"
#include "gpu/uploads.h"
#include "show/first_timeline.h"
#include "show/matrix.h"
#include "show/show_times.h"

namespace {

// Texture units of the composite's overlays; units 0 to 2 hold the three camera pictures.
constexpr int logo_unit = 3;
constexpr int texts_unit = 4;
constexpr int zero_unit = 5;

void bind_overlays() {
  const Overlays overlays = current_overlays();
  glActiveTexture(GL_TEXTURE0 + logo_unit);
  glBindTexture(GL_TEXTURE_2D, overlays.logo);
  glActiveTexture(GL_TEXTURE0 + texts_unit);
  glBindTexture(GL_TEXTURE_2D, overlays.texts);
  glActiveTexture(GL_TEXTURE0 + zero_unit);
  glBindTexture(GL_TEXTURE_2D, overlays.zero);
}

// The composite's uniforms on the timelines, on composite_program in use.
// deliberate: every uniform's location is looked up by name each frame, here and in the second
// sequence, as the show always has; so a program that the preview rebuilds needs no cache kept in step.
void set_composite_uniforms(double music_time) {
  const GLint t_location = glGetUniformLocation(gpu.composite_program, "t");
  const GLint cam1_location = glGetUniformLocation(gpu.composite_program, "cam1");
  const GLint cam2_location = glGetUniformLocation(gpu.composite_program, "cam2");
  const CrossFade fade = crossfade_at(music_time);
  glUniform1i(cam1_location, fade.cam1);
  glUniform1i(cam2_location, fade.cam2);
  glUniform1f(t_location, fade.blend);
  glUniform1i(glGetUniformLocation(gpu.composite_program, "layer"), layer_at(music_time));
  glUniform1i(glGetUniformLocation(gpu.composite_program, "selector"), selector_at(music_time));
}

}  // namespace

void render_first_sequence(double music_time) {
  float views[3][16];
  LookAtCamera cameras[3];
  for (int i = 0; i < 3; ++i) {
    cameras[i] = first_sequence_camera(i, music_time);
    look_at(views[i], cameras[i].eye, cameras[i].target, cameras[i].up);
  }
  // deliberate: every render is lit from camera 2's eye, whichever camera films it.
  const float* light_position = cameras[2].eye;
  // The scene is drawn at the pixel size of the picture it is shown in.
  const Viewport window = window_viewport();
  fit_render_targets(window);
  release_target_textures();
  for (int i = 0; i < 3; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, gpu.render_targets[i].framebuffer);
    glViewport(0, 0, gpu.target_width, gpu.target_height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_floor_field(views[i], light_position);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, picture_framebuffer());
  glViewport(window.x, window.y, window.width, window.height);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(gpu.composite_program);
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, gpu.render_targets[i].colour_texture);
  }
  bind_overlays();

  set_composite_uniforms(music_time);
  draw_fullscreen_quad();
}

void carry_over_first_sequence_state() {
  glUseProgram(gpu.composite_program);
  bind_overlays();
  set_composite_uniforms(static_cast<double>(first_sequence_last_ms) / 1000.0);
}

void draw_floor_field(const float view[16], const float light_position[3]) {
  glUseProgram(gpu.scene_program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, gpu.tex_cube);
  glUniform1i(glGetUniformLocation(gpu.scene_program, "tex"), 0);
  glUniform3fv(glGetUniformLocation(gpu.scene_program, "lightpos"), 1, light_position);
  glUniformMatrix4fv(glGetUniformLocation(gpu.scene_program, "pm"), 1, GL_FALSE, gpu.projection_matrix);
  glUniformMatrix4fv(glGetUniformLocation(gpu.scene_program, "cam"), 1, GL_FALSE, view);
  const GLint model_location = glGetUniformLocation(gpu.scene_program, "model");

  float model[16];
  // Eight rows of twenty cells, two tiles a cell (heights 0 and 10); deliberate: the counters are
  // floats, and the positions are their products.
  for (float j = 0.0f; j < 8.0f; j += 1.0f) {
    for (float i = 0.0f; i < 20.0f; i += 1.0f) {
      const float x = i * 8.0f;
      const float z = j * -4.0f;
      mat4_translation(model, x, 0.0f, z);
      glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
      draw_mesh(gpu.mesh_floor);
      mat4_translation(model, x, 10.0f, z);
      glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
      draw_mesh(gpu.mesh_floor);
    }
  }
  mat4_identity(model);
  glUniformMatrix4fv(model_location, 1, GL_FALSE, model);
  draw_mesh(gpu.mesh_columns);
}
