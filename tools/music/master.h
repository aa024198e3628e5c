// Mastering: the chain that turns the raw mix into the release: low cut, gain to the target loudness,
// look-ahead limiter, measured by the meters of meter.h.
#pragma once

#include <cstddef>

#include "dsp.h"
#include "meter.h"

namespace music {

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
