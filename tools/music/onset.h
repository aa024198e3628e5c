// Finding where a hit starts: the rise of the high-passed energy in a short window, near the time
// where the hit is expected.
#pragma once

#include <cstddef>
#include <vector>

namespace music {

struct Onset {
  bool found = false;
  double time = 0.0;           // seconds
  double prominence_db = 0.0;  // peak energy of the hit over the energy just before it
};

// Looks for a hit within `search` seconds of `expected` in a mono signal of `rate` samples per second.
// The onset is the first sample where the energy of the last 32 high-passed samples reaches a
// quarter of the hit's peak energy.
Onset find_onset(const std::vector<float>& mono, int rate, double expected, double search);

}  // namespace music
