#include "music_playing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/heard_clock.h"

Playing start_playing(const std::string& path, bool paused) { return audio_start_music(path.c_str(), paused); }

void stop_playing(Playing* p) {
  audio_sound_release(p->sound);
  audio_system_close(p->system);
  audio_system_release(p->system);
}

uint32_t position(Playing* p) {
  uint32_t value = 0;
  audio_system_update(p->system);
  audio_channel_get_position(p->channel, &value, AUDIO_TIMEUNIT_MS);
  return value;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double wait_past(Playing* p, uint32_t ms, double timeout) {
  const double began = monotonic_seconds();
  while (position(p) <= ms && monotonic_seconds() - began < timeout) sleep_ms(5);
  return monotonic_seconds() - began;
}

void settle(Playing* p, uint32_t low_ms, uint32_t high_ms) {
  const double began = monotonic_seconds();
  while (monotonic_seconds() - began < 6.0) {
    const uint32_t from = position(p);
    sleep_ms(300);
    const uint32_t moved = position(p) - from;
    if (from > 0 && moved >= low_ms && moved <= high_ms) return;
  }
}

Watch watch(Playing* p, double seconds) {
  Watch w;
  const double began = monotonic_seconds();
  double previous_wall = began;
  uint32_t previous = w.first = position(p);
  while (monotonic_seconds() - began < seconds) {
    sleep_ms(5);
    const uint32_t now = position(p);
    const double wall = monotonic_seconds();
    if (now < previous) ++w.backward;
    w.largest_stray_ms =
        std::max(w.largest_stray_ms, std::fabs((double(now) - previous) - (wall - previous_wall) * 1000));
    previous = now;
    previous_wall = wall;
    ++w.reads;
  }
  w.last = previous;
  w.rate = (double(w.last) - w.first) / ((previous_wall - began) * 1000);
  return w;
}
