// The heard-frame clock under made-up output timings: a sound server that states its delay (steady,
// late reports, delay changes, the process held off the processor, the server pausing the stream),
// an output that only says when it wants a block (SDL), and the silent clock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/heard_clock.h"

namespace {

constexpr int rate = 48000;
constexpr int block = 1024;
constexpr double block_seconds = static_cast<double>(block) / rate;
constexpr double step = 0.0001;  // the reader reads every 0.1 ms

// A sound server and a writer that keeps one to two blocks queued in it. The server takes the
// queued frames at `rate`, and a frame it takes is heard `delay(t)` seconds later; with nothing
// queued it plays silence and the heard frame waits. At each of its turns the writer hears from the
// server (the frame heard now = what was written - what is queued - the delay) and hands it a block.
// Turn k comes at k blocks plus late(k); during a stall the writer has no turns. A frozen stall (the
// whole process held off the processor) stops the reader too; a server pause does not, and the
// server takes nothing meanwhile.
struct Stall {
  double from, to;
  bool frozen;
};

struct ServerCase {
  std::string name;
  double (*delay)(double t);
  double (*late)(int k);
  std::vector<Stall> stalls;
  // Settling windows besides those of the stalls (which last from the stall to two blocks after
  // it): outside them the clock is what is heard, give or take a read; inside, it is behind by at
  // most a block and ahead by at most lead_settling_ms.
  std::vector<std::pair<double, double>> windows;
  double lead_settling_ms;
  double largest_step_ms;  // between two reads 0.1 ms apart
};

struct Figures {
  double lead_ms = 0, lag_ms = 0;                    // outside the settling windows
  double lead_settling_ms = 0, lag_settling_ms = 0;  // inside
  double largest_step_ms = 0;
  int backward_steps = 0;
};

bool in_stall(const std::vector<Stall>& stalls, double t, bool* frozen) {
  for (const Stall& s : stalls)
    if (t >= s.from && t < s.to) {
      *frozen = s.frozen;
      return true;
    }
  return false;
}

Figures run_server(const ServerCase& c, double seconds = 4.0) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 1, 2 * block_seconds, false, 0.0);
  std::vector<double> taken_at;  // frames taken by the server at each reader step
  double taken = 0, written = 0, previous_ms = 0;
  int next_turn = 0, previous_read = -2;
  Figures f;
  std::vector<std::pair<double, double>> windows = c.windows;
  for (const Stall& s : c.stalls) windows.push_back({s.from, s.to + 2 * block_seconds});

  const int steps = static_cast<int>(seconds / step);
  for (int i = 0; i < steps; ++i) {
    const double t = i * step;
    bool frozen = false;
    const bool stalled = in_stall(c.stalls, t, &frozen);
    if (!(stalled && !frozen)) taken = std::min(written, taken + rate * step);
    taken_at.push_back(taken);
    while (!stalled && next_turn * block_seconds + c.late(next_turn) <= t) {
      const double queued = written - taken;
      heard_clock_report(&clock, t, written - queued - c.delay(t) * rate);
      const int blocks = next_turn == 0 ? 2 : 1;  // the first turn fills the queue
      heard_clock_wrote(&clock, blocks * block);
      written += blocks * block;
      ++next_turn;
    }
    if (stalled) next_turn = std::max(next_turn, static_cast<int>(std::ceil(t / block_seconds)));
    if (stalled && frozen) continue;  // nobody reads
    const double ms = heard_clock_frames(&clock, t) * 1000.0 / rate;
    const int heard_index = i - static_cast<int>(std::lround(c.delay(t) / step));
    const double truth_ms = heard_index < 0 ? 0.0 : taken_at[static_cast<size_t>(heard_index)] * 1000.0 / rate;
    if (ms < previous_ms) ++f.backward_steps;
    if (previous_read == i - 1) f.largest_step_ms = std::max(f.largest_step_ms, ms - previous_ms);
    previous_ms = ms;
    previous_read = i;
    bool settling = false;
    for (const auto& w : windows) settling = settling || (t >= w.first && t < w.second);
    double& lead = settling ? f.lead_settling_ms : f.lead_ms;
    double& lag = settling ? f.lag_settling_ms : f.lag_ms;
    lead = std::max(lead, ms - truth_ms);
    lag = std::max(lag, truth_ms - ms);
  }
  return f;
}

double steady_delay(double) { return block_seconds; }
double on_time(int) { return 0.0; }

}  // namespace

