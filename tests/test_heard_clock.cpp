// The heard-frame clock under made-up callback timings: steps, direction, latency and late blocks.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/heard_clock.h"

namespace {

constexpr int rate = 44100;
constexpr int block = 1024;
constexpr double block_seconds = static_cast<double>(block) / rate;

struct Figures {
  double largest_step_ms = 0;     // between two reads 0.1 ms apart
  int backward_steps = 0;
  double largest_lead_ms = 0;     // how far the clock ran ahead of the sound really heard
  double largest_lag_ms = 0;      // how far it fell behind
};

// A device that plays `speed` output frames per monotonic frame period and keeps one block queued.
// Callback 0 fills it at start - lead, before it runs; from start on it plays, and callback k >= 1
// comes at start + (k - 1) blocks of its own time, plus delay(k) of scheduling lateness (less than a
// block, so it never runs dry). The frame really heard at t is (t - start) * rate * speed. The clock
// is read every 0.1 ms for `seconds`.
template <typename Delay>
Figures run(Delay delay, double seconds = 2.0, double speed = 1.0, double lead = 0.0) {
  HeardClock clock;
  const double start = 100.0;
  heard_clock_start(&clock, rate, block, false, start - lead);
  Figures figures;
  double previous_ms = 0;
  int next = 0;
  const auto callback_time = [&](int k) { return k == 0 ? start - lead : start + (k - 1) * block_seconds / speed + delay(k); };
  for (double t = start - lead; t < start + seconds; t += 0.0001) {
    while (callback_time(next) <= t) {
      heard_clock_mark(&clock, callback_time(next), block);
      ++next;
    }
    const double ms = heard_clock_frames(&clock, t) * 1000.0 / rate;
    if (ms < previous_ms) ++figures.backward_steps;
    figures.largest_step_ms = std::max(figures.largest_step_ms, ms - previous_ms);
    previous_ms = ms;
    const double truth_ms = std::max(0.0, (t - start) * rate * speed * 1000.0 / rate);
    figures.largest_lead_ms = std::max(figures.largest_lead_ms, ms - truth_ms);
    figures.largest_lag_ms = std::max(figures.largest_lag_ms, truth_ms - ms);
  }
  return figures;
}

}  // namespace

TEST(HeardClock, FollowsTheSoundInSmallStepsWhateverTheCallbackTiming) {
  struct Case {
    std::string name;
    double (*delay)(int);
    double seconds, speed, lead;
    double largest_lead_ms, largest_lag_ms;
  };
  const Case cases[] = {
      {"on time", [](int) { return 0.0; }, 2.0, 1.0, 0.0, 0.001, 0.001},
      // Scheduling makes callbacks late by up to 3 ms, in no pattern, after one on time (the clock
      // can only be as good as the best callback it has seen).
      {"late by up to 3 ms", [](int k) { return 0.003 * (((k - 1) * 7919) % 13) / 12.0; }, 2.0, 1.0, 0.0, 0.001, 0.001},
      // Every other callback late by most of a block: the two come as a pair.
      {"in pairs", [](int k) { return (k % 2) ? 0.0 : block_seconds * 0.9; }, 2.0, 1.0, 0.0, 0.001, 0.001},
      {"one late by 20 ms", [](int k) { return k == 20 ? 0.020 : 0.0; }, 2.0, 1.0, 0.0, 0.001, 0.001},
      // A sound server that starts playing 140 ms after the first block was handed to it.
      {"late start", [](int) { return 0.0; }, 2.0, 1.0, 0.140, 0.001, 0.001},
      // A sound card whose crystal is 300 ppm slow against the monotonic clock, over a minute: the
      // clock must not run away from it (18 ms by the end if it kept the monotonic pace).
      {"slow device", [](int) { return 0.0; }, 60.0, 1.0 - 300e-6, 0.0, 0.3, 0.001},
      {"fast device", [](int) { return 0.0; }, 60.0, 1.0 + 300e-6, 0.0, 0.01, 0.01},
  };
  for (const Case& c : cases) {
    const Figures f = run(c.delay, c.seconds, c.speed, c.lead);
    EXPECT_EQ(f.backward_steps, 0) << c.name;
    // Reads 0.1 ms apart: 1 ms steps would show as 0.1 ms here; a block's jump as 23 ms.
    EXPECT_LE(f.largest_step_ms, 0.11) << c.name;
    EXPECT_LE(f.largest_lead_ms, c.largest_lead_ms) << c.name;
    EXPECT_LE(f.largest_lag_ms, c.largest_lag_ms) << c.name;
  }
}

TEST(HeardClock, NothingIsHeardBeforeTheDeviceRuns) {
  HeardClock clock;
  heard_clock_start(&clock, rate, block, false, 10.0);
  EXPECT_EQ(heard_clock_frames(&clock, 10.5), 0.0) << "no callback yet";
  heard_clock_mark(&clock, 11.0, block);
  EXPECT_EQ(heard_clock_frames(&clock, 12.0), 0.0) << "the first block fills a device that has not started";
  heard_clock_mark(&clock, 12.0, block);
  EXPECT_NEAR(heard_clock_frames(&clock, 12.0 + 0.5 * block_seconds), block / 2.0, 1e-6);
  // Without further callbacks the clock stops at the end of what was written.
  EXPECT_NEAR(heard_clock_frames(&clock, 20.0), 2 * block, 1e-6);
}

TEST(HeardClock, StartsAgainAfterTheDeviceStalls) {
  HeardClock clock;
  heard_clock_start(&clock, rate, block, false, 0.0);
  double t = 0;
  for (int k = 0; k < 10; ++k, t += block_seconds) heard_clock_mark(&clock, t, block);
  // The device stops for half a second: everything written plays out, then the clock waits.
  EXPECT_NEAR(heard_clock_frames(&clock, t + 0.5), 10 * block, 1e-6);
  // It runs again: a block is queued at the first callback, and the clock goes on from there, without
  // waiting for the stale lines to age out.
  t += 0.5;
  for (int k = 0; k < 3; ++k, t += block_seconds) heard_clock_mark(&clock, t, block);
  EXPECT_NEAR(heard_clock_frames(&clock, t), 12 * block, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, t + 0.5 * block_seconds), 12.5 * block, 1e-6);
}

TEST(HeardClock, FreeRunningClockIsTheMonotonicClock) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 0, true, 5.0);
  heard_clock_mark(&clock, 5.2, block);  // callbacks change nothing
  EXPECT_NEAR(heard_clock_frames(&clock, 6.0), rate, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 7.5), 2.5 * rate, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 7.0), 2.5 * rate, 1e-6) << "an earlier moment never takes it back";
}
