// The second sequence. Drawing lands with graphics start-up; the camera of a record is here already.
#include "show/second_sequence.h"

#include "assets/camera_path.h"
#include "show/matrix.h"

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

void render_second_sequence(double) {}
void draw_path_scene(double) {}
