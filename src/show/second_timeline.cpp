// The second sequence's placements. Sines and cosines are taken in double from single-precision
// arguments and rounded back; the pulse scale is formed in single precision.
#include "show/second_timeline.h"

#include <cmath>

#include "assets/camera_path.h"
#include "show/matrix.h"

namespace {

constexpr double records_per_second = 25.0;
constexpr int last_record_index = camera_path_capacity - 1;
constexpr double angle_offset = 1.570796326794897;
constexpr double credits_time = 47.256;
constexpr double slat_speed = -10.0;
constexpr float pulse_base = 0.75f;
constexpr float pulse_depth = 0.25f;
constexpr float ring5_phase = 0.785375f;

float sin_f(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float cos_f(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

}  // namespace

const HexagonTile hexagon_tiles[hexagon_tile_count] = {
    {0, 48, 0, 0},         {-1.39f, 48, 2.4f, 0}, {-4.1f, 48, 2.4f, 0},  {-5.57f, 48, 0, 0},
    {-8.35f, 48, 0, 1},    {-9.8f, 48, 2.4f, 1},  {-8.31f, 48, 4.8f, 1}, {-9.6f, 48, 7.2f, 1},
    {-9.6f, 144, 7.2f, 0}, {-9.6f, 240, 7.2f, 1}, {-9.6f, 336, 7.2f, 0}, {-9.6f, 450, 7.2f, 0},
};

int camera_record_index(double sequence_time) {
  const double index = sequence_time * records_per_second;
  // Compared in double first, so that a huge time cannot overflow the conversion.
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

int second_layer_at(double sequence_time) { return sequence_time > credits_time ? 2 : 1; }

float slat_offset(double sequence_time) { return static_cast<float>(sequence_time * slat_speed); }

void ring_model(int ring, double sequence_time, float model[16]) {
  const float angle = static_cast<float>(sequence_time);
  float centre[16];
  mat4_translation(centre, -166.0f, 7.2f, -390.5f);
  float local[16];
  switch (ring) {
    case 1: mat4_rotation(local, 0.0f, 0.0f, angle); break;
    case 2: mat4_rotation(local, angle, 0.0f, 0.0f); break;
    case 3: mat4_scale(local, pulse_base + pulse_depth * sin_f(angle)); break;
    case 4: mat4_scale(local, pulse_base + pulse_depth * cos_f(angle)); break;
    default: {
      // Ring 5's pulse trails ring 3's by the phase; the difference is taken in double.
      const float u = static_cast<float>(sequence_time - static_cast<double>(ring5_phase));
      mat4_scale(local, pulse_base + pulse_depth * sin_f(u));
      break;
    }
  }
  mat4_multiply(model, centre, local);
}
