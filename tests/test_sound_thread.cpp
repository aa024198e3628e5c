// The sound thread's plumbing: the lock-free ring between two threads, a track whose decoding
// stalls (the sound thread plays silence meanwhile, never old sound, and goes on when the track
// does), and a sound server that takes the connection and never answers (start-up still ends).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio.h"
#include "audio/fade.h"
#include "audio/heard_clock.h"
#include "audio/desktop/mp3_decoder.h"
#include "audio/desktop/spsc_ring.h"
#include "music_playing.h"
#include "test_mp3.h"

namespace {

std::vector<float> read_floats(const std::string& path) {
  std::vector<float> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  float sample;
  while (std::fread(&sample, sizeof sample, 1, f) == 1) out.push_back(sample);
  std::fclose(f);
  return out;
}

std::vector<char> read_bytes(const std::string& path) {
  std::vector<char> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A three-second track of tones that reaches the sound system through a named pipe, which a writer
// of the test's fills from `bytes`, with the file output recording what the sound thread makes into
// `output`. The environment it sets is put back when it goes.
struct PipedTrack {
  static constexpr int rate = 44100;
  TempDir dir;
  const std::string whole = dir.file("whole.mp3"), pipe_path = dir.file("track.mp3"), output = dir.file("output.raw");
  std::vector<char> bytes;
  ~PipedTrack() {
    unsetenv("MARROWICK_AUDIO");
    unsetenv("MARROWICK_AUDIO_FILE");
  }
};

void make_piped_track(PipedTrack* track) {
  ASSERT_TRUE(write_test_mp3(track->whole, test_tones(PipedTrack::rate, 2, 3 * PipedTrack::rate), PipedTrack::rate, 2));
  track->bytes = read_bytes(track->whole);
  ASSERT_GT(track->bytes.size(), 20000u);
  ASSERT_EQ(mkfifo(track->pipe_path.c_str(), 0600), 0);
  setenv("MARROWICK_AUDIO", "file", 1);
  setenv("MARROWICK_AUDIO_FILE", track->output.c_str(), 1);
}

}  // namespace

TEST(SpscRing, KeepsOrderAcrossTwoThreadsThroughManyWrapArounds) {
  // A ring of 16 slots carries 200000 numbers: it wraps 12500 times, and each side often finds it
  // full or empty. Both ways of use: the slot-by-slot one (back/push, front/pop), and the copying one.
  struct Case {
    const char* name;
    bool in_place;
  };
  for (const Case c : {Case{"in place", true}, Case{"copying", false}}) {
    SCOPED_TRACE(c.name);
    SpscRing<uint64_t> ring(13);
    ASSERT_EQ(ring.capacity(), 16u) << "rounded up to a power of two";
    constexpr uint64_t count = 200000;
    std::atomic<uint64_t> full_turns{0};
    std::thread producer([&] {
      for (uint64_t i = 0; i < count; ++i) {
        for (;;) {
          if (c.in_place) {
            if (uint64_t* slot = ring.back()) {
              *slot = i;
              ring.push();
              break;
            }
          } else if (ring.push(i)) {
            break;
          }
          ++full_turns;
          std::this_thread::yield();
        }
      }
    });
    uint64_t expected = 0, out_of_order = 0, empty_turns = 0;
    while (expected < count) {
      uint64_t value = 0;
      bool got = false;
      if (c.in_place) {
        if (uint64_t* slot = ring.front()) {
          value = *slot;
          ring.pop();
          got = true;
        }
      } else {
        got = ring.pop(&value);
      }
      if (!got) {
        ++empty_turns;
        std::this_thread::yield();
        continue;
      }
      if (value != expected) ++out_of_order;
      expected = value + 1;
    }
    producer.join();
    EXPECT_EQ(out_of_order, 0u);
    EXPECT_EQ(expected, count);
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.front(), nullptr) << "empty at the end";
    std::printf("%s: %llu times full, %llu times empty\n", c.name, static_cast<unsigned long long>(full_turns.load()),
                static_cast<unsigned long long>(empty_turns));
  }
}

