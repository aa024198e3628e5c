// Building blocks of the synthesiser: noise, band-limited oscillators, filters, envelopes, and the
// stereo bus that instruments mix into. Everything is deterministic: noise comes from seeded
// generators, never from the clock.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace music {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

inline long to_sample(double seconds) { return std::lround(seconds * kRate); }
inline double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// xorshift32: white noise in [-1, 1) from a fixed seed.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) * (2.0f / 4294967296.0f) - 1.0f;
  }
};

// Filter states that decay towards zero would otherwise end as denormal numbers, which are very slow.
inline double flush_tiny(double x) { return std::fabs(x) < 1e-25 ? 0.0 : x; }

// Correction that removes the aliasing step of a naive saw or square at a phase wrap.
inline double poly_blep(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

enum class Wave { sine, saw, square, triangle };

struct Oscillator {
  double phase = 0.0;
  double tri = 0.0;  // integrator state of the triangle
  double next(Wave wave, double hz) {
    const double dt = hz / kRate;
    double out = 0.0;
    switch (wave) {
      case Wave::sine: out = std::sin(2.0 * kPi * phase); break;
      case Wave::saw: out = 2.0 * phase - 1.0 - poly_blep(phase, dt); break;
      case Wave::square:
      case Wave::triangle: {
        double sq = phase < 0.5 ? 1.0 : -1.0;
        sq += poly_blep(phase, dt);
        double shifted = phase + 0.5;
        if (shifted >= 1.0) shifted -= 1.0;
        sq -= poly_blep(shifted, dt);
        if (wave == Wave::square) {
          out = sq;
        } else {
          // A leaky integral of the square is a band-limited triangle.
          tri = 0.999 * tri + 4.0 * dt * sq;
          out = tri;
        }
        break;
      }
    }
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    return out;
  }
};

// Two-integrator state-variable filter (trapezoidal), stable under fast cutoff changes.
struct Svf {
  double ic1 = 0.0, ic2 = 0.0;
  double a1 = 0.0, a2 = 0.0, a3 = 0.0, k = 1.0;
  double low = 0.0, band = 0.0, high = 0.0;
  void set(double hz, double q) {
    if (hz > kRate * 0.45) hz = kRate * 0.45;
    if (hz < 10.0) hz = 10.0;
    const double g = std::tan(kPi * hz / kRate);
    k = 1.0 / q;
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  void run(double v0) {
    const double v3 = v0 - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = flush_tiny(2.0 * v1 - ic1);
    ic2 = flush_tiny(2.0 * v2 - ic2);
    low = v2;
    band = v1;
    high = v0 - k * v1 - v2;
  }
};

// Attack-decay-sustain-release over a note held for `hold` seconds; the release always ends at
// zero, and the attack is never shorter than a millisecond, so no note starts or stops with a step.
struct Adsr {
  double attack = 0.005, decay = 0.1, sustain = 0.7, release = 0.2;
  double at(double t, double hold) const {
    const auto held = [&](double u) {
      const double a = attack < 0.001 ? 0.001 : attack;
      if (u < a) return u / a;
      if (u < a + decay) return 1.0 - (1.0 - sustain) * ((u - a) / decay);
      return sustain;
    };
    if (t < 0.0) return 0.0;
    if (t < hold) return held(t);
    const double r = (t - hold) / release;
    if (r >= 1.0) return 0.0;
    return held(hold) * (1.0 - r) * (1.0 - r);
  }
  double length(double hold) const { return hold + release; }
};

// A stereo mix bus the length of the track.
struct Bus {
  std::vector<float> l, r;
  explicit Bus(size_t frames = 0) : l(frames, 0.0f), r(frames, 0.0f) {}
  size_t size() const { return l.size(); }
  void add(long frame, double left, double right) {
    if (frame < 0 || static_cast<size_t>(frame) >= l.size()) return;
    l[frame] += static_cast<float>(left);
    r[frame] += static_cast<float>(right);
  }
};

// Equal-power pan: -1 left, 0 centre, +1 right.
inline void pan_gains(double pan, double* gl, double* gr) {
  const double a = (pan + 1.0) * 0.25 * kPi;
  *gl = std::cos(a) * 1.41421356;
  *gr = std::sin(a) * 1.41421356;
}

}  // namespace music
