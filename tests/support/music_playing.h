// The music played through the audio layer for the output tests (Linux's sound servers, Windows's
// WASAPI under Wine): started and ended as the show does, its position read as the show reads it, and
// waits for the sound to be heard at a steady pace before anything is measured.
#pragma once

#include <cstdint>
#include <string>

#include "audio/audio.h"
#include "audio/music_start.h"

// The show's start calls (audio_start_music), paused at the start when asked, and the monotonic
// seconds just before and just after them: the music's clock starts between the two.
struct Playing : MusicPlayback {
  double start_began = 0, start_ended = 0;
};
Playing start_playing(const std::string& path, bool paused = false);
// The show's end calls; unlike audio_stop_music, what start_playing reported stays to be checked.
void stop_playing(Playing* p);
// The position in ms, read as the show reads it (update, then position).
uint32_t position(Playing* p);
void sleep_ms(int ms);

// Waits (reading every 5 ms) until the position passes ms; the seconds it took, timeout at the most.
double wait_past(Playing* p, uint32_t ms, double timeout = 3.0);
// Waits until the output plays steadily: over 300 ms the position moves low_ms to high_ms. Sound
// servers and drivers start unevenly: a freshly made null sink of PulseAudio renders far ahead for its
// first second or so (through ALSA's pulse plugin, the clock races ahead and then waits), and Wine's
// PulseAudio driver asks for a period only every ~15.6 ms instead of every 10 ms for its first half
// second, so that the device plays (and the clock rightly follows) at about 0.64 of real time. Gives
// up after 6 s.
void settle(Playing* p, uint32_t low_ms = 250, uint32_t high_ms = 310);

struct Watch {
  int reads = 0, backward = 0;
  double largest_stray_ms = 0;  // of a step from the wall clock's step
  double rate = 0;              // position ms per wall ms over the watch
  uint32_t first = 0, last = 0;
  // Against the wall clock since the start, for a clock that follows the monotonic clock from its
  // start: reads outside [time since the start ended, time since it began] (give or take 1 ms for the
  // rounding), and the largest distance from the middle of the two.
  int outside_start_bounds = 0;
  double worst_from_start_ms = 0;
};

// Reads every every_ms for seconds: direction, steps and speed.
Watch watch(Playing* p, double seconds, int every_ms = 5);
