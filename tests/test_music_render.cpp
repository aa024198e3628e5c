// The soundtrack's synthesiser, on the raw render before MP3 encoding: accents on the show's beats,
// the onset finder (aubio) itself, loudness and peaks of a release (libebur128), a quiet opening, silence by the end of
// the show, clean note edges, and the same samples on every render.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments.h"
#include "master.h"
#include "meter.h"
#include "music.h"
#include "onset.h"
#include "show/first_timeline.h"

namespace {

using music::Bus;
using music::kRate;

// One render for the whole suite: the raw mix and the mastered track.
struct Rendered {
  Bus mix;
  Bus track;
};

const Rendered& rendered() {
  static const Rendered r = [] {
    Rendered out;
    out.mix = music::render_mix();
    out.track = out.mix;
    music::master(&out.track, -14.0, -1.5);
    return out;
  }();
  return r;
}

std::vector<float> mono(const Bus& b) {
  std::vector<float> m(b.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (b.l[i] + b.r[i]);
  return m;
}

double loudness_between(const Bus& b, double from, double to) {
  const size_t first = static_cast<size_t>(from * kRate);
  const size_t count = static_cast<size_t>((to - from) * kRate);
  return music::integrated_loudness(b.l.data() + first, b.r.data() + first, count);
}

}  // namespace

TEST(MusicRender, EveryAccentStartsOnItsBeat) {
  const std::vector<float> m = mono(rendered().track);
  for (const BeatInterval& beat : beat_intervals) {
    SCOPED_TRACE("beat at " + std::to_string(beat.start) + " s");
    const music::Onset onset = music::find_onset(m, kRate, beat.start, 0.03);
    ASSERT_TRUE(onset.found);
    EXPECT_NEAR(onset.time, beat.start, 0.005);
    // A distinct hit: its high-frequency content well above that of the 150 ms before it (the
    // accents measure 5 to 18 dB; a steady sound without a hit, under 1 dB).
    EXPECT_GT(onset.prominence_db, 4.0);
  }
}

TEST(MusicRender, OnsetMeasureFindsAHitInSteadySoundAndNothingWithoutOne) {
  // A steady chord with a faint hiss, and a decaying noise burst starting at a known sample.
  const size_t n = 3 * kRate;
  std::vector<float> signal(n), plain(n);
  music::Noise noise(7);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    plain[i] = static_cast<float>(0.3 * std::sin(2 * music::kPi * 220 * t) + 0.2 * std::sin(2 * music::kPi * 330 * t) +
                                  0.003 * noise.next());
  }
  const size_t hit = 66150 + 37;  // 1.5 s and a bit
  signal = plain;
  for (size_t i = hit; i < n; ++i) {
    signal[i] += static_cast<float>(0.4 * noise.next() * std::exp(-(static_cast<double>(i - hit) / kRate) / 0.05));
  }
  const double true_time = static_cast<double>(hit) / kRate;
  for (double offset : {-0.02, -0.004, 0.0, 0.004, 0.02}) {
    SCOPED_TRACE("expected " + std::to_string(offset * 1000) + " ms from the hit");
    const music::Onset onset = music::find_onset(signal, kRate, true_time + offset, 0.03);
    ASSERT_TRUE(onset.found);
    EXPECT_NEAR(onset.time, true_time, 0.001);
    EXPECT_GT(onset.prominence_db, 12.0);
  }
  const music::Onset none = music::find_onset(plain, kRate, true_time, 0.03);
  EXPECT_FALSE(none.found);
  EXPECT_LT(none.prominence_db, 3.0);
  // Too close to either end of the signal to measure a background: nothing is found.
  EXPECT_FALSE(music::find_onset(signal, kRate, 0.05, 0.03).found);
  EXPECT_FALSE(music::find_onset(signal, kRate, 2.99, 0.03).found);
}

TEST(MusicRender, MasteredLikeARelease) {
  const Rendered& r = rendered();
  const Bus& t = r.track;
  EXPECT_NEAR(music::integrated_loudness(t.l.data(), t.r.data(), t.size()), -14.0, 0.2);
  EXPECT_LE(music::to_db(music::true_peak(t.l.data(), t.r.data(), t.size())), -1.5 + 0.01);
  double sum_l = 0.0, sum_r = 0.0, peak = 0.0;
  for (size_t i = 0; i < t.size(); ++i) {
    sum_l += t.l[i];
    sum_r += t.r[i];
    peak = std::max({peak, std::fabs(static_cast<double>(t.l[i])), std::fabs(static_cast<double>(t.r[i]))});
  }
  EXPECT_LT(peak, 1.0);
  EXPECT_LT(std::fabs(sum_l / t.size()), 1e-4);
  EXPECT_LT(std::fabs(sum_r / t.size()), 1e-4);
}

TEST(MusicRender, FollowsTheShowsSections) {
  const Bus& t = rendered().track;
  const double opening = loudness_between(t, 0.0, 10.0);
  const double rise = loudness_between(t, 10.0, 15.311);
  const double logo = loudness_between(t, 15.311, 19.806);
  const double middle = loudness_between(t, 30.1, 73.0);
  const double second = loudness_between(t, 96.744, 144.0);
  const double credits = loudness_between(t, 144.0, 152.0);
  EXPECT_LT(opening, middle - 6.0) << "the opening text sits over a quiet start";
  EXPECT_GT(rise, opening + 2.0) << "the music rises towards the logo";
  EXPECT_GT(logo, opening + 4.0);
  EXPECT_GT(second, middle - 3.0) << "the second flight is no quieter than the middle";
  EXPECT_LT(credits, second) << "the credits wind down";
}

