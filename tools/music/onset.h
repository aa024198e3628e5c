// Finding where a hit starts, near the time where the hit is expected: aubio's onset detector on its
// high-frequency-content descriptor, so that bass and pads, which rise slowly, do not count.
#pragma once

#include <cstddef>
#include <vector>

namespace music {

struct Onset {
  bool found = false;
  double time = 0.0;           // seconds
  double prominence_db = 0.0;  // the descriptor's peak at the hit over its mean just before the hit
};

// Looks for a hit within `search` seconds of `expected` in a mono signal of `rate` samples per second:
// the onset that aubio reports nearest to `expected`. The prominence compares aubio's descriptor
// (the spectrum's high-frequency content) within the search window with its mean over the 150 ms
// before. Nothing is found too close to either end of the signal to measure that background.
Onset find_onset(const std::vector<float>& mono, int rate, double expected, double search);

}  // namespace music
