// The heard-frame clock under made-up output timings: a sound server that states its delay (steady,
// late reports, delay changes, the process held off the processor, the server pausing the stream),
// and the silent clock.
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
  heard_clock_start(&clock, rate, 2 * block_seconds, false, 0.0);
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
  heard_clock_start(&clock, rate, 0, false, 10.0);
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
  heard_clock_start(&clock, rate, 2 * block_seconds, false, 0.0);
  heard_clock_wrote(&clock, 100 * block);
  heard_clock_report(&clock, 1.0, 10 * block);
  EXPECT_NEAR(heard_clock_frames(&clock, 1.0 + block_seconds), 11 * block, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 5.0), 12 * block, 1e-6) << "two report intervals past the last report";
}

TEST(HeardClock, TheSilentClockIsTheMonotonicClock) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 0, true, 5.0);
  heard_clock_report(&clock, 5.2, 999);  // reports change nothing
  EXPECT_NEAR(heard_clock_frames(&clock, 6.0), rate, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 7.5), 2.5 * rate, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 7.0), 2.5 * rate, 1e-6) << "an earlier moment never takes it back";
}

TEST(HeardClock, GoingSilentCarriesOnFromTheFrameHeard) {
  HeardClock clock;
  heard_clock_start(&clock, rate, 0, false, 0.0);
  heard_clock_wrote(&clock, 10 * block);
  heard_clock_report(&clock, 1.0, 4 * block);
  heard_clock_go_silent(&clock, 1.0 + block_seconds);  // the server went away: 5 blocks were heard
  EXPECT_NEAR(heard_clock_frames(&clock, 1.0 + block_seconds), 5 * block, 1e-6);
  EXPECT_NEAR(heard_clock_frames(&clock, 3.0 + block_seconds), 5 * block + 2 * rate, 1e-6);
}