TEST(MusicRender, LastsPastTheEndOfTheShowAndIsSilentWhenItCloses) {
  const Bus& t = rendered().track;
  ASSERT_GE(t.size(), static_cast<size_t>(155.5 * kRate));
  double after = 0.0;
  for (size_t i = static_cast<size_t>(155.244 * kRate); i < t.size(); ++i) {
    after = std::max({after, std::fabs(static_cast<double>(t.l[i])), std::fabs(static_cast<double>(t.r[i]))});
  }
  EXPECT_LT(after, 1e-5) << "more than -100 dBFS after the show has closed";
  // The music plays on into the credits rather than stopping early.
  EXPECT_GT(loudness_between(t, 148.0, 152.0), -30.0);
}

TEST(MusicRender, NotesStartAndEndWithoutSteps) {
  // Each voice rendered alone, with silence around it: its first samples rise from zero and its last
  // samples have died away, so no note edge clicks.
  using music::Out;
  const std::vector<std::pair<std::string, std::function<void(const Out&)>>> voices = {
      {"pad",
       [](const Out& o) {
         music::pad(o, 0.1, 0.5, {45, 57, 60, 64}, 0.8, 0.01, 0.2);
       }},
      {"bass", [](const Out& o) { music::bass(o, 0.1, 0.3, 33, 1.0, 900.0); }},
      {"lead", [](const Out& o) { music::lead(o, 0.1, 0.4, 76, 1.0, 4000.0); }},
      {"pluck", [](const Out& o) { music::pluck(o, 0.1, 72, 1.0, 3000.0, 0.12); }},
      {"bell", [](const Out& o) { music::bell(o, 0.1, 76, 1.0, 0.3); }},
      {"kick", [](const Out& o) { music::kick(o, 0.1, 1.0); }},
      {"snare", [](const Out& o) { music::snare(o, 0.1, 1.0, 3); }},
      {"tom", [](const Out& o) { music::tom(o, 0.1, 131.0, 1.0, 3); }},
      {"clap", [](const Out& o) { music::clap(o, 0.1, 1.0, 3); }},
      {"hat", [](const Out& o) { music::hat(o, 0.1, 1.0, 0.05, 3); }},
      {"crash", [](const Out& o) { music::crash(o, 0.1, 1.0, 3); }},
      {"riser", [](const Out& o) { music::riser(o, 0.1, 1.0, 1.0, 3); }},
      {"swell", [](const Out& o) { music::swell(o, 0.1, 1.0, 1.0, 3); }},
      {"impact", [](const Out& o) { music::impact(o, 0.1, 1.0, 3); }},
      {"whoosh", [](const Out& o) { music::whoosh(o, 0.1, 1.0, 1.0, 3); }},
      {"accent",
       [](const Out& o) {
         music::accent_hit(o, o, 0.1, {69, 72, 76}, 1.0, 3);
       }},
  };
  for (const auto& [name, play] : voices) {
    SCOPED_TRACE(name);
    Bus bus(5 * kRate);
    Out out;
    out.dry = &bus;
    play(out);
    const std::vector<float> m = mono(bus);
    const size_t start = static_cast<size_t>(0.1 * kRate + 0.5);
    double peak = 0.0;
    size_t last = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i] != 0.0f) last = i;
      peak = std::max(peak, std::fabs(static_cast<double>(m[i])));
    }
    ASSERT_GT(peak, 0.01);
    for (size_t i = 0; i < start; ++i) ASSERT_EQ(m[i], 0.0f) << "sound before the note starts";
    EXPECT_LT(std::fabs(m[start]), 0.05 * peak) << "the first sample jumps";
    double tail = 0.0;
    for (size_t i = last - 5; i <= last; ++i) tail = std::max(tail, std::fabs(static_cast<double>(m[i])));
    EXPECT_LT(tail, 0.01 * peak) << "the note is cut off";
  }
}

TEST(MusicRender, TonalPartsHaveNoClicks) {
  // A click is a step: a spike in the second difference far above its level in the 10 ms around it.
  // The tonal parts alone are smooth enough for a step to show (the drums are meant to crack).
  const unsigned tonal = music::part_pad | music::part_bass | music::part_lead | music::part_arp | music::part_bell;
  const Bus b = music::render_mix(tonal);
  for (const std::vector<float>* x : {&b.l, &b.r}) {
    const size_t n = x->size();
    std::vector<double> sums(n + 1, 0.0);
    for (size_t i = 2; i < n; ++i) {
      const double d = (*x)[i] - 2.0 * (*x)[i - 1] + (*x)[i - 2];
      sums[i + 1] = sums[i] + d * d;
    }
    const size_t w = kRate / 100;
    double worst = 0.0, worst_at = 0.0;
    for (size_t i = w; i + w < n; ++i) {
      const double local = std::sqrt((sums[i + w] - sums[i - w]) / (2 * w));
      if (local < 1e-5) continue;
      const double d = std::fabs((*x)[i] - 2.0 * (*x)[i - 1] + (*x)[i - 2]);
      if (d / local > worst) {
        worst = d / local;
        worst_at = static_cast<double>(i) / kRate;
      }
    }
    EXPECT_LT(worst, 15.0) << "a step at " << worst_at << " s";
  }
}

TEST(MusicRender, RendersTheSameSamplesEveryTime) {
  const Bus again = music::render_mix();
  const Bus& first = rendered().mix;
  ASSERT_EQ(again.size(), first.size());
  EXPECT_TRUE(std::equal(again.l.begin(), again.l.end(), first.l.begin()));
  EXPECT_TRUE(std::equal(again.r.begin(), again.r.end(), first.r.begin()));
}
