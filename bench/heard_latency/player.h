// The player side of the heard-latency benchmark: plays a track through the audio layer and reads the
// position as the show does. The same source runs on Linux and, cross-built, under Wine, so that the
// measuring side (main.cpp) can judge either output against the sound recorded from the sink.
#pragma once

// One position read: when (the player's monotonic clock, ms) and what it said (ms of music).
struct Read {
  double t_ms;
  double position_ms;
};

// Before it starts the music and after it stops, the player writes lines "clock T" on standard output,
// T its monotonic clock in ms as it writes them: whoever reads them relates the player's clock to its
// own (a Windows program under Wine counts time with Wine's clock, not the caller's).
constexpr int player_clock_lines = 40;

// Plays the track at track_path for seconds, reading the position about every millisecond, then
// writes the reads (raw Read records) to reads_path. 0 on success.
int play_click_track(const char* track_path, double seconds, const char* reads_path);
