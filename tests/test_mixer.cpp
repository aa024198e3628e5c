// The mixer on its own, driven block by block on the test's thread as an output's sound thread
// would drive it: commands (play, seek, pause, resume) and packets from a stand-in feeder arrive in
// every order, and each block must come back, carry out what was asked, and sound as it should.
// A block that does not come back within a time limit fails the test rather than hanging it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/desktop/mixer.h"
#include "audio/desktop/output.h"

namespace {

constexpr int rate = 48000;
constexpr int block = 480;  // 10 ms, twice a fade's length

bool no_open(AudioSystem*, std::string*) { return true; }
void no_close(AudioSystem*) {}
// Stands for an output whose thread is this test: commands reach the mixer.
const AudioOutput output_by_hand{"by hand", no_open, no_close};

// A frame that the stand-in feeder decoded: left 1, right a code of the generation it was decoded for
// and its frame from the generation's start. A fade scales both alike, so the code survives it.
struct Frame {
  bool silent = true;
  float gain = 0;
  uint64_t generation = 0;
  long offset = 0;
};
constexpr long per_generation = 100000;

struct Mixer {
  AudioSystem system;
  AudioVoice* voice = nullptr;
  uint64_t latest = 0;       // the main thread's latest play, seek or resume
  long feeder_frame = 0;     // where the stand-in feeder decodes next, from the generation's start
  bool feeding = false;      // the feeder has caught up: packets of the latest generation come
  std::vector<float> heard;  // every block pulled, in order

  Mixer() {
    system.rate = rate;
    system.channels = 2;
    system.output = &output_by_hand;
    system.sound_thread = true;
    system.voices.push_back(std::make_unique<AudioVoice>());
    voice = system.voices.back().get();
    voice->system = &system;
    voice->feed = std::make_unique<VoiceFeed>();
  }
  void command(SoundCommand::Kind kind) {
    SoundCommand c;
    c.kind = kind;
    c.slot = 0;
    c.fed = true;
    if (kind != SoundCommand::PAUSE) {
      c.generation = ++latest;
      feeder_frame = 0;
    }
    ASSERT_TRUE(system.commands.push(c));
  }
  // What the feeder would have decoded by now: a few packets of the latest generation.
  void feed() {
    if (!feeding) return;
    for (int i = 0; i < 4; ++i) {
      SoundPacket* packet = voice->feed->ring.back();
      if (!packet) return;
      packet->generation = latest;
      packet->frames = packet_frames;
      packet->end = false;
      for (int f = 0; f < packet_frames; ++f) {
        packet->samples[f * 2] = 1.0f;
        packet->samples[f * 2 + 1] =
            static_cast<float>(static_cast<long>(latest) * per_generation + feeder_frame + f) / 65536.0f;
      }
      feeder_frame += packet_frames;
      voice->feed->ring.push();
    }
  }
  // A play whose first block is heard.
  void play_and_hear() {
    command(SoundCommand::PLAY);
    feeding = true;
    pull();
  }
  void starve() {
    feeding = false;
    while (voice->feed->ring.front()) voice->feed->ring.pop();
    voice->sound_side.packet_offset = 0;
  }
  // One block, on a thread of its own so that a mixer that never returns fails the test.
  void pull(int frames = block) {
    feed();
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    auto done = std::async(std::launch::async, [&] { output_pull(&system, out.data(), frames, {}); });
    if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the mixer did not come back from a block within 5 s";
      std::fflush(stdout);
      std::_Exit(1);  // the mixer's thread cannot be stopped: nothing sensible is left to do
    }
    heard.insert(heard.end(), out.begin(), out.end());
  }
  size_t frames_heard() const { return heard.size() / 2; }
  Frame at(size_t f) const {
    Frame frame;
    const float left = heard[f * 2], right = heard[f * 2 + 1];
    if (left == 0.0f) return frame;
    frame.silent = false;
    frame.gain = left;
    const long code = std::lround(static_cast<double>(right) / left * 65536.0);
    frame.generation = static_cast<uint64_t>(code / per_generation);
    frame.offset = code % per_generation;
    return frame;
  }
  // Where the latest generation's sound starts: its first audible frame less that frame's offset
  // (a fade-in's first frame has no gain), or frames_heard() when there is none, or when more than
  // that one frame is missing from its start.
  size_t latest_start() const {
    for (size_t f = 0; f < frames_heard(); ++f) {
      const Frame frame = at(f);
      if (frame.silent || frame.generation != latest) continue;
      if (frame.offset > 1 || static_cast<size_t>(frame.offset) > f) return frames_heard();
      return f - static_cast<size_t>(frame.offset);
    }
    return frames_heard();
  }
};

