// The heard clock.
//
// Every output states its delay with its pulls, so each report is a line of slope `rate` through the
// frame heard at its moment, and the clock follows the latest one. A device whose crystal runs a little
// slow is followed report by report.
//
// Nothing is heard beyond what was written: when the output stops (the process held off the
// processor), the clock stops where the sound stopped instead of running on. Nor does it run on for
// more than the horizon past the latest report: a server that pauses the stream stops reporting, and
// the clock then stops within a report or two of where the sound did.
#include "audio/heard_clock.h"

#include <algorithm>
#include <chrono>

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void heard_clock_start(HeardClock* clock, int rate, double horizon_seconds, bool free_running, double now) {
  *clock = HeardClock{};
  clock->rate = rate;
  clock->horizon_seconds = horizon_seconds;
  clock->free_running = free_running;
  clock->start_seconds = now;
}

void heard_clock_wrote(HeardClock* clock, int64_t frames) { clock->frames_written += frames; }

void heard_clock_report(HeardClock* clock, double now, double heard) {
  if (clock->free_running) return;
  const double since_start = (now - clock->start_seconds) * clock->rate;
  clock->line = std::min(heard, static_cast<double>(clock->frames_written)) - since_start;
  clock->reported = true;
  clock->last_report = now;
}

double heard_clock_frames(HeardClock* clock, double now) {
  double heard = 0;
  if (clock->free_running) {
    heard = (now - clock->start_seconds) * clock->rate;
  } else if (clock->reported) {
    const double until = clock->horizon_seconds > 0 ? std::min(now, clock->last_report + clock->horizon_seconds) : now;
    heard = std::min(clock->line + (until - clock->start_seconds) * clock->rate,
                     static_cast<double>(clock->frames_written));
  }
  clock->last_heard = std::max(clock->last_heard, heard);
  return clock->last_heard;
}

void heard_clock_go_silent(HeardClock* clock, double now) {
  const double heard = heard_clock_frames(clock, now);
  clock->free_running = true;
  clock->start_seconds = now - heard / clock->rate;
  clock->reported = false;
}
