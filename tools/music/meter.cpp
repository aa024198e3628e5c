// The two meters as libebur128 measures them, fed in interleaved blocks.
#include "meter.h"

#include <ebur128.h>

#include <algorithm>
#include <vector>

namespace music {
namespace {

// A meter with `mode` that has heard the whole signal; null when libebur128 cannot make one.
ebur128_state* measured(const float* left, const float* right, size_t frames, int rate, int mode) {
  // The caller owns the returned state and has to destroy it. When feeding fails it is destroyed
  // here, so a null result leaves nothing to free.
  ebur128_state* meter = ebur128_init(2, static_cast<unsigned long>(rate), mode);
  if (!meter) return nullptr;
  constexpr size_t kBlock = 4096;
  std::vector<float> both(2 * kBlock);
  for (size_t from = 0; from < frames; from += kBlock) {
    // The last block may be shorter. libebur128 counts frames, not single samples, so a full block
    // is 4096 although the buffer holds 8192 floats.
    const size_t count = std::min(kBlock, frames - from);
    for (size_t i = 0; i < count; ++i) {
      both[2 * i] = left[from + i];
      both[2 * i + 1] = right[from + i];
    }
    if (ebur128_add_frames_float(meter, both.data(), count) != EBUR128_SUCCESS) {
      ebur128_destroy(&meter);
      return nullptr;
    }
  }
  return meter;
}

}  // namespace

double integrated_loudness(const float* left, const float* right, size_t frames, int rate) {
  ebur128_state* meter = measured(left, right, frames, rate, EBUR128_MODE_I);
  if (!meter) return NAN;
  double lufs = NAN;
  // Silence is a successful measurement of -HUGE_VAL, so only a real failure turns into NaN.
  if (ebur128_loudness_global(meter, &lufs) != EBUR128_SUCCESS) lufs = NAN;
  ebur128_destroy(&meter);
  return lufs;
}

double true_peak(const float* left, const float* right, size_t frames, int rate) {
  ebur128_state* meter = measured(left, right, frames, rate, EBUR128_MODE_TRUE_PEAK);
  if (!meter) return NAN;
  double peak = 0.0;
  // The higher of the two channels decides, since either one alone can clip. Silence leaves 0.0,
  // which to_db turns into minus infinity.
  for (unsigned channel = 0; channel < 2; ++channel) {
    double channel_peak = 0.0;
    if (ebur128_true_peak(meter, channel, &channel_peak) != EBUR128_SUCCESS) {
      peak = NAN;
      break;
    }
    peak = std::max(peak, channel_peak);
  }
  ebur128_destroy(&meter);
  return peak;
}

}  // namespace music