TEST(HeardClock, FollowsAServerThatStatesItsDelay) {
  const double block_ms = block_seconds * 1000;
  const double late_turn = 40 * block_seconds;
  const ServerCase cases[] = {
      {"steady", steady_delay, on_time, {}, {}, 0, 0.11},
      // Reports late by up to 3 ms, in no pattern: the sound plays on from the queue meanwhile.
      {"late reports", steady_delay, [](int k) { return 0.003 * ((k * 7919) % 13) / 12.0; }, {}, {}, 0, 0.11},
      // One report 15 ms late (the writer held up, for less than the block still queued).
      {"one report 15 ms late", steady_delay, [](int k) { return k == 40 ? 0.015 : 0.0; }, {}, {}, 0, 0.11},
      // One 30 ms late: the server runs dry for 9 ms and plays silence; the clock waits with it.
      {"one report 30 ms late",
       steady_delay,
       [](int k) { return k == 40 ? 0.030 : 0.0; },
       {},
       {{late_turn, late_turn + 0.030 + 2 * block_seconds}},
       0.11,
       0.11},
      // The server's delay grows by 20 ms (a longer path to the device): the clock may not go back,
      // so it waits until what is heard catches up.
      {"delay grows",
       [](double t) { return t < 1.0 ? block_seconds : block_seconds + 0.020; },
       on_time,
       {},
       {{1.0, 1.0 + 0.020 + block_seconds}},
       20.1,
       0.11},
      // It shrinks by 20 ms: the clock steps forward once, at the next report.
      {"delay shrinks",
       [](double t) { return t < 1.0 ? block_seconds + 0.020 : block_seconds; },
       on_time,
       {},
       {{1.0, 1.0 + block_seconds}},
       0.11,
       20.2},
      // The process held off the processor (SIGSTOP, then SIGCONT): the server plays what is queued,
      // then silence, then on from where it was. Nobody reads the clock meanwhile.
      {"process held off for 1 s", steady_delay, on_time, {{1.0, 2.0, true}}, {}, 0.11, 0.11},
      {"process held off for 2 s", steady_delay, on_time, {{1.0, 3.0, true}}, {}, 0.11, 0.11},
      // The server pauses the stream for half a second without a word while the show reads on: the
      // clock runs on for at most two report intervals past the last report, so it may run ahead
      // by up to a block until the sound catches up.
      {"server pauses the stream", steady_delay, on_time, {{1.0, 1.5, false}}, {}, block_ms, 0.11},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Figures f = run_server(c);
    EXPECT_EQ(f.backward_steps, 0);
    EXPECT_LE(f.largest_step_ms, c.largest_step_ms);
    // A read every 0.1 ms: the clock is compared with what is heard at that grain.
    EXPECT_LE(f.lead_ms, 0.11);
    EXPECT_LE(f.lag_ms, 0.11);
    EXPECT_LE(f.lead_settling_ms, c.lead_settling_ms);
    EXPECT_LE(f.lag_settling_ms, block_ms + 0.11) << "back within a block";
    std::printf("%s: lead %.2f ms, lag %.2f ms; while settling lead %.2f ms, lag %.2f ms; largest step %.2f ms\n",
                c.name.c_str(), f.lead_ms, f.lag_ms, f.lead_settling_ms, f.lag_settling_ms, f.largest_step_ms);
  }
}

TEST(HeardClock, NothingIsHeardBeforeTheFirstReportNorBeyondWhatWasWritten) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 4, 0, false, 10.0);
  EXPECT_EQ(heard_clock_frames(&clock, 10.5), 0.0) << "no report yet";
  heard_clock_wrote(&clock, block);
  EXPECT_EQ(heard_clock_frames(&clock, 10.6), 0.0) << "written, but no word of it being heard";
  heard_clock_report(&clock, 11.0, 0);
  EXPECT_NEAR(heard_clock_frames(&clock, 11.0 + 0.5 * block_seconds), block / 2.0, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 20.0), block, 1e-6) << "stops at the end of what was written";
  // A report claiming more than was written (a server counting its own silence) is held to it.
  heard_clock_report(&clock, 20.0, 5 * block);
  EXPECT_NEAR(heard_clock_frames(&clock, 20.1), block, 1e-6);
}

TEST(HeardClock, StopsWithinTheHorizonWhenReportsStop) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 4, 2 * block_seconds, false, 0.0);
  heard_clock_wrote(&clock, 100 * block);
  heard_clock_report(&clock, 1.0, 10 * block);
  EXPECT_NEAR(heard_clock_frames(&clock, 1.0 + block_seconds), 11 * block, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 5.0), 12 * block, 1e-6) << "two report intervals past the last report";
}

