// The heard clock: which output frame reaches the listener at a given moment. The output says, with
// its pulls, which frame was heard when; readers run on from there with the monotonic clock, so the
// clock moves in small steps between reports and never goes backward. The show's music time is read
// off this clock (audio_voice_get_position).
#pragma once

#include <cstdint>

struct HeardClock {
  int rate = 44100;            // output frames per second
  bool free_running = true;    // no real output behind the reports: the monotonic clock is the truth
  double start_seconds = 0;    // the moment of frame 0 (free running), the time origin otherwise
  double horizon_seconds = 0;  // how long past the latest report the clock runs on without news
  // Written by the output.
  int64_t frames_written = 0;  // output frames handed to the output so far
  // The latest report's line: heard frame = line + (t - start) * rate.
  bool reported = false;
  double line = 0;
  double last_report = 0;  // the moment of the latest report
  // Kept by the reader.
  double last_heard = 0;
};

// Monotonic seconds since an arbitrary origin (CLOCK_MONOTONIC, as sound servers stamp their reports).
double monotonic_seconds();

// horizon_seconds: about two of the output's report intervals; it bounds how far the clock can run
// ahead of a server that stopped playing without a word.
void heard_clock_start(HeardClock* clock, int rate, double horizon_seconds, bool free_running, double now);
// frames more output frames were handed to the output.
void heard_clock_wrote(HeardClock* clock, int64_t frames);
// The output says that at now the listener hears frame heard.
void heard_clock_report(HeardClock* clock, double now, double heard);
// The output frame being heard at now (fractional). Never less than an earlier answer.
double heard_clock_frames(HeardClock* clock, double now);
// The output is gone: from now on the clock runs with the monotonic clock from the frame heard now.
void heard_clock_go_silent(HeardClock* clock, double now);
