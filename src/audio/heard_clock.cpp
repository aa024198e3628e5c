// The heard-frame clock.
//
// Each report says that at its moment at least `heard` frames had been heard: a lower bound on a
// line of slope `rate`. The clock follows the highest line of the latest reports. A sound server
// that states its delay gives exact lines and the clock keeps a few; an output that only says when
// it asks for a block (SDL) gives lower bounds, late when the callback is late, and the clock keeps
// 0.7 s of them, so that a late callback neither holds the clock back nor makes it jump. Keeping
// only the latest lines lets the clock follow a device whose crystal runs a little slow.
//
// Nothing is heard beyond what was written: when the output stops (the process held off the
// processor), the clock stops where the sound stopped instead of running on. Nor does it run on
// for more than the horizon past the latest report: a server that pauses the stream stops
// reporting, and the clock then stops within a report or two of where the sound did. When the lines kept claim more
// heard than was ever written, the output stopped for a while and played on from where it was: they are dropped and the
// clock goes on from the new report.
#include "audio/heard_clock.h"

#include <algorithm>
#include <chrono>

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void heard_clock_start(HeardClock* clock, int rate, int lines_kept, double horizon_seconds, bool free_running,
                       double now) {
  *clock = HeardClock{};
  clock->rate = rate;
  clock->horizon_seconds = horizon_seconds;
  clock->lines_kept = std::max(1, std::min(lines_kept, HeardClock::line_capacity));
  clock->free_running = free_running;
  clock->start_seconds = now;
}

void heard_clock_wrote(HeardClock* clock, int64_t frames) { clock->frames_written += frames; }

static double highest_line(const HeardClock* clock) {
  return *std::max_element(clock->lines, clock->lines + clock->line_count);
}

void heard_clock_report(HeardClock* clock, double now, double heard) {
  if (clock->free_running) return;
  const double since_start = (now - clock->start_seconds) * clock->rate;
  const double written = static_cast<double>(clock->frames_written);
  if (clock->line_count > 0 && highest_line(clock) + since_start > written + 0.5) clock->line_count = 0;
  if (clock->line_count == 0) clock->next_line = 0;
  clock->lines[clock->next_line] = std::min(heard, written) - since_start;
  clock->next_line = (clock->next_line + 1) % clock->lines_kept;
  clock->line_count = std::min(clock->line_count + 1, clock->lines_kept);
  clock->last_report = now;
}

double heard_clock_frames(HeardClock* clock, double now) {
  double heard = 0;
  if (clock->free_running) {
    heard = (now - clock->start_seconds) * clock->rate;
  } else if (clock->line_count > 0) {
    const double until = clock->horizon_seconds > 0 ? std::min(now, clock->last_report + clock->horizon_seconds) : now;
    heard = std::min(highest_line(clock) + (until - clock->start_seconds) * clock->rate,
                     static_cast<double>(clock->frames_written));
  }
  clock->last_heard = std::max(clock->last_heard, heard);
  return clock->last_heard;
}

void heard_clock_go_silent(HeardClock* clock, double now) {
  const double heard = heard_clock_frames(clock, now);
  clock->free_running = true;
  clock->start_seconds = now - heard / clock->rate;
  clock->line_count = 0;
}