enum Step { SEEK, PAUSE, RESUME, FIRST_PACKET };
const char* step_name(Step step) {
  switch (step) {
    case SEEK: return "seek";
    case PAUSE: return "pause";
    case RESUME: return "resume";
    case FIRST_PACKET: return "first packet";
  }
  return "?";
}

std::string order_name(const std::vector<Step>& order) {
  std::string name;
  for (Step step : order) name += (name.empty() ? "" : ", ") + std::string(step_name(step));
  return name;
}

// Plays the voice, then takes the steps in order with one block after each (or none, where
// together is set: the step's command arrives in the same block as the next), then 20 blocks more.
void run(Mixer* mixer, const std::vector<Step>& order, bool together) {
  mixer->command(SoundCommand::PLAY);
  bool paused = false;
  for (Step step : order) {
    switch (step) {
      case SEEK: mixer->command(SoundCommand::SEEK); break;
      case PAUSE:
        if (!paused) mixer->command(SoundCommand::PAUSE);
        paused = true;
        break;
      case RESUME:
        if (paused) mixer->command(SoundCommand::RESUME);
        paused = false;
        break;
      case FIRST_PACKET: mixer->feeding = true; break;
    }
    if (!together) mixer->pull();
  }
  for (int i = 0; i < 20; ++i) mixer->pull();
}

}  // namespace

