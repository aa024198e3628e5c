// The audio layer on the silent clock and under the file output: the position follows real time
// (with a track, past its end, without one), the output carries the track, and the handles behave.
// The outputs that need a sound server are tested against private servers in audio_outputs.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/fade.h"
#include "audio/heard_clock.h"
#include "audio/desktop/mp3_decoder.h"
#include "music_playing.h"
#include "test_mp3.h"

namespace {

// The file output's samples: float stereo at 44.1 kHz, as written.
std::vector<float> output_samples(const std::string& path) {
  std::vector<float> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (!f) return out;
  float sample;
  while (std::fread(&sample, sizeof sample, 1, f) == 1) out.push_back(sample);
  std::fclose(f);
  return out;
}

// MARROWICK_AUDIO names the output: "none" is the silent clock; "file" writes the sound into the
// file that MARROWICK_AUDIO_FILE names, at a device's pace.
struct ChosenOutput {
  explicit ChosenOutput(const char* output, const std::string& file = "") {
    setenv("MARROWICK_AUDIO", output, 1);
    if (!file.empty()) setenv("MARROWICK_AUDIO_FILE", file.c_str(), 1);
  }
  ~ChosenOutput() {
    unsetenv("MARROWICK_AUDIO");
    unsetenv("MARROWICK_AUDIO_FILE");
  }
};

}  // namespace