// An output that only says when it wants a block (SDL's callback), at 44.1 kHz: one block is still
// queued in front of the listener when a callback starts on time, less when it is late, so each
// callback but the first (which fills a device that has not started) tells that what was written
// before it, less a block, had been heard by then at least. The clock keeps 32 of those lines.
namespace callbacks {

constexpr int rate = 44100;
constexpr double block_seconds = static_cast<double>(block) / rate;

void start(HeardClock* clock, double now) {
  heard_clock_start(clock, rate, HeardClock::line_capacity, 2 * block_seconds, false, now);
}

void callback(HeardClock* clock, double now, bool first) {
  if (!first) heard_clock_report(clock, now, static_cast<double>(clock->frames_written) - block);
  heard_clock_wrote(clock, block);
}

struct Figures {
  double largest_step_ms = 0;  // between two reads 0.1 ms apart
  int backward_steps = 0;
  double largest_lead_ms = 0;  // how far the clock ran ahead of the sound really heard
  double largest_lag_ms = 0;   // how far it fell behind
};

// A device that plays `speed` output frames per monotonic frame period and keeps one block queued.
// Callback 0 fills it at start - lead, before it runs; from start on it plays, and callback k >= 1
// comes at start + (k - 1) blocks of its own time, plus delay(k) of scheduling lateness (less than a
// block, so it never runs dry). The frame really heard at t is (t - start) * rate * speed. The clock
// is read every 0.1 ms for `seconds`.
template <typename Delay>
Figures run(Delay delay, double seconds = 2.0, double speed = 1.0, double lead = 0.0) {
  HeardClock clock;
  const double t0 = 100.0;
  start(&clock, t0 - lead);
  Figures figures;
  double previous_ms = 0;
  int next = 0;
  const auto callback_time = [&](int k) {
    return k == 0 ? t0 - lead : t0 + (k - 1) * block_seconds / speed + delay(k);
  };
  for (double t = t0 - lead; t < t0 + seconds; t += step) {
    while (callback_time(next) <= t) {
      callback(&clock, callback_time(next), next == 0);
      ++next;
    }
    const double ms = heard_clock_frames(&clock, t) * 1000.0 / rate;
    if (ms < previous_ms) ++figures.backward_steps;
    figures.largest_step_ms = std::max(figures.largest_step_ms, ms - previous_ms);
    previous_ms = ms;
    const double truth_ms = std::max(0.0, (t - t0) * rate * speed * 1000.0 / rate);
    figures.largest_lead_ms = std::max(figures.largest_lead_ms, ms - truth_ms);
    figures.largest_lag_ms = std::max(figures.largest_lag_ms, truth_ms - ms);
  }
  return figures;
}

}  // namespace callbacks

TEST(HeardClock, FollowsCallbacksInSmallStepsWhateverTheirTiming) {
  using callbacks::block_seconds;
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
    const callbacks::Figures f = callbacks::run(c.delay, c.seconds, c.speed, c.lead);
    EXPECT_EQ(f.backward_steps, 0) << c.name;
    // Reads 0.1 ms apart: 1 ms steps would show as 0.1 ms here; a block's jump as 23 ms.
    EXPECT_LE(f.largest_step_ms, 0.11) << c.name;
    EXPECT_LE(f.largest_lead_ms, c.largest_lead_ms) << c.name;
    EXPECT_LE(f.largest_lag_ms, c.largest_lag_ms) << c.name;
  }
}

TEST(HeardClock, CallbacksStartAgainAfterTheDeviceStalls) {
  using callbacks::block_seconds;
  HeardClock clock;
  callbacks::start(&clock, 0.0);
  double t = 0;
  for (int k = 0; k < 10; ++k, t += block_seconds) callbacks::callback(&clock, t, k == 0);
  // The device stops for half a second: everything written plays out, then the clock waits.
  EXPECT_NEAR(heard_clock_frames(&clock, t + 0.5), 10 * block, 1e-6);
  // It runs again: a block is queued at the first callback, and the clock goes on from there, without
  // waiting for the stale lines to age out.
  t += 0.5;
  for (int k = 0; k < 3; ++k, t += block_seconds) callbacks::callback(&clock, t, false);
  EXPECT_NEAR(heard_clock_frames(&clock, t), 12 * block, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, t + 0.5 * block_seconds), 12.5 * block, 1e-6);
}

TEST(HeardClock, TheSilentClockIsTheMonotonicClock) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 1, 0, true, 5.0);
  heard_clock_report(&clock, 5.2, 999);  // reports change nothing
  EXPECT_NEAR(heard_clock_frames(&clock, 6.0), rate, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 7.5), 2.5 * rate, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 7.0), 2.5 * rate, 1e-6) << "an earlier moment never takes it back";
}

TEST(HeardClock, GoingSilentCarriesOnFromTheFrameHeard) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 4, 0, false, 0.0);
  heard_clock_wrote(&clock, 10 * block);
  heard_clock_report(&clock, 1.0, 4 * block);
  heard_clock_go_silent(&clock, 1.0 + block_seconds);  // the server went away: 5 blocks were heard
  EXPECT_NEAR(heard_clock_frames(&clock, 1.0 + block_seconds), 5 * block, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 3.0 + block_seconds), 5 * block + 2 * rate, 1e-6);
}
