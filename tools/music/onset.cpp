// Onset finding on the high-passed signal, so that bass and pads, which rise slowly, do not count.
#include "onset.h"

#include <algorithm>
#include <cmath>

#include "dsp.h"

namespace music {

Onset find_onset(const std::vector<float>& mono, int rate, double expected, double search) {
  constexpr long kWindow = 32;
  const double background_span = 0.15;
  Onset result;
  const long from = std::lround((expected - search - background_span) * rate);
  const long look_from = std::lround((expected - search) * rate);
  const long look_to = std::lround((expected + search) * rate);
  const long warm = rate / 20;
  if (from - warm < 0 || look_to + kWindow >= static_cast<long>(mono.size())) return result;

  // Svf is tuned for 44.1 kHz; scaling the cutoff puts the high-pass at 2 kHz at any rate.
  Svf hp;
  hp.set(2000.0 * kRate / rate, 0.7071);
  std::vector<double> energy(static_cast<size_t>(look_to - from + 1), 0.0);
  std::vector<double> squares(static_cast<size_t>(look_to - from + 1), 0.0);
  for (long i = from - warm; i <= look_to; ++i) {
    hp.run(mono[static_cast<size_t>(i)]);
    if (i >= from) squares[static_cast<size_t>(i - from)] = hp.high * hp.high;
  }
  double sum = 0.0;
  for (size_t k = 0; k < squares.size(); ++k) {
    sum += squares[k];
    if (k >= static_cast<size_t>(kWindow)) sum -= squares[k - kWindow];
    energy[k] = std::max(sum, 0.0);
  }
  const size_t look_begin = static_cast<size_t>(look_from - from);
  size_t peak_at = look_begin;
  for (size_t k = look_begin; k < energy.size(); ++k) {
    if (energy[k] > energy[peak_at]) peak_at = k;
  }
  double background = 0.0;
  for (size_t k = kWindow; k < look_begin; ++k) background += energy[k];
  background /= static_cast<double>(look_begin - kWindow);
  const double peak = energy[peak_at];
  if (peak <= 0.0) return result;
  for (size_t k = look_begin; k <= peak_at; ++k) {
    if (energy[k] >= 0.25 * peak) {
      result.found = true;
      result.time = static_cast<double>(from + static_cast<long>(k)) / rate;
      break;
    }
  }
  result.prominence_db = 10.0 * std::log10(peak / std::max(background, 1e-20));
  return result;
}

}  // namespace music
