// The audio layer's outputs against real sound servers, started privately for these tests by
// tests/with_sound_server.sh (see tests/CMakeLists.txt). MARROWICK_AUDIO names the output under
// test; MARROWICK_TEST_SERVER_PIDS are the server's process ids, for the test that kills it.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/heard_clock.h"
#include "music_playing.h"
#include "test_mp3.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool built_with_thread_sanitizer = true;
#else
constexpr bool built_with_thread_sanitizer = false;
#endif

std::string expected_output() {
  const char* name = std::getenv("MARROWICK_AUDIO");
  return name ? name : "";
}

class AudioServer : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("MARROWICK_TEST_SERVER_PIDS")) GTEST_SKIP() << "run through tests/with_sound_server.sh";
    track = dir.file("track.mp3");
    ASSERT_TRUE(write_test_mp3(track, test_tones(48000, 2, 4 * 48000), 48000, 2));
  }
  TempDir dir;
  std::string track;
};

}  // namespace

TEST_F(AudioServer, PositionAdvancesAtRealSpeed) {
  testing::internal::CaptureStderr();
  Playing p = start_playing(track);
  AudioOutputInfo info{};
  audio_system_get_output_info(p.system, &info);
  const double started = wait_past(&p, 0);
  settle(&p);
  const Watch w = watch(&p, 2.0);
  audio_system_get_output_info(p.system, &info);
  stop_playing(&p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing printed when all is well";
  EXPECT_EQ(p.init_result, AUDIO_OK);
  EXPECT_EQ(std::string(info.output), expected_output());
  EXPECT_TRUE(info.follows_output);
  EXPECT_LT(started, 2.5) << "the sound starts";
  EXPECT_EQ(w.backward, 0);
  // Never faster than the wall clock; slower only while the output is starved (on a busy machine the
  // server then plays silence, and the clock rightly waits).
  EXPECT_LE(w.rate, 1.02) << "from " << w.first << " to " << w.last << " ms";
  EXPECT_GE(w.rate, 0.85) << "from " << w.first << " to " << w.last << " ms";
  std::printf(
      "%s: started after %.0f ms, %d reads, rate %.4f, largest stray of a step %.2f ms, "
      "latency %.1f ms\n",
      info.output, started * 1000, w.reads, w.rate, w.largest_stray_ms, info.latency_ms);
}

TEST_F(AudioServer, PositionNeverHoldsBetweenTheServersReplies) {
  // Nothing else plays on the private server, so its sink runs at the latency that the output's own
  // stream asks for, and the server may ask for sound and send its timing only once a render (on
  // PulseAudio that was every 107 ms). The position must still move on in 1 ms steps: read about
  // every 0.2 ms for 3 s, it never stands still for more than a few milliseconds. Stretches where
  // this test itself was held off the processor (a gap between two reads) are not counted.
  Playing p = start_playing(track);
  settle(&p);
  const double began = monotonic_seconds();
  double last_read = began, changed_at = began, longest = 0, largest_jump = 0;
  bool dense = true;
  uint32_t previous = position(&p);
  int holds_over_5ms = 0;
  while (monotonic_seconds() - began < 3.0) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    const uint32_t now = position(&p);
    const double wall = monotonic_seconds();
    if (wall - last_read > 0.002) dense = false;
    last_read = wall;
    if (now == previous) continue;
    const double held = wall - changed_at;
    if (dense) {
      longest = std::max(longest, held);
      if (held > 0.005) ++holds_over_5ms;
      largest_jump = std::max(largest_jump, static_cast<double>(now - previous));
    }
    previous = now;
    changed_at = wall;
    dense = true;
  }
  AudioOutputInfo info{};
  audio_system_get_output_info(p.system, &info);
  stop_playing(&p);
  std::printf("%s: longest hold %.1f ms, %d holds over 5 ms, largest step %.0f ms, latency %.1f ms\n", info.output,
              longest * 1000, holds_over_5ms, largest_jump, info.latency_ms);
  // ThreadSanitizer's run is for the threads' races, which the reads above exercise; the slowness it
  // brings to every thread bends the times measured here.
  if (built_with_thread_sanitizer) return;
  EXPECT_LT(longest, 0.005) << "the position stood still for " << longest * 1000 << " ms";
  // A second of sound in the server instead of a quarter.
  if (std::getenv("MARROWICK_TEST_DEEP_BUFFER")) {
    EXPECT_GT(info.latency_ms, 500) << "the deep buffer";
  }
  EXPECT_LE(largest_jump, 5) << "and then jumped";
}

