// The first sequence's timelines as pure functions of the music time (which is also its sequence
// time): the three cameras, the cross-fade, the overlay layer and the beat-driven composite mode.
#pragma once

struct LookAtCamera {
  float eye[3];
  float target[3];
  float up[3];
};

// Camera i (0, 1 or 2) at music_time; camera i is drawn into render target i.
LookAtCamera first_sequence_camera(int i, double music_time);

// "cam1" and "cam2" are texture units (and camera numbers); the blend factor, the composite's "t",
// goes from cam1 (0) to cam2 (1).
struct CrossFade {
  int cam1;
  int cam2;
  float blend;
};
CrossFade crossfade_at(double music_time);

// The texture unit of the overlay: 4 (texts), 3 (logo) or 5 (zero).
int layer_at(double music_time);

struct BeatInterval {
  double start;
  double end;
};
constexpr int beat_interval_count = 30;
extern const BeatInterval beat_intervals[beat_interval_count];

// The composite mode: 3 inside a beat, else 1 in the middle section, else 0.
int selector_at(double music_time);
