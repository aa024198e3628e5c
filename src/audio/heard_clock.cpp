// The heard-frame clock.
//
// A callback that starts on time finds one block (the latency) still queued in front of the
// listener; one that starts late finds less, because the device kept playing. So each callback
// tells that at its start at least (frames written before it - latency) had been heard: a lower
// bound on a line of slope `rate`. The clock follows the highest line of the latest marks (0.7 s of
// blocks at 44.1 kHz), so a late callback neither holds the clock back nor makes it jump. Keeping
// only the latest marks lets the clock follow a device whose crystal runs a little slow against the
// monotonic clock.
//
// Two marks say nothing of a running device. The first callback fills the device before it starts
// (a sound server may take a tenth of a second more to start), so its moment is no line. And when
// the lines kept claim more heard than was ever written, the device stopped for a while (a stall, an
// underrun, a late start): they are dropped and the clock goes on from the new mark.
#include "audio/heard_clock.h"

#include <algorithm>
#include <chrono>

double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void heard_clock_start(HeardClock* clock, int rate, double latency_frames, bool free_running, double now) {
  *clock = HeardClock{};
  clock->rate = rate;
  clock->latency_frames = latency_frames;
  clock->free_running = free_running;
  clock->start_seconds = now;
}

void heard_clock_mark(HeardClock* clock, double now, int64_t frames) {
  const double since_start = (now - clock->start_seconds) * clock->rate;
  const double written = static_cast<double>(clock->frames_written);
  if (clock->marks > 0) {
    if (clock->line_count > 0 &&
        *std::max_element(clock->lines, clock->lines + clock->line_count) + since_start > written)
      clock->line_count = 0;
    if (clock->line_count == 0) clock->next_line = 0;
    clock->lines[clock->next_line] = written - clock->latency_frames - since_start;
    clock->next_line = (clock->next_line + 1) % HeardClock::line_capacity;
    clock->line_count = std::min(clock->line_count + 1, HeardClock::line_capacity);
  }
  ++clock->marks;
  clock->frames_written += frames;
}

double heard_clock_frames(HeardClock* clock, double now) {
  double heard = 0;
  if (clock->free_running) {
    heard = (now - clock->start_seconds) * clock->rate;
  } else if (clock->line_count > 0) {
    const double line = *std::max_element(clock->lines, clock->lines + clock->line_count);
    // Nothing is heard beyond what has been written.
    heard = std::min(line + (now - clock->start_seconds) * clock->rate, static_cast<double>(clock->frames_written));
  }
  clock->last_heard = std::max(clock->last_heard, heard);
  return clock->last_heard;
}
