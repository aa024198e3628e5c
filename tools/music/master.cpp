// A look-ahead limiter whose gain never exceeds what the next peak allows. The limiter finds the peak
// between samples near each sample itself (4x windowed-sinc interpolation), which a meter does not
// give; loudness and the release's true peak are measured by libebur128 (meter.h).
#include "master.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace music {
namespace {

// Interpolation kernels for the points a quarter, a half and three quarters between two samples.
constexpr int kTaps = 16;
struct Oversampler {
  double h[3][kTaps];
  Oversampler() {
    for (int p = 0; p < 3; ++p) {
      const double f = (p + 1) / 4.0;
      double sum = 0.0;
      for (int k = 0; k < kTaps; ++k) {
        const double u = (k - 7) - f;  // taps at offsets -7 .. 8 around the sample before the point
        const double sinc = std::sin(kPi * u) / (kPi * u);
        const double w = 0.42 + 0.5 * std::cos(kPi * u / 8.5) + 0.08 * std::cos(2.0 * kPi * u / 8.5);
        h[p][k] = sinc * w;
        sum += h[p][k];
      }
      for (int k = 0; k < kTaps; ++k) h[p][k] /= sum;
    }
    for (int p = 0; p < 3; ++p) {
      double l1 = 0.0;
      for (int k = 0; k < kTaps; ++k) l1 += std::fabs(h[p][k]);
      bound = std::max(bound, l1);
    }
  }
  // No point between samples can exceed the largest nearby sample by more than this factor.
  double bound = 1.0;
  // Peak of |x| over [n, n + 1): the sample itself and the three points after it.
  double peak_after(const float* x, size_t frames, size_t n) const {
    double peak = std::fabs(x[n]);
    if (n < 7 || n + 8 >= frames) return peak;
    const float* base = x + n - 7;
    for (int p = 0; p < 3; ++p) {
      double v = 0.0;
      for (int k = 0; k < kTaps; ++k) v += base[k] * h[p][k];
      peak = std::max(peak, std::fabs(v));
    }
    return peak;
  }
};

const Oversampler& oversampler() {
  static const Oversampler o;
  return o;
}

// Largest |x| of both channels over the samples that can shape the points of block [from, to).
double block_max(const float* l, const float* r, size_t frames, size_t from, size_t to) {
  const size_t a = from >= 8 ? from - 8 : 0, b = std::min(frames, to + 9);
  double m = 0.0;
  for (size_t i = a; i < b; ++i)
    m = std::max({m, std::fabs(static_cast<double>(l[i])), std::fabs(static_cast<double>(r[i]))});
  return m;
}

constexpr size_t kBlock = 256;

// Peak of both channels around each sample: between n - 1 and n + 1, reconstructed. Blocks too quiet
// to reach `ceiling` between their samples keep their sample peaks, which is all the limiter needs.
std::vector<float> peak_track(const std::vector<float>& l, const std::vector<float>& r, double ceiling) {
  const size_t n = l.size();
  const Oversampler& os = oversampler();
  std::vector<float> after(n);
  for (size_t from = 0; from < n; from += kBlock) {
    const size_t to = std::min(n, from + kBlock);
    const bool quiet = block_max(l.data(), r.data(), n, from, to) * os.bound < ceiling;
    for (size_t i = from; i < to; ++i) {
      after[i] = quiet ? std::max(std::fabs(l[i]), std::fabs(r[i]))
                       : static_cast<float>(std::max(os.peak_after(l.data(), n, i), os.peak_after(r.data(), n, i)));
    }
  }
  std::vector<float> peak(n);
  for (size_t i = 0; i < n; ++i) peak[i] = std::max(after[i], i > 0 ? after[i - 1] : 0.0f);
  return peak;
}

// Gain curve of the limiter for a signal whose peak track is `peak`.
std::vector<float> limiter_gain(const std::vector<float>& peak, double ceiling) {
  const size_t n = peak.size();
  const size_t look = static_cast<size_t>(0.0025 * kRate);
  const double recover = 1.0 - std::exp(-1.0 / (0.08 * kRate));
  // Lowest required gain over the coming `look` samples, found with a monotonic queue.
  std::vector<float> held(n);
  std::deque<size_t> window;
  auto required = [&](size_t i) { return peak[i] > ceiling ? ceiling / peak[i] : 1.0; };
  for (size_t i = 0; i < n + look; ++i) {
    if (i < n) {
      while (!window.empty() && required(window.back()) >= required(i)) window.pop_back();
      window.push_back(i);
    }
    if (i >= look) {
      const size_t out = i - look;
      while (window.front() < out) window.pop_front();
      held[out] = static_cast<float>(required(window.front()));
    }
  }
  // Instant reduction, slow recovery.
  double g = 1.0;
  for (size_t i = 0; i < n; ++i) {
    g = std::min(static_cast<double>(held[i]), g + (1.0 - g) * recover);
    held[i] = static_cast<float>(g);
  }
  // A moving average over the look-ahead ramps into each reduction; every value averaged is at
  // or below the requirement of the sample the window ends on, so the ramp never overshoots.
  std::vector<float> gain(n);
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    sum += held[i];
    if (i > look) sum -= held[i - look - 1];
    const size_t span = std::min(i + 1, look + 1);
    gain[i] = static_cast<float>(sum / span);
  }
  return gain;
}

}  // namespace

