// Figures of the audio layer: what it costs to start the music, what a whole decode would cost
// instead, and how the position moves when read the way the show reads it.
// Usage: bench_audio_clock [track.mp3 [seconds]]   (run from the repository root; the show's track
// by default). MARROWICK_AUDIO picks the output as for the show.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/heard_clock.h"
#include "audio/desktop/mp3_decoder.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "data/whathappened.mp3";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;

  // A whole decode, as a start-up that did not stream would have to do.
  double whole_decode_ms = -1, track_seconds = 0;
  {
    const double began = monotonic_seconds();
    std::string error;
    Mp3Decoder* decoder = mp3_decoder_open_as(path, 44100, 2, &error);
    if (!decoder) {
      std::fprintf(stderr, "bench_audio_clock: %s: %s\n", path, error.c_str());
      return 1;
    }
    std::vector<float> block(2 * 4096);
    size_t frames = 0;
    while (size_t got = mp3_decoder_read(decoder, block.data(), 4096)) frames += got;
    mp3_decoder_close(decoder);
    whole_decode_ms = (monotonic_seconds() - began) * 1000;
    track_seconds = frames / 44100.0;
  }

  AudioSystem* system = nullptr;
  AudioSound* sound = nullptr;
  AudioVoiceGroup* group = nullptr;
  AudioVoice* voice = nullptr;
  double t0 = monotonic_seconds();
  audio_system_create(&system);
  audio_system_init(system, 32, AUDIO_INIT_NORMAL, nullptr);
  const double init_ms = (monotonic_seconds() - t0) * 1000;
  t0 = monotonic_seconds();
  audio_system_create_sound(system, path, AUDIO_MODE_DEFAULT, nullptr, &sound);
  const double sound_ms = (monotonic_seconds() - t0) * 1000;
  audio_system_create_voice_group(system, "channel1", &group);
  t0 = monotonic_seconds();
  audio_system_play_sound(system, sound, group, 0, &voice);
  const double play_ms = (monotonic_seconds() - t0) * 1000;
  const double play_time = monotonic_seconds();
  AudioOutputInfo info{};
  audio_system_get_output_info(system, &info);

  // Read as the show does (update, then position), every 0.2 ms.
  std::map<long, long> steps;  // size of a change in ms -> how many
  long reads = 0, backward = 0;
  double largest_gap_ms = 0, last_read = monotonic_seconds();
  double first_heard_ms = -1;  // time since play of the first position above 0
  uint32_t previous = 0;
  double lowest_offset = 1e9, highest_offset = -1e9;  // position - time since play, in ms
  while (monotonic_seconds() < play_time + seconds) {
    uint32_t position = 0;
    audio_system_update(system);
    audio_voice_get_position(voice, &position, AUDIO_TIMEUNIT_MS);
    const double read_time = monotonic_seconds();
    const double since_play_ms = (read_time - play_time) * 1000;
    largest_gap_ms = std::max(largest_gap_ms, (read_time - last_read) * 1000);
    last_read = read_time;
    ++reads;
    if (position < previous) ++backward;
    if (position != previous) ++steps[static_cast<long>(position) - static_cast<long>(previous)];
    if (position > 0 && first_heard_ms < 0) first_heard_ms = since_play_ms;
    // From half a second after the sound was first heard, once the output runs steadily.
    if (first_heard_ms >= 0 && since_play_ms > first_heard_ms + 500) {
      lowest_offset = std::min(lowest_offset, position - since_play_ms);
      highest_offset = std::max(highest_offset, position - since_play_ms);
    }
    previous = position;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  audio_sound_release(sound);
  audio_system_close(system);
  audio_system_release(system);

  std::printf("track: %s, %.3f s\n", path, track_seconds);
  std::printf("whole decode: %.1f ms (not done at start-up: the track streams)\n", whole_decode_ms);
  std::printf("start-up: init %.1f ms, create_sound %.2f ms, play %.3f ms\n", init_ms, sound_ms, play_ms);
  std::printf("output: %s, %d Hz, %d channels, %d frames a block, latency subtracted %.1f ms, clock: %s\n", info.output,
              info.rate, info.channels, info.buffer_frames, info.latency_ms,
              info.follows_output ? "the output's" : "monotonic");
  std::printf("reads: %ld over %.1f s (largest gap between reads %.1f ms), backward steps: %ld\n", reads, seconds,
              largest_gap_ms, backward);
  std::printf("steps (ms: count):");
  for (const auto& [size, count] : steps) std::printf(" %ld: %ld", size, count);
  std::printf("\nfirst position above 0: %.1f ms after play\n", first_heard_ms);
  std::printf("position less time since play, from 0.5 s after that: %.1f to %.1f ms\n", lowest_offset, highest_offset);
  return 0;
}
