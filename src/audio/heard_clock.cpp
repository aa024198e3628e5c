// The heard-frame clock: interpolation between callback marks, less the output latency.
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
  clock->anchor_frames = clock->frames_written;
  clock->anchor_seconds = now;
  clock->frames_written += frames;
  clock->has_anchor = true;
}

double heard_clock_frames(HeardClock* clock, double now) {
  double heard = 0;
  if (clock->free_running) {
    heard = (now - clock->start_seconds) * clock->rate;
  } else if (clock->has_anchor) {
    // When the latest block started, the one before it was still to be heard in full (the latency);
    // from then on the device plays at its rate, but never beyond what has been written: a late
    // callback holds the clock still instead of letting it run ahead of the sound.
    const double at_anchor = static_cast<double>(clock->anchor_frames) - clock->latency_frames;
    const double written = static_cast<double>(clock->frames_written) - clock->latency_frames;
    heard = std::min(at_anchor + (now - clock->anchor_seconds) * clock->rate, written);
  }
  clock->last_heard = std::max(clock->last_heard, heard);
  return clock->last_heard;
}