MasterResult master(Bus* mix, double target_lufs, double ceiling_db) {
  const size_t n = mix->size();
  // A low cut at 20 Hz removes any DC and the sub-sonic rumble that only eats headroom.
  Svf cut_l, cut_r;
  cut_l.set(20.0, 0.7071);
  cut_r.set(20.0, 0.7071);
  for (size_t i = 0; i < n; ++i) {
    cut_l.run(mix->l[i]);
    cut_r.run(mix->r[i]);
    mix->l[i] = static_cast<float>(cut_l.high);
    mix->r[i] = static_cast<float>(cut_r.high);
  }
  const double ceiling = std::pow(10.0, ceiling_db / 20.0);
  const double raw = integrated_loudness(mix->l.data(), mix->r.data(), n);
  double gain_db = target_lufs - raw;
  Bus out(n);
  MasterResult result;
  // The limiter takes off a little loudness, so the gain is found in a few rounds.
  for (int round = 0; round < 4; ++round) {
    const float g = static_cast<float>(std::pow(10.0, gain_db / 20.0));
    for (size_t i = 0; i < n; ++i) {
      out.l[i] = mix->l[i] * g;
      out.r[i] = mix->r[i] * g;
    }
    const std::vector<float> limit = limiter_gain(peak_track(out.l, out.r, ceiling), ceiling);
    float deepest = 1.0f;
    size_t limited = 0;
    for (size_t i = 0; i < n; ++i) {
      out.l[i] *= limit[i];
      out.r[i] *= limit[i];
      deepest = std::min(deepest, limit[i]);
      if (limit[i] < 0.891f) ++limited;
    }
    result.deepest_limit_db = -to_db(deepest);
    result.limited_share = static_cast<double>(limited) / n;
    // Gain changes between samples can still lift a reconstructed peak a hair above the ceiling.
    const double peak = true_peak(out.l.data(), out.r.data(), n);
    if (peak > ceiling) {
      const float trim = static_cast<float>(ceiling / peak);
      for (size_t i = 0; i < n; ++i) {
        out.l[i] *= trim;
        out.r[i] *= trim;
      }
    }
    result.gain_db = gain_db;
    result.loudness_lufs = integrated_loudness(out.l.data(), out.r.data(), n);
    result.true_peak_db = to_db(true_peak(out.l.data(), out.r.data(), n));
    if (std::fabs(result.loudness_lufs - target_lufs) < 0.05) break;
    gain_db += target_lufs - result.loudness_lufs;
  }
  mix->l.swap(out.l);
  mix->r.swap(out.r);
  return result;
}

}  // namespace music