TEST(SpscRing, RefusesWhenFullAndGivesNothingWhenEmpty) {
  SpscRing<int> ring(4);
  int value = -1;
  EXPECT_FALSE(ring.pop(&value));
  EXPECT_EQ(value, -1);
  for (int round = 0; round < 3; ++round) {  // around the ring and past its end
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.push(round * 10 + i));
    EXPECT_FALSE(ring.push(99)) << "full";
    EXPECT_EQ(ring.back(), nullptr);
    EXPECT_EQ(ring.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(ring.pop(&value));
      EXPECT_EQ(value, round * 10 + i);
    }
    EXPECT_FALSE(ring.pop(&value)) << "empty";
  }
}

TEST(SoundThread, StalledTrackGivesSilenceNotOldSoundThenGoesOn) {
  // The track comes through a named pipe: its first part, then nothing for 1.5 s (the feeder waits
  // in read(), as on a stalled disk), then the rest. The file output records what the sound
  // thread makes: the first part, then silence (never a repeat of what was played), then the rest
  // from where it stopped, brought in by the fade.
  PipedTrack track;
  ASSERT_NO_FATAL_FAILURE(make_piped_track(&track));
  const std::string &whole = track.whole, &pipe_path = track.pipe_path, &output = track.output;
  const std::vector<char>& bytes = track.bytes;
  constexpr int rate = PipedTrack::rate;
  std::string error;
  Mp3Decoder* decoder = mp3_decoder_open(whole.c_str(), &error);
  ASSERT_NE(decoder, nullptr) << error;
  std::vector<float> decoded(3 * rate * 2);
  decoded.resize(mp3_decoder_read(decoder, decoded.data(), 3 * rate) * 2);
  mp3_decoder_close(decoder);
  const size_t first_part = bytes.size() / 6;  // about half a second of sound
  std::promise<void> go_on;
  std::thread writer([&, resume = go_on.get_future()]() mutable {
    const int fd = open(pipe_path.c_str(), O_WRONLY);
    if (fd < 0) return;
    write_all(fd, bytes.data(), first_part);
    resume.wait();
    write_all(fd, bytes.data() + first_part, bytes.size() - first_part);
    close(fd);
  });
  AudioSystem* system = nullptr;
  AudioSound* sound = nullptr;
  AudioVoiceGroup* group = nullptr;
  AudioVoice* voice = nullptr;
  audio_system_create(&system);
  audio_system_init(system, 32, AUDIO_INIT_NORMAL, nullptr);
  EXPECT_EQ(audio_system_create_sound(system, pipe_path.c_str(), AUDIO_MODE_DEFAULT, nullptr, &sound), AUDIO_OK);
  audio_system_create_voice_group(system, "channel1", &group);
  audio_system_play_sound(system, sound, group, 0, &voice);
  sleep_ms(2000);
  go_on.set_value();
  sleep_ms(1500);
  audio_sound_release(sound);
  audio_system_close(system);
  audio_system_release(system);
  writer.join();

  const std::vector<float> out = read_floats(output);
  const size_t frames = out.size() / 2;
  ASSERT_GT(frames, static_cast<size_t>(3 * rate)) << "the output ran all the while";
  const auto silent = [&](size_t frame) { return out[frame * 2] == 0.0f && out[frame * 2 + 1] == 0.0f; };
  size_t first = 0;
  while (first < frames && silent(first)) ++first;
  // The first part: the track from its start, sample for sample, up to where the pipe ran dry.
  size_t played = 0;
  while (first + played < frames && played * 2 < decoded.size() && !silent(first + played) &&
         out[(first + played) * 2] == decoded[played * 2] && out[(first + played) * 2 + 1] == decoded[played * 2 + 1])
    ++played;
  EXPECT_GT(played, static_cast<size_t>(rate / 4)) << "the first part was played";
  EXPECT_LT(played, static_cast<size_t>(rate)) << "and no more than the pipe held";
  // Then silence while the track stalls: nothing of the old sound again.
  size_t quiet = 0;
  while (first + played + quiet < frames && silent(first + played + quiet)) ++quiet;
  EXPECT_GT(quiet, static_cast<size_t>(rate)) << "silence for most of the 1.5 s stall";
  // Then the track goes on from where it stopped, once the fade-in is done.
  const size_t resumed = first + played + quiet - 1;  // the fade-in's first frame has no gain
  const size_t ramp = static_cast<size_t>(fade_make(rate, true).ramp_frames);
  ASSERT_LT(resumed + ramp + rate / 2, frames) << "sound after the stall";
  size_t same = 0;
  for (size_t i = ramp; i < ramp + rate / 2; ++i) {
    const size_t at = played + i;
    if (at * 2 + 1 < decoded.size() && out[(resumed + i) * 2] == decoded[at * 2] &&
        out[(resumed + i) * 2 + 1] == decoded[at * 2 + 1])
      ++same;
  }
  EXPECT_EQ(same, static_cast<size_t>(rate / 2)) << "the track goes on from frame " << played;

  std::printf("played %zu frames, then %zu frames of silence, then the rest from frame %zu\n", played, quiet, played);
}

