// Mastering and measurement: loudness (K-weighted, gated), true peak (4x oversampled), and the chain
// that turns the raw mix into the release: low cut, gain to the target loudness, look-ahead limiter.
#pragma once

#include <cstddef>

#include "dsp.h"

namespace music {

// Integrated loudness in LUFS of a stereo signal (400 ms blocks, absolute and relative gates).
double integrated_loudness(const float* left, const float* right, size_t frames);
// Highest absolute value of the signal reconstructed between samples (4x oversampled), linear.
double true_peak(const float* left, const float* right, size_t frames);
inline double to_db(double linear) { return 20.0 * std::log10(linear); }

struct MasterResult {
  double gain_db = 0.0;
  double loudness_lufs = 0.0;
  double true_peak_db = 0.0;
  double deepest_limit_db = 0.0;  // largest gain reduction of the limiter
  double limited_share = 0.0;     // share of the track limited by more than 1 dB
};

// Masters `mix` in place to `target_lufs` with true peaks held at or below `ceiling_db`.
MasterResult master(Bus* mix, double target_lufs, double ceiling_db);

}  // namespace music