TEST(Audio, PositionFollowsRealTimeWithOrWithoutMusic) {
  ChosenOutput chosen("none");
  TempDir dir;
  const std::string long_track = dir.file("long.mp3"), short_track = dir.file("short.mp3"),
                    text = dir.file("notes.mp3");
  ASSERT_TRUE(write_test_mp3(long_track, test_tones(44100, 2, 3 * 44100), 44100, 2));
  ASSERT_TRUE(write_test_mp3(short_track, test_tones(44100, 2, 44100 * 3 / 10), 44100, 2));
  std::FILE* f = std::fopen(text.c_str(), "w");
  std::fputs("these are notes about music, not music\n", f);
  std::fclose(f);
  struct Case {
    std::string name, path;
    double seconds;
    AudioResult sound_result;
    std::string message;  // the one line on standard error, or nothing
  };
  const Case cases[] = {
      {"a track longer than the watch", long_track, 2.0, AUDIO_OK, ""},
      {"a 0.3 s track, watched well past its end", short_track, 2.0, AUDIO_OK, ""},
      {"a missing file", dir.file("missing.mp3"), 1.0, AUDIO_ERR_FILE,
       "marrowick: cannot play the music \"" + dir.file("missing.mp3") +
           "\": No such file or directory; going on in silence\n"},
      {"a file that is not MP3", text, 1.0, AUDIO_ERR_FILE,
       "marrowick: cannot play the music \"" + text +
           "\": not an MP3 file: no MPEG audio frames in it; going on in silence\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    Playing p = start_playing(c.path);
    const Watch w = watch(&p, c.seconds, 1);
    stop_playing(&p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(p.sound_result, c.sound_result);
    EXPECT_EQ(w.backward, 0);
    EXPECT_EQ(w.outside_start_bounds, 0) << "of " << w.reads << " reads";
    EXPECT_GE(w.last, c.seconds * 1000 - 50) << "the position must keep going to the end of the watch";
    std::printf("%s: start calls %.2f ms, %d reads, worst distance from the wall clock %.2f ms, last position %u ms\n",
                c.name.c_str(), (p.start_ended - p.start_began) * 1000, w.reads, w.worst_from_start_ms, w.last);
  }
}

TEST(Audio, DefaultOutputFallsBackQuietlyAndKeepsTime) {
  // No output named: a sound server or a device when there is one, else the silent clock. Either
  // way nothing is printed and the position advances. The track is silent, for machines with speakers.
  unsetenv("MARROWICK_AUDIO");
  TempDir dir;
  const std::string track = dir.file("silence.mp3");
  ASSERT_TRUE(write_test_mp3(track, std::vector<float>(2 * 44100, 0.0f), 44100, 2));
  testing::internal::CaptureStderr();
  Playing p = start_playing(track);
  AudioOutputInfo info{};
  audio_system_get_output_info(p.system, &info);
  // A sound server may take a few tenths of a second to start playing; until then nothing is heard
  // and the position rightly stays at 0.
  uint32_t at = 0;
  double elapsed_ms = 0;
  while (at <= 200 && elapsed_ms < 3000) {
    sleep_ms(10);
    at = position(&p);
    elapsed_ms = (monotonic_seconds() - p.start_began) * 1000;
  }
  stop_playing(&p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(at, 200u);
  EXPECT_LE(at, elapsed_ms + 1);
  std::printf(
      "output: %s, %d Hz, %d channels, %d frames a block, %.1f ms latency subtracted, %s; "
      "position %u ms after %.0f ms\n",
      info.output, info.rate, info.channels, info.buffer_frames, info.latency_ms,
      info.follows_output ? "clock follows the output" : "clock follows the monotonic clock", at, elapsed_ms);
}

TEST(Audio, AnOutputThatCannotBeUsedIsOneLineAndTheSilentClock) {
  // A name that is no output of this build (sdl was one until 1.0.1) and a file output that cannot
  // write: one line naming what is wrong, then the show keeps time on the silent clock.
  TempDir dir;
  const std::string track = dir.file("silence.mp3");
  ASSERT_TRUE(write_test_mp3(track, std::vector<float>(2 * 44100, 0.0f), 44100, 2));
  const std::string unwritable = dir.file("no-such-folder/output.raw");
  const std::string not_an_output =
      "not an output (pipewire, pulse, alsa, file or none); going on with a silent clock\n";
  struct Case {
    const char* output;
    std::string file;  // MARROWICK_AUDIO_FILE, or none
    std::string message;
  };
  const Case cases[] = {
      {"sdl", "", "marrowick: MARROWICK_AUDIO=sdl: " + not_an_output},
      {"speakers", "", "marrowick: MARROWICK_AUDIO=speakers: " + not_an_output},
      {"file", "",
       "marrowick: MARROWICK_AUDIO=file: MARROWICK_AUDIO_FILE names no file to write the sound to; going on with a "
       "silent clock\n"},
      {"file", unwritable,
       "marrowick: MARROWICK_AUDIO=file: cannot write \"" + unwritable +
           "\": No such file or directory; going on with a silent clock\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + c.file);
    ChosenOutput chosen(c.output, c.file);
    testing::internal::CaptureStderr();
    Playing p = start_playing(track);
    AudioOutputInfo info{};
    audio_system_get_output_info(p.system, &info);
    const Watch w = watch(&p, 0.5, 1);
    stop_playing(&p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_STREQ(info.output, "none");
    EXPECT_FALSE(info.follows_output);
    EXPECT_EQ(w.outside_start_bounds, 0) << "of " << w.reads << " reads";
    EXPECT_GE(w.last, 450u);
  }
}

TEST(Audio, OutputCarriesTheTrackThenSilence) {
  // The file output writes what the layer hands it to a file: float stereo at 44.1 kHz.
  TempDir dir;
  const std::string output = dir.file("output.raw");
  ChosenOutput chosen("file", output);
  struct Case {
    int rate, channels;
    size_t frames;
  };
  const Case cases[] = {{44100, 2, 13000}, {22050, 1, 6000}, {48000, 2, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    const std::string track = dir.file("track.mp3");
    ASSERT_TRUE(write_test_mp3(track, test_tones(c.rate, c.channels, c.frames), c.rate, c.channels));
    std::string error;
    Mp3Decoder* decoder = mp3_decoder_open(track.c_str(), &error);
    ASSERT_NE(decoder, nullptr) << error;
    std::vector<float> decoded(c.frames * static_cast<size_t>(c.channels));
    ASSERT_EQ(mp3_decoder_read(decoder, decoded.data(), c.frames), c.frames);
    mp3_decoder_close(decoder);

    Playing p = start_playing(track);
    sleep_ms(600);
    stop_playing(&p);
    const std::vector<float> out = output_samples(output);
    size_t first = 0, last = 0;  // frames: the first one with sound, and one past the last
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] != 0.0f) {
        if (last == 0) first = i / 2;
        last = i / 2 + 1;
      }
    }
    ASSERT_GT(last, first) << "no sound in " << out.size() / 2 << " frames of output";
    const double expected_frames = static_cast<double>(c.frames) * 44100 / c.rate;
    EXPECT_NEAR(static_cast<double>(last - first), expected_frames, 64);
    EXPECT_GE(out.size() / 2, last + 4410) << "silence follows the track";
    if (c.rate == 44100 && c.channels == 2) {
      // The same rate and layout: the output is the decoded track, sample for sample.
      for (size_t i = 0; i < decoded.size(); ++i) ASSERT_EQ(out[first * 2 + i], decoded[i]) << "sample " << i;
    }
    if (c.channels == 1) {
      for (size_t i = first; i < last; ++i) ASSERT_EQ(out[i * 2], out[i * 2 + 1]) << "a mono track plays on both sides";
    }
  }
}

TEST(Audio, SeekingPausingAndResumingDoNotStepTheSound) {
  // Rendered through the file output: the output around every jump is as smooth as the track itself.
  TempDir dir;
  const std::string output = dir.file("output.raw");
  ChosenOutput chosen("file", output);
  const std::string track = dir.file("track.mp3");
  ASSERT_TRUE(write_test_mp3(track, test_tones(44100, 2, 3 * 44100), 44100, 2));
  std::string error;
  Mp3Decoder* decoder = mp3_decoder_open(track.c_str(), &error);
  ASSERT_NE(decoder, nullptr) << error;
  std::vector<float> decoded(3 * 44100 * 2);
  decoded.resize(mp3_decoder_read(decoder, decoded.data(), 3 * 44100) * 2);
  mp3_decoder_close(decoder);
  float track_step = 0;
  for (size_t i = 2; i < decoded.size(); ++i) track_step = std::max(track_step, std::fabs(decoded[i] - decoded[i - 2]));

  // Started paused and then resumed, as the preview starts: the first sound fades in as well.
  Playing p = start_playing(track, true);
  audio_voice_set_paused(p.voice, 0);
  sleep_ms(150);
  audio_voice_set_position(p.voice, 2000, AUDIO_TIMEUNIT_MS);
  sleep_ms(120);
  audio_voice_set_position(p.voice, 500, AUDIO_TIMEUNIT_MS);
  sleep_ms(120);
  audio_voice_set_paused(p.voice, 1);
  sleep_ms(100);
  audio_voice_set_paused(p.voice, 0);
  sleep_ms(120);
  stop_playing(&p);

  const std::vector<float> out = output_samples(output);
  ASSERT_GT(out.size(), 2u * 44100 / 2) << "half a second of output at least";
  float out_step = 0;
  size_t worst = 0;
  for (size_t i = 2; i < out.size(); ++i) {
    const float step = std::fabs(out[i] - out[i - 2]);
    if (step > out_step) out_step = step, worst = i / 2;
  }
  std::printf("largest step between samples: %.4f in the output, %.4f in the track itself\n", out_step, track_step);
  EXPECT_LE(out_step, track_step * 1.05f + 0.002f) << "largest step at output frame " << worst;

  // The jumps did happen: the track's sound from just after 2 s is in the output, sample for sample.
  const size_t probe = (2000 * 44100 / 1000 + 2000) * 2;
  bool found = false;
  for (size_t i = 0; !found && i + 64 <= out.size(); i += 2)
    found = std::equal(decoded.begin() + static_cast<long>(probe), decoded.begin() + static_cast<long>(probe) + 64,
                       out.begin() + static_cast<long>(i));
  EXPECT_TRUE(found) << "the sound after the seek to 2 s is not in the output";
}

TEST(Audio, PausingAndMovingThePosition) {
  ChosenOutput chosen("none");
  TempDir dir;
  const std::string track = dir.file("track.mp3");
  ASSERT_TRUE(write_test_mp3(track, test_tones(44100, 2, 3 * 44100), 44100, 2));
  Playing p = start_playing(track);
  sleep_ms(150);
  EXPECT_EQ(audio_voice_set_paused(p.voice, 1), AUDIO_OK);
  const uint32_t paused_at = position(&p);
  EXPECT_GE(paused_at, 149u);
  sleep_ms(150);
  EXPECT_EQ(position(&p), paused_at) << "a paused channel keeps its position";
  EXPECT_EQ(audio_voice_set_paused(p.voice, 1), AUDIO_OK) << "pausing twice changes nothing";
  EXPECT_EQ(position(&p), paused_at);

  double resumed = monotonic_seconds();
  EXPECT_EQ(audio_voice_set_paused(p.voice, 0), AUDIO_OK);
  sleep_ms(100);
  uint32_t now = position(&p);
  EXPECT_GE(now, paused_at + 99);
  EXPECT_LE(now, paused_at + (monotonic_seconds() - resumed) * 1000 + 1);

  // Moving the position: it goes to the new place at once and runs on from there.
  EXPECT_EQ(audio_voice_set_position(p.voice, 2500, AUDIO_TIMEUNIT_MS), AUDIO_OK);
  EXPECT_LE(position(&p) - 2500u, 2u);
  EXPECT_EQ(audio_voice_set_position(p.voice, 400, AUDIO_TIMEUNIT_MS), AUDIO_OK);
  const double moved = monotonic_seconds();
  EXPECT_LE(position(&p) - 400u, 2u) << "backward, when asked";
  sleep_ms(100);
  now = position(&p);
  // The new place is heard once the old sound has faded out, and the position waits for it.
  EXPECT_GE(now, 499u - static_cast<uint32_t>(fade_ms));
  EXPECT_LE(now, 400 + (monotonic_seconds() - moved) * 1000 + 1);

  // Moved while paused: it stays there until played again.
  EXPECT_EQ(audio_voice_set_paused(p.voice, 1), AUDIO_OK);
  EXPECT_EQ(audio_voice_set_position(p.voice, 1000, AUDIO_TIMEUNIT_MS), AUDIO_OK);
  sleep_ms(50);
  EXPECT_EQ(position(&p), 1000u);
  stop_playing(&p);
}

TEST(Audio, VoicesAndHandles) {
  ChosenOutput chosen("none");
  TempDir dir;
  const std::string track = dir.file("track.mp3");
  ASSERT_TRUE(write_test_mp3(track, test_tones(44100, 2, 4410), 44100, 2));
  Playing p = start_playing(track);
  std::vector<AudioVoice*> voices{p.voice};
  for (int i = 1; i < 32; ++i) {
    AudioVoice* voice = nullptr;
    ASSERT_EQ(audio_system_play_sound(p.system, p.sound, p.group, 0, &voice), AUDIO_OK) << "voice " << i;
    voices.push_back(voice);
  }
  std::sort(voices.begin(), voices.end());
  EXPECT_EQ(std::unique(voices.begin(), voices.end()), voices.end()) << "32 distinct voices";
  AudioVoice* extra = p.voice;
  EXPECT_EQ(audio_system_play_sound(p.system, p.sound, p.group, 0, &extra), AUDIO_ERR_VOICE_ALLOC);
  EXPECT_EQ(extra, nullptr);

  // Calls that cannot be served leave the position as it was, as the show relies on.
  struct Case {
    std::string name;
    AudioVoice* voice;
    unsigned unit;
    AudioResult result;
  };
  const Case cases[] = {
      {"no voice", nullptr, AUDIO_TIMEUNIT_MS, AUDIO_ERR_INVALID_HANDLE},
      {"another time unit", p.voice, 2, AUDIO_ERR_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    uint32_t position = 12345;
    EXPECT_EQ(audio_voice_get_position(c.voice, &position, c.unit), c.result) << c.name;
    EXPECT_EQ(position, 12345u) << c.name;
  }

  // Releasing the sound stops its voices; the voices are free for another sound.
  AudioVoice* first = p.voice;
  EXPECT_EQ(audio_sound_release(p.sound), AUDIO_OK);
  uint32_t position = 777;
  EXPECT_EQ(audio_voice_get_position(first, &position, AUDIO_TIMEUNIT_MS), AUDIO_ERR_INVALID_HANDLE);
  EXPECT_EQ(position, 777u);
  AudioSound* again = nullptr;
  ASSERT_EQ(audio_system_create_sound(p.system, track.c_str(), AUDIO_MODE_DEFAULT, nullptr, &again), AUDIO_OK);
  AudioVoice* voice = nullptr;
  EXPECT_EQ(audio_system_play_sound(p.system, again, p.group, 0, &voice), AUDIO_OK);
  EXPECT_NE(voice, nullptr);
  p.sound = again;
  stop_playing(&p);
}
