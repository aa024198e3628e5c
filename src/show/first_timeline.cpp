// The first sequence's timelines. Times are doubles compared in double precision; camera coordinates
// of the form music_time + offset are summed in double and rounded to single precision.
#include "show/first_timeline.h"

#include <cmath>

namespace {

float at(double music_time, double offset) { return static_cast<float>(music_time + offset); }

struct Stretch {
  double start;  // the stretch holds from here to the next stretch's start
  int cam1;
  int cam2;
  double ramp_length;  // 0: the blend holds at 1
};

// Each cross-fade begins on the picture that the stretch before it holds.
const Stretch stretches[] = {
    {19.806, 1, 2, 22.1 - 19.806},
    {22.1, 1, 2, 0},
    {32, 2, 0, 3},
    {35, 2, 0, 0},
    {45, 0, 1, 3},
    {48, 0, 1, 0},
    {58, 1, 2, 3},
    {61, 1, 2, 0},
    {71, 2, 1, 3},
    {74, 2, 1, 0},
    {84, 1, 0, 3},
    {87, 1, 0, 0},
};

}  // namespace

const BeatInterval beat_intervals[beat_interval_count] = {
    {49.192, 49.546}, {49.873, 50.133}, {50.488, 50.69},  {51.094, 51.344}, {51.738, 52.026}, {56.717, 56.977},
    {57.38, 57.563},  {57.976, 58.168}, {58.611, 58.774}, {59.255, 59.408}, {64.203, 64.433}, {64.846, 65.048},
    {65.442, 65.615}, {66.058, 66.259}, {66.701, 66.923}, {71.627, 71.887}, {72.281, 72.502}, {72.867, 73.05},
    {73.53, 73.713},  {74.116, 74.337}, {79.092, 79.284}, {79.746, 79.909}, {80.322, 80.495}, {80.954, 81.146},
    {81.569, 81.79},  {86.536, 86.757}, {87.18, 87.362},  {87.804, 87.929}, {88.4, 88.612},   {89.035, 89.256},
};

LookAtCamera first_sequence_camera(int i, double music_time) {
  LookAtCamera c{};
  switch (i) {
    case 0: {
      const float a = static_cast<float>(music_time / 6.0);  // one radian of roll every 6 s
      const float eye_x = at(music_time, -0.703499972820282);
      c = {{eye_x, 3.0029f, -13.5945f},
           {eye_x + 10.0f, 3.0029f, -13.5945f},
           {0.0f, static_cast<float>(std::cos(static_cast<double>(a))),
            static_cast<float>(std::sin(static_cast<double>(a)))}};
      break;
    }
    case 1:
      // Both the eye's height and its x offset sit a few single-precision steps off the decimals.
      c = {{at(music_time, 0.37000006437301636), 1.119999885559082f, -6.56f},
           {at(music_time, 5.688000202178955), -10.509f, -1.73f},
           {0.0f, 1.0f, 0.0f}};
      break;
    default:
      c = {{at(music_time, -2.6700000762939453), 2.95f, -12.21f},
           {at(music_time, -0.28999999165534973), 0.38f, -9.76f},
           {0.0f, 1.0f, 0.0f}};
      break;
  }
  return c;
}

CrossFade crossfade_at(double music_time) {
  CrossFade fade{0, 1, 1.0f};
  for (const Stretch& s : stretches) {
    if (music_time < s.start) break;
    fade.cam1 = s.cam1;
    fade.cam2 = s.cam2;
    fade.blend = s.ramp_length > 0 ? static_cast<float>((music_time - s.start) / s.ramp_length) : 1.0f;
  }
  return fade;
}

int layer_at(double music_time) {
  if (music_time < 10) return 4;
  if (music_time > 15.311 && music_time < 19.806) return 3;
  return 5;
}

int selector_at(double music_time) {
  for (const BeatInterval& beat : beat_intervals) {
    if (music_time > beat.start && music_time < beat.end) return 3;
  }
  if (music_time > 30.1 && music_time < 73) return 1;
  return 0;
}
