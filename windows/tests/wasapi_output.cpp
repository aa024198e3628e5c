// The WASAPI output under Wine, on a private PulseAudio server (windows/tests/wasapi.sh starts it):
// the show's music plays at real speed and the heard clock follows the device; with the server killed
// in the middle, one line and the silent clock from there; with no server at all, one line and the
// silent clock from the start. The wrapper kills the server when the test asks for it through a file
// (MARROWICK_TEST_KILL_REQUEST), since a Windows program cannot signal the server's Linux process.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/heard_clock.h"
#include "music_playing.h"

namespace {

const char* const track = "data/whathappened.mp3";

// Until the music is heard, then until it is heard at a steady pace (see settle): the seconds until
// it was first heard.
double start_and_settle(Playing* p) {
  const double started = wait_past(p, 0);
  settle(p, 290, 310);
  return started;
}

bool file_exists(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

}  // namespace

TEST(WasapiOutput, PlaysTheMusicAtRealSpeed) {
  testing::internal::CaptureStderr();
  Playing p = start_playing(track);
  const double started = start_and_settle(&p);
  const Watch w = watch(&p, 2.0);
  AudioOutputInfo info{};
  audio_system_get_output_info(p.system, &info);
  stop_playing(&p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing printed when all is well";
  EXPECT_EQ(p.init_result, AUDIO_OK);
  EXPECT_EQ(std::string(info.output), "wasapi");
  EXPECT_TRUE(info.follows_output);
  EXPECT_EQ(info.channels, 2);
  EXPECT_LT(started, 2.5) << "the sound starts";
  EXPECT_EQ(w.backward, 0);
  // Never faster than the wall clock; slower only while the device is starved on a busy machine.
  EXPECT_LE(w.rate, 1.02) << "from " << w.first << " to " << w.last << " ms";
  EXPECT_GE(w.rate, 0.85) << "from " << w.first << " to " << w.last << " ms";
  std::printf("wasapi: %d Hz, %d frames a period, started after %.0f ms, %d reads, rate %.4f, latency %.1f ms\n",
              info.rate, info.buffer_frames, started * 1000, w.reads, w.rate, info.latency_ms);
}

// Kills the server: run alone, last.
TEST(WasapiOutput, ServerKilledMidShowLeavesTheSilentClock) {
  const char* request = std::getenv("MARROWICK_TEST_KILL_REQUEST");
  if (!request) GTEST_SKIP() << "run through windows/tests/wasapi.sh";
  testing::internal::CaptureStderr();
  Playing p = start_playing(track);
  start_and_settle(&p);
  AudioOutputInfo info{};
  audio_system_get_output_info(p.system, &info);
  ASSERT_STREQ(info.output, "wasapi");
  if (std::FILE* f = std::fopen(request, "wb")) std::fclose(f);
  const double asked = monotonic_seconds();
  while (file_exists(request) && monotonic_seconds() - asked < 10) sleep_ms(5);
  ASSERT_FALSE(file_exists(request)) << "the wrapper did not kill the server";
  const double killed = monotonic_seconds();
  const uint32_t at_kill = position(&p);
  // Wine notices a dead server late or never; the output gives the device up when it has not asked
  // for sound for 2 s. The position may stand still until then, and goes on with the wall clock after.
  const Watch w = watch(&p, 4.0);
  const double elapsed_ms = (monotonic_seconds() - killed) * 1000;
  audio_system_get_output_info(p.system, &info);
  stop_playing(&p);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_EQ(printed.rfind("marrowick: the sound output (wasapi) went away (", 0), 0u) << printed;
  EXPECT_STREQ(info.output, "none");
  EXPECT_EQ(w.backward, 0);
  EXPECT_GE(w.last, at_kill + elapsed_ms - 2300) << "the clock goes on";
  EXPECT_LE(w.last, at_kill + elapsed_ms + 5) << "and never runs ahead of the wall clock";
  std::printf("killed at %u ms; %.0f ms later the position was %u ms; printed: %s", at_kill, elapsed_ms, w.last,
              printed.c_str());
}

TEST(WasapiOutput, NoDeviceGivesTheSilentClockWithOneLine) {
  if (!std::getenv("MARROWICK_TEST_NO_SERVER")) GTEST_SKIP() << "run through windows/tests/wasapi.sh none";
  testing::internal::CaptureStderr();
  Playing p = start_playing(track);
  start_and_settle(&p);
  const Watch w = watch(&p, 2.0);
  AudioOutputInfo info{};
  audio_system_get_output_info(p.system, &info);
  stop_playing(&p);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.init_result, AUDIO_ERR_OUTPUT);
  EXPECT_STREQ(info.output, "none");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("; the show goes on without sound\n"), std::string::npos) << printed;
  EXPECT_EQ(w.backward, 0);
  EXPECT_LE(w.rate, 1.02);
  EXPECT_GE(w.rate, 0.85);
  std::printf("no server: %s", printed.c_str());
}
