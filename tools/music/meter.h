// The meters of a release, by libebur128 (EBU R128, ITU-R BS.1770): integrated loudness and true peak
// of a stereo signal.
#pragma once

#include <cmath>
#include <cstddef>

#include "dsp.h"

namespace music {

// Integrated loudness in LUFS (400 ms blocks, absolute and relative gates); -HUGE_VAL for silence.
// Both meters give NaN when libebur128 cannot measure (no memory, a rate it does not take).
double integrated_loudness(const float* left, const float* right, size_t frames, int rate = kRate);
// Highest absolute value of the signal reconstructed between samples (oversampled), linear.
double true_peak(const float* left, const float* right, size_t frames, int rate = kRate);
inline double to_db(double linear) { return 20.0 * std::log10(linear); }

}  // namespace music