TEST(Mixer, EveryOrderOfSeekPauseResumeAndFirstPacketIsCarriedOut) {
  // 24 orders, each with a block between the steps and with the steps all in one block. At the end
  // the voice plays the latest seek's sound from its first frame, without a gap, at full gain once
  // any fade is done, and its start is reported where it is heard; or it is silent when last paused.
  std::vector<Step> order{SEEK, PAUSE, RESUME, FIRST_PACKET};
  std::sort(order.begin(), order.end());
  do {
    for (bool together : {false, true}) {
      SCOPED_TRACE(order_name(order) + (together ? " (in one block)" : " (a block apart)"));
      Mixer mixer;
      run(&mixer, order, together);
      const bool ends_paused =
          std::find(order.begin(), order.end(), PAUSE) > std::find(order.begin(), order.end(), RESUME);
      const size_t frames = mixer.frames_heard();
      if (ends_paused) {
        EXPECT_TRUE(mixer.at(frames - 1).silent) << "paused: silent";
        continue;
      }
      const size_t start = mixer.latest_start();
      ASSERT_LT(start, frames) << "the latest seek or resume is what plays, from its first frame";
      for (size_t f = start; f < frames; ++f) {
        const Frame frame = mixer.at(f);
        if (frame.silent && f < start + 240) continue;  // a fade-in's first frame
        ASSERT_FALSE(frame.silent) << "frame " << f;
        ASSERT_EQ(frame.generation, mixer.latest) << "frame " << f;
        ASSERT_EQ(frame.offset, static_cast<long>(f - start)) << "frame " << f << ": from the first frame, no gap";
        if (f >= start + 240) {
          ASSERT_EQ(frame.gain, 1.0f) << "frame " << f;
        }
      }
      bool started = false;
      SoundEvent event;
      while (mixer.system.events.pop(&event))
        if (event.kind == SoundEvent::STARTED && event.generation == mixer.latest) {
          started = true;
          EXPECT_EQ(event.frame, static_cast<double>(start)) << "the start is reported where it is heard";
        }
      EXPECT_TRUE(started) << "the latest start is reported";
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(Mixer, SeeksAreCarriedOutWhateverTheFadeIsDoing) {
  // Seeks posted where the fade stands anywhere: before anything is heard, twice in one block,
  // during a fade-out (a block shorter than the fade), and while the old sound runs out mid-fade.
  struct Case {
    const char* name;
    std::vector<int> pulled_after;  // frames pulled after each seek (0: the next comes in the same block)
    bool heard_before;              // the first packets are there, and heard, before the first seek
    bool starve_during_fade;        // the feeder's ring runs dry as the fade-out begins
  };
  const Case cases[] = {
      {"one seek before the first packet", {block}, false, false},
      {"two seeks in one block before the first packet", {0, block}, false, false},
      {"two seeks a block apart before the first packet", {block, block}, false, false},
      {"a seek while sounding", {block}, true, false},
      {"a seek during the fade-out of another", {100, block}, true, false},
      {"a seek whose old sound runs out during its fade-out", {block}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer mixer;
    if (c.heard_before)
      mixer.play_and_hear();
    else
      mixer.command(SoundCommand::PLAY);
    for (int frames : c.pulled_after) {
      mixer.command(SoundCommand::SEEK);
      if (c.starve_during_fade) mixer.starve();
      if (frames > 0) mixer.pull(frames);
    }
    mixer.feeding = true;
    for (int i = 0; i < 10; ++i) mixer.pull();
    EXPECT_EQ(mixer.voice->sound_side.generation, mixer.latest) << "the last seek was carried out";
    EXPECT_FALSE(mixer.voice->sound_side.seek_pending);
    const size_t frames = mixer.frames_heard();
    const size_t start = mixer.latest_start();
    ASSERT_LT(start, frames) << "and its sound plays, from its first frame";
    for (size_t f = start; f < frames; ++f) {
      if (!mixer.at(f).silent) {
        ASSERT_EQ(mixer.at(f).generation, mixer.latest) << "frame " << f << " is old sound";
      }
    }
    EXPECT_EQ(mixer.at(frames - 1).gain, 1.0f);
  }
}

TEST(Mixer, AnUnheardPlayStartsUnfadedAndSoundThatComesBackFadesIn) {
  // Late packets: the first sound of a play comes at full gain from its first frame, as it would
  // had the packet been there; so does a seek's when nothing was heard before it. Sound that comes
  // back (after a seek, once something was heard) comes with a fade-in.
  struct Case {
    const char* name;
    bool heard_before;
    bool seek;
    bool fades_in;
  };
  const Case cases[] = {
      {"a play whose first packet is late", false, false, false},
      {"a seek before anything was heard", false, true, false},
      {"a seek after sound was heard", true, true, true},
      {"a feeder that fell behind in play", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mixer mixer;
    if (c.heard_before) {
      mixer.play_and_hear();
      mixer.starve();
    } else {
      mixer.command(SoundCommand::PLAY);
    }
    if (c.seek) mixer.command(SoundCommand::SEEK);
    mixer.pull();  // nothing decoded yet
    const size_t before = mixer.frames_heard();
    EXPECT_TRUE(mixer.at(before - 1).silent) << "silence while nothing is decoded";
    mixer.feeding = true;
    mixer.pull();
    const Frame first = mixer.at(before);
    if (c.fades_in)
      EXPECT_TRUE(first.silent || first.gain < 0.01f) << "a fade-in from silence";
    else
      EXPECT_EQ(first.gain, 1.0f) << "unfaded";
    const Frame later = mixer.at(before + 300);
    EXPECT_EQ(later.gain, 1.0f) << "full gain after the fade";
    EXPECT_EQ(later.generation, mixer.latest);
  }
}