TEST_F(AudioServer, StalledServerStopsTheClock) {
  // The server held off the processor for a second (SIGSTOP, then SIGCONT): nothing is played
  // meanwhile, and the position stops within the output's horizon of its last news rather than
  // running on with the wall clock.
  Playing p = start_playing(track);
  settle(&p);
  std::vector<int> pids;
  std::istringstream listed(std::getenv("MARROWICK_TEST_SERVER_PIDS"));
  for (int pid; listed >> pid;) pids.push_back(pid);
  for (int pid : pids) kill(pid, SIGSTOP);
  const uint32_t at_stop = position(&p);
  sleep_ms(1000);
  const uint32_t after = position(&p);
  for (int pid : pids) kill(pid, SIGCONT);
  const double resumed = wait_past(&p, after + 100);
  stop_playing(&p);
  std::printf("stalled at %u ms; a second later %u ms; plays on %.0f ms after the server does\n", at_stop, after,
              resumed * 1000);
  EXPECT_LE(after, at_stop + 150) << "the position ran on while nothing was played";
  EXPECT_LT(resumed, 2.0) << "and goes on once the server does";
}

TEST_F(AudioServer, PauseAndSeek) {
  Playing p = start_playing(track);
  settle(&p);
  ASSERT_EQ(audio_voice_set_paused(p.voice, 1), AUDIO_OK);
  const uint32_t paused_at = position(&p);
  sleep_ms(200);
  EXPECT_EQ(position(&p), paused_at) << "a paused voice keeps its position";

  ASSERT_EQ(audio_voice_set_paused(p.voice, 0), AUDIO_OK);
  const double resumed = monotonic_seconds();
  // Within the output's latency and, for ALSA through the pulse plugin, the plugin's own buffering.
  EXPECT_LT(wait_past(&p, paused_at + 100), 0.6) << "plays on from where it paused";
  EXPECT_LE(position(&p), paused_at + (monotonic_seconds() - resumed) * 1000 + 1);

  // Moved: it holds at the new place until the sound from there is heard, then runs on.
  struct Case {
    uint32_t to;
  };
  for (const Case c : {Case{2500}, Case{400}}) {
    ASSERT_EQ(audio_voice_set_position(p.voice, c.to, AUDIO_TIMEUNIT_MS), AUDIO_OK);
    const double moved = monotonic_seconds();
    EXPECT_EQ(position(&p), c.to) << "at once at " << c.to;
    EXPECT_LT(wait_past(&p, c.to + 100), 0.6) << "runs on from " << c.to;
    EXPECT_LE(position(&p), c.to + (monotonic_seconds() - moved) * 1000 + 1);
  }
  stop_playing(&p);
}

TEST_F(AudioServer, MissingFileGivesTheSilentClock) {
  const std::string missing = dir.file("missing.mp3");
  testing::internal::CaptureStderr();
  Playing p = start_playing(missing);
  settle(&p);
  const Watch w = watch(&p, 2.0);
  stop_playing(&p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "marrowick: cannot play the music \"" + missing + "\": No such file or directory; going on in silence\n");
  EXPECT_EQ(p.sound_result, AUDIO_ERR_FILE);
  EXPECT_EQ(w.backward, 0);
  EXPECT_LE(w.rate, 1.02);
  EXPECT_GE(w.rate, 0.85);
}

TEST_F(AudioServer, PositionRunsOnPastTheEndOfTheTrack) {
  const std::string short_track = dir.file("short.mp3");
  ASSERT_TRUE(write_test_mp3(short_track, test_tones(48000, 2, 48000 * 3 / 10), 48000, 2));
  Playing p = start_playing(short_track);
  settle(&p);
  const Watch w = watch(&p, 2.0);
  stop_playing(&p);
  EXPECT_EQ(w.backward, 0);
  EXPECT_GT(w.last, 1000u) << "well past the 300 ms of the track";
  EXPECT_GE(w.last, w.first + 1700) << "and still running";
  EXPECT_LE(w.rate, 1.02);
  EXPECT_GE(w.rate, 0.85);
}

// Kills the server: run alone, last, on a server of its own.
TEST_F(AudioServer, ServerKilledMidShowLeavesTheSilentClock) {
  testing::internal::CaptureStderr();
  Playing p = start_playing(track);
  settle(&p);
  std::istringstream pids(std::getenv("MARROWICK_TEST_SERVER_PIDS"));
  for (int pid; pids >> pid;) kill(pid, SIGKILL);
  const double killed = monotonic_seconds();
  const uint32_t at_kill = position(&p);
  // Reads as the show does for a second: the position never goes back, stops at most where the sound
  // stopped, and goes on with the wall clock from there.
  const Watch w = watch(&p, 2.0);
  const double elapsed_ms = (monotonic_seconds() - killed) * 1000;
  stop_playing(&p);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_EQ(printed.rfind("marrowick: the sound output (" + expected_output() + ") went away (", 0), 0u) << printed;
  EXPECT_EQ(w.backward, 0);
  EXPECT_GE(w.last, at_kill + elapsed_ms - 150) << "the clock goes on";
  EXPECT_LE(w.last, at_kill + elapsed_ms + 5) << "and never runs ahead of the wall clock";
  std::printf("killed at %u ms; %.0f ms later the position was %u ms; printed: %s", at_kill, elapsed_ms, w.last,
              printed.c_str());
}
