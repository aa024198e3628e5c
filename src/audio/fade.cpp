// Gain ramps around jumps in the sound: a raised cosine over fade_ms, reversible at any point.
#include "audio/fade.h"

#include <algorithm>
#include <cmath>

Fade fade_make(int rate, bool audible) {
  Fade fade;
  fade.ramp_frames = std::max(1, static_cast<int>(std::lround(rate * fade_ms / 1000.0)));
  fade.rising = audible;
  fade.at = audible ? fade.ramp_frames : 0;
  return fade;
}

void fade_out(Fade* fade) { fade->rising = false; }

void fade_in(Fade* fade) { fade->rising = true; }

bool fade_silent(const Fade& fade) { return !fade.rising && fade.at == 0; }

int fade_frames_to_silence(const Fade& fade) { return fade.rising ? -1 : fade.at; }

float fade_gain(const Fade& fade) {
  const double pi = 3.14159265358979323846;
  // The gain depends on the ramp's point alone, so turning back half-way does not step either.
  return static_cast<float>(0.5 - 0.5 * std::cos(pi * fade.at / fade.ramp_frames));
}

void fade_apply(Fade* fade, float* samples, int frames, int channels) {
  for (int i = 0; i < frames; ++i) {
    if (fade->rising && fade->at == fade->ramp_frames) return;  // full gain from here on: untouched
    const float gain = fade_gain(*fade);
    for (int c = 0; c < channels; ++c) samples[i * channels + c] *= gain;
    fade->at += fade->rising ? (fade->at < fade->ramp_frames ? 1 : 0) : (fade->at > 0 ? -1 : 0);
  }
}