TEST(SoundThread, SeekPauseAndPlayDoNotWaitForAStalledRead) {
  // The feeder is held in read() on a named pipe that has run dry. A seek, a pause, a resume and
  // a second sound played meanwhile must all return while the pipe is still dry: the pipe's writer
  // goes on only when they have returned (or, were one of them stuck behind the read, after 20 s,
  // which the test then reports).
  PipedTrack track;
  ASSERT_NO_FATAL_FAILURE(make_piped_track(&track));
  const std::string &whole = track.whole, &pipe_path = track.pipe_path;
  const std::vector<char>& bytes = track.bytes;
  std::promise<void> calls_done;
  std::atomic<bool> writer_went_on{false};
  std::thread writer([&, done = calls_done.get_future()]() mutable {
    const int fd = open(pipe_path.c_str(), O_WRONLY);
    if (fd < 0) return;
    write_all(fd, bytes.data(), bytes.size() / 6);
    done.wait_for(std::chrono::seconds(20));
    writer_went_on = true;
    write_all(fd, bytes.data() + bytes.size() / 6, bytes.size() - bytes.size() / 6);
    close(fd);
  });
  AudioSystem* system = nullptr;
  AudioSound* sound = nullptr;
  AudioSound* other = nullptr;
  AudioVoiceGroup* group = nullptr;
  AudioVoice* voice = nullptr;
  AudioVoice* second = nullptr;
  audio_system_create(&system);
  audio_system_init(system, 32, AUDIO_INIT_NORMAL, nullptr);
  ASSERT_EQ(audio_system_create_sound(system, pipe_path.c_str(), AUDIO_MODE_DEFAULT, nullptr, &sound), AUDIO_OK);
  ASSERT_EQ(audio_system_create_sound(system, whole.c_str(), AUDIO_MODE_DEFAULT, nullptr, &other), AUDIO_OK);
  audio_system_create_voice_group(system, "channel1", &group);
  audio_system_play_sound(system, sound, group, 0, &voice);
  sleep_ms(1000);  // the half second in the pipe is decoded; the feeder waits in read()

  struct Call {
    const char* what;
    AudioResult result;
    bool before_the_pipe_went_on;
  };
  std::vector<Call> calls;
  const auto note = [&](const char* what, AudioResult result) {
    calls.push_back({what, result, !writer_went_on.load()});
  };
  note("seek", audio_voice_set_position(voice, 2000, AUDIO_TIMEUNIT_MS));
  note("pause", audio_voice_set_paused(voice, 1));
  note("resume", audio_voice_set_paused(voice, 0));
  note("play another", audio_system_play_sound(system, other, group, 0, &second));
  note("update", audio_system_update(system));
  calls_done.set_value();
  for (const Call& call : calls) {
    EXPECT_EQ(call.result, AUDIO_OK) << call.what;
    EXPECT_TRUE(call.before_the_pipe_went_on) << call.what << " waited for the stalled read";
  }
  sleep_ms(300);
  audio_sound_release(sound);
  audio_sound_release(other);
  audio_system_close(system);
  audio_system_release(system);
  writer.join();
}

