#include "player.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/music_start.h"
#include "../bench_clock.h"

namespace {

void write_clock_lines() {
  for (int i = 0; i < player_clock_lines; ++i) {
    std::printf("clock %.4f\n", monotonic_ms());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

int play_click_track(const char* track_path, double seconds, const char* reads_path) {
  write_clock_lines();
  MusicPlayback music = audio_start_music(track_path);
  AudioSystem* const system = music.system;
  AudioVoice* const voice = music.voice;
  std::vector<Read> reads;
  reads.reserve(static_cast<size_t>(seconds * 1200));
  // With BENCH_HEARD_LATENCY_KEYS set, the keys of the show too: a pause at 4 s of the run, a resume
  // at 4.5 s and a seek to 2 s of track at 7 s (the clicks must then be heard where the clock says).
  const bool keys = std::getenv("BENCH_HEARD_LATENCY_KEYS") != nullptr;
  int keys_done = 0;
  const double start = monotonic_ms();
  while (monotonic_ms() - start < seconds * 1000) {
    uint32_t position = 0;
    const double run_ms = monotonic_ms() - start;
    if (keys && keys_done == 0 && run_ms > 4000) keys_done += audio_voice_set_paused(voice, 1) == AUDIO_OK;
    if (keys && keys_done == 1 && run_ms > 4500) keys_done += audio_voice_set_paused(voice, 0) == AUDIO_OK;
    if (keys && keys_done == 2 && run_ms > 7000)
      keys_done += audio_voice_set_position(voice, 2000, AUDIO_TIMEUNIT_MS) == AUDIO_OK;
    audio_system_update(system);
    audio_voice_get_position(voice, &position, AUDIO_TIMEUNIT_MS);
    reads.push_back({monotonic_ms(), static_cast<double>(position)});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  AudioOutputInfo info{};
  audio_system_get_output_info(system, &info);
  audio_stop_music(&music);
  write_clock_lines();
  std::FILE* f = std::fopen(reads_path, "wb");
  if (!f) return 1;
  std::fwrite(reads.data(), sizeof(Read), reads.size(), f);
  std::fclose(f);
  std::fprintf(stderr, "  (player: output %s)\n", info.output);
  return 0;
}
