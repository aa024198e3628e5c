// The heard-frame clock.
//
// A callback that starts on time finds one block (the latency) still queued in front of the
// listener; one that starts late finds less, because the device kept playing. So each callback
// tells that at its start at least (frames written before it - latency) had been heard: a lower
// bound on a line of slope `rate`. The clock follows the highest line of the latest marks (0.7 s of
// blocks at 44.1 kHz), so a late callback neither holds the clock back nor makes it jump. Keeping
// only the latest marks lets the clock follow a device whose crystal runs a little slow against the
// monotonic clock, and forget the burst of callbacks that fills a device's buffer at the start.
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
  const double line = static_cast<double>(clock->frames_written) - clock->latency_frames -
                      (now - clock->start_seconds) * clock->rate;
  clock->lines[clock->marks % HeardClock::mark_count] = line;
  ++clock->marks;
  clock->frames_written += frames;
}

double heard_clock_frames(HeardClock* clock, double now) {
  double heard = 0;
  if (clock->free_running) {
    heard = (now - clock->start_seconds) * clock->rate;
  } else if (clock->marks > 0) {
    const int count = std::min(clock->marks, HeardClock::mark_count);
    const double line = *std::max_element(clock->lines, clock->lines + count);
    // Nothing is heard beyond what has been written.
    heard = std::min(line + (now - clock->start_seconds) * clock->rate, static_cast<double>(clock->frames_written));
  }
  clock->last_heard = std::max(clock->last_heard, heard);
  return clock->last_heard;
}
