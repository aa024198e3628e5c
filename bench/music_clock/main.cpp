// Music time as the show reads it off the heard clock: over a stretch of playing (10 s unless told)
// under the file output, writing into /dev/null at a device's pace, the position is read every 16 ms (a 60 Hz
// frame) with the show's two calls, update then position. Printed: the largest and smallest step
// between two successive reads, how many went backward, how far each step strays from the monotonic
// clock's step over the same reads, and the offset between the position and the audio the mixer has
// handed to the device, less the latency the layer subtracts.
//   bench_music_clock [SECONDS]   (run from the repository root)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "audio/audio.h"
#include "audio/music_start.h"
#include "audio/desktop/mixer.h"
#include "../bench_clock.h"

namespace {

void sleep_until_ms(double when) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(when / 1000.0);
  ts.tv_nsec = static_cast<long>((when - ts.tv_sec * 1000.0) * 1e6);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

struct Read {
  double wall_ms;
  uint32_t position_ms;
  double handed_ms;  // audio of this voice handed to the device, less the latency
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  setenv("MARROWICK_AUDIO", "file", 1);
  setenv("MARROWICK_AUDIO_FILE", "/dev/null", 1);

  MusicPlayback music = audio_start_music("data/whathappened.mp3");
  if (music.sound_result != AUDIO_OK) {
    std::fprintf(stderr, "bench_music_clock: run it from the repository root, where data/whathappened.mp3 is\n");
    return 1;
  }
  AudioSystem* const system = music.system;
  AudioVoice* const voice = music.voice;
  AudioOutputInfo info{};
  audio_system_get_output_info(system, &info);

  std::vector<Read> reads;
  const double start = monotonic_ms();
  for (int k = 1; start + k * 16.0 <= start + seconds * 1000.0; ++k) {
    sleep_until_ms(start + k * 16.0);
    Read read{};
    uint32_t position = 0;
    audio_system_update(system);
    audio_voice_get_position(voice, &position, AUDIO_TIMEUNIT_MS);
    read.wall_ms = monotonic_ms();
    read.position_ms = position;
    // What the output has taken for this voice so far, under the lock it takes it under.
    system->lock.lock();
    const double frames = static_cast<double>(system->clock.frames_written) - voice->base_frame;
    system->lock.unlock();
    read.handed_ms = voice->base_ms + frames * 1000.0 / info.rate - info.latency_ms;
    reads.push_back(read);
  }

  long backward = 0;
  double largest = -1e9, smallest = 1e9, largest_stray = 0, stray_sum = 0;
  double largest_wall = 0, smallest_wall = 1e9;
  for (size_t i = 1; i < reads.size(); ++i) {
    const double step = static_cast<double>(reads[i].position_ms) - static_cast<double>(reads[i - 1].position_ms);
    const double wall_step = reads[i].wall_ms - reads[i - 1].wall_ms;
    if (step < 0) ++backward;
    largest_wall = std::max(largest_wall, wall_step);
    smallest_wall = std::min(smallest_wall, wall_step);
    largest = std::max(largest, step);
    smallest = std::min(smallest, step);
    largest_stray = std::max(largest_stray, std::fabs(step - wall_step));
    stray_sum += std::fabs(step - wall_step);
  }
  // The offset once the output runs steadily: from the second second on.
  double lowest_offset = 1e9, highest_offset = -1e9, offset_sum = 0;
  int offsets = 0;
  for (const Read& read : reads) {
    if (read.wall_ms - start < 1000.0) continue;
    const double offset = read.position_ms - read.handed_ms;
    lowest_offset = std::min(lowest_offset, offset);
    highest_offset = std::max(highest_offset, offset);
    offset_sum += offset;
    ++offsets;
  }
  const Read& last = reads.back();
  const double position_rate = (last.position_ms - reads.front().position_ms) / (last.wall_ms - reads.front().wall_ms);

  std::printf(
      "music time, %.1f s under the \"%s\" output (%d Hz, %d frames a block, latency subtracted %.1f ms, "
      "clock: %s)\n",
      seconds, info.output, info.rate, info.buffer_frames, info.latency_ms,
      info.follows_output ? "the output's" : "monotonic");
  std::printf("  reads every 16 ms:          %zu\n", reads.size());
  std::printf("  step between reads:         largest %.0f ms, smallest %.0f ms\n", largest, smallest);
  std::printf("  wall-clock step:            largest %.1f ms, smallest %.1f ms (the sleeps' own spread)\n",
              largest_wall, smallest_wall);
  std::printf("  backward steps:             %ld\n", backward);
  std::printf("  step less wall-clock step:  largest %.3f ms, mean %.3f ms\n", largest_stray,
              stray_sum / (reads.size() - 1));
  std::printf("  position rate:              %.6f ms per wall-clock ms\n", position_rate);
  std::printf("  position less audio handed to the device (less latency), from 1 s on:\n");
  std::printf("                              %.1f to %.1f ms, mean %.1f ms (one block is %.1f ms)\n", lowest_offset,
              highest_offset, offset_sum / offsets, info.buffer_frames * 1000.0 / info.rate);

  audio_stop_music(&music);
  return 0;
}
