// The clock of what is being heard: which output frame reaches the listener at a given moment.
// The mixing callback marks each block it writes; readers interpolate with a monotonic clock, so the
// clock moves in small steps between blocks and never goes backward.
#pragma once

#include <cstdint>

struct HeardClock {
  int rate = 44100;             // output frames per second
  double latency_frames = 0;    // frames written but not yet heard when a callback starts on time
  bool free_running = true;     // no real output behind the callback: the monotonic clock is the truth
  double start_seconds = 0;     // the moment of frame 0 (free running), the time origin otherwise
  // Written by the callback.
  int64_t frames_written = 0;   // output frames produced so far
  // The lines of the latest marks that describe a running device: heard frame >= line + (t - start) * rate.
  static constexpr int line_capacity = 32;
  double lines[line_capacity] = {};
  int line_count = 0;           // lines kept, up to line_capacity
  int next_line = 0;            // where the next line goes
  int marks = 0;                // marks made so far
  // Kept by the reader.
  double last_heard = 0;
};

// Monotonic seconds since an arbitrary origin.
double monotonic_seconds();

void heard_clock_start(HeardClock* clock, int rate, double latency_frames, bool free_running, double now);
// A callback that started at now and wrote frames output frames.
void heard_clock_mark(HeardClock* clock, double now, int64_t frames);
// The output frame being heard at now (fractional). Never less than an earlier answer.
double heard_clock_frames(HeardClock* clock, double now);