namespace {

// A sound server that takes every connection and never says a word: a listening Unix socket at
// path, and a thread that accepts and keeps what it accepted until the server goes.
struct SilentServer {
  std::vector<int> listeners;
  std::vector<int> accepted;  // by the server's thread
  std::atomic<int> connections{0};
  std::atomic<bool> stopping{false};
  std::thread thread;

  bool listen_at(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0)
      return false;
    listeners.push_back(fd);
    return true;
  }
  void start() {
    thread = std::thread([this] {
      while (!stopping) {
        std::vector<pollfd> fds;
        for (int fd : listeners) fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 50) <= 0) continue;
        for (const pollfd& p : fds)
          if (p.revents & POLLIN) {
            const int client = accept(p.fd, nullptr, nullptr);
            if (client >= 0) {
              accepted.push_back(client);
              ++connections;
            }
          }
      }
    });
  }
  ~SilentServer() {
    stopping = true;
    if (thread.joinable()) thread.join();
    for (int fd : listeners) close(fd);
    for (int fd : accepted) close(fd);
  }
};

}  // namespace

TEST(SoundThread, ServerThatNeverAnswersDoesNotHangStartUp) {
  // PipeWire's and PulseAudio's sockets both answer nothing (ALSA's default device goes to the
  // same PulseAudio socket through its plugin): each output gives up after its time limit, and the
  // show goes on with the silent clock and one line.
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("pulse").c_str(), 0700), 0);
  SilentServer server;
  ASSERT_TRUE(server.listen_at(dir.file("pipewire-0")));
  ASSERT_TRUE(server.listen_at(dir.file("pulse/native")));
  server.start();
  const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = saved_runtime ? saved_runtime : "";
  setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
  setenv("PULSE_SERVER", ("unix:" + dir.file("pulse/native")).c_str(), 1);
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("MARROWICK_AUDIO");

  testing::internal::CaptureStderr();
  AudioSystem* system = nullptr;
  audio_system_create(&system);
  const double began = monotonic_seconds();
  auto init =
      std::async(std::launch::async, [system] { return audio_system_init(system, 32, AUDIO_INIT_NORMAL, nullptr); });
  if (init.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // Nothing sensible is left to do with a start-up that hangs: say so and end.
    std::fprintf(stderr, "start-up still waits for the silent server after 30 s\n");
    std::_Exit(1);
  }
  const double took = monotonic_seconds() - began;
  const AudioResult result = init.get();
  AudioOutputInfo info{};
  audio_system_get_output_info(system, &info);
  const std::string printed = testing::internal::GetCapturedStderr();

  // The silent clock keeps time.
  AudioSound* sound = nullptr;
  AudioVoiceGroup* group = nullptr;
  AudioVoice* voice = nullptr;
  audio_system_create_sound(system, dir.file("missing.mp3").c_str(), AUDIO_MODE_DEFAULT, nullptr, &sound);
  audio_system_create_voice_group(system, "channel1", &group);
  audio_system_play_sound(system, sound, group, 0, &voice);
  sleep_ms(300);
  uint32_t position = 0;
  audio_system_update(system);
  audio_voice_get_position(voice, &position, AUDIO_TIMEUNIT_MS);
  audio_sound_release(sound);
  audio_system_release(system);
  if (saved_runtime)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  unsetenv("PULSE_SERVER");

  EXPECT_EQ(result, AUDIO_ERR_OUTPUT);
  EXPECT_STREQ(info.output, "none");
  EXPECT_FALSE(info.follows_output);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_EQ(printed.rfind("marrowick: no sound output answered in time (", 0), 0u) << printed;
  EXPECT_GE(position, 250u);
  EXPECT_GT(server.connections.load(), 0) << "the outputs did reach the silent server";
  std::printf("start-up gave up after %.1f s; printed: %s", took, printed.c_str());
}
