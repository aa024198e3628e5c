#include "music_playing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/heard_clock.h"

Playing start_playing(const std::string& path, bool paused) {
  Playing p;
  p.start_began = monotonic_seconds();
  static_cast<MusicPlayback&>(p) = audio_start_music(path.c_str(), paused);
  p.start_ended = monotonic_seconds();
  return p;
}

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

Watch watch(Playing* p, double seconds, int every_ms) {
  Watch w;
  // One read, held against the wall clock since the start; the wall clock's time after it.
  const auto read = [&](uint32_t* value) {
    const double before = monotonic_seconds();
    *value = position(p);
    const double after = monotonic_seconds();
    const double low = (before - p->start_ended) * 1000 - 1, high = (after - p->start_began) * 1000 + 1;
    if (*value < low || *value > high) ++w.outside_start_bounds;
    const double middle = ((before + after) - (p->start_began + p->start_ended)) * 500;
    w.worst_from_start_ms = std::max(w.worst_from_start_ms, std::fabs(*value - middle));
    ++w.reads;
    return after;
  };
  const double began = read(&w.first);
  double previous_wall = began;
  uint32_t previous = w.first;
  while (monotonic_seconds() - began < seconds) {
    sleep_ms(every_ms);
    uint32_t now = 0;
    const double wall = read(&now);
    if (now < previous) ++w.backward;
    w.largest_stray_ms =
        std::max(w.largest_stray_ms, std::fabs((double(now) - previous) - (wall - previous_wall) * 1000));
    previous = now;
    previous_wall = wall;
  }
  w.last = previous;
  w.rate = (double(w.last) - w.first) / ((previous_wall - began) * 1000);
  return w;
}
