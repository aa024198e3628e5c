// Onsets by aubio, run over a short stretch around the expected hit.
#include "onset.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace music {

Onset find_onset(const std::vector<float>& mono, int rate, double expected, double search) {
  // A short hop places the onset to within a millisecond; the window keeps enough of the spectrum
  // to tell a hit's noise from the tones under it.
  constexpr unsigned kWindow = 256, kHop = 16;
  const double background_span = 0.15;
  Onset result;
  const long from = std::lround((expected - search - background_span) * rate);
  const long look_from = std::lround((expected - search) * rate);
  const long look_to = std::lround((expected + search) * rate);
  // The detector needs a few windows of the signal before it can judge a rise, and its report comes
  // a few hops after the onset.
  const long warm = static_cast<long>(4 * kWindow);
  const long run_from = from - warm, run_to = look_to + static_cast<long>(4 * kWindow);
  if (run_from < 0 || run_to >= static_cast<long>(mono.size())) return result;

  aubio_onset_t* detector = new_aubio_onset("hfc", kWindow, kHop, static_cast<unsigned>(rate));
  fvec_t* input = new_fvec(kHop);
  fvec_t* output = new_fvec(1);
  aubio_onset_set_minioi_ms(detector, 5.0);
  // aubio reports an onset where the descriptor peaks, when the hit fills the window; the hit itself
  // began about half a window earlier.
  aubio_onset_set_delay(detector, kWindow / 2);
  const long delay = static_cast<long>(aubio_onset_get_delay(detector));
  double peak = 0.0, background = 0.0, best_distance = HUGE_VAL;
  long background_count = 0;
  for (long at = run_from; at + static_cast<long>(kHop) <= run_to; at += kHop) {
    for (unsigned k = 0; k < kHop; ++k) input->data[k] = mono[static_cast<size_t>(at + k)];
    aubio_onset_do(detector, input, output);
    // The descriptor of this hop describes the window that ends here, `delay` samples back in time.
    const long described = at + static_cast<long>(kHop) - delay;
    const double value = aubio_onset_get_descriptor(detector);
    if (described >= from && described < look_from) {
      background += value;
      ++background_count;
    } else if (described >= look_from && described <= look_to) {
      peak = std::max(peak, value);
    }
    if (output->data[0] > 0.0f) {
      const double time = static_cast<double>(run_from + static_cast<long>(aubio_onset_get_last(detector))) / rate;
      const double distance = std::fabs(time - expected);
      if (distance <= search && distance < best_distance) {
        best_distance = distance;
        result.found = true;
        result.time = time;
      }
    }
  }
  del_fvec(output);
  del_fvec(input);
  del_aubio_onset(detector);
  if (background_count > 0 && peak > 0.0) {
    result.prominence_db = 10.0 * std::log10(peak / std::max(background / background_count, 1e-20));
  }
  return result;
}

}  // namespace music
