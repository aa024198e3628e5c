// The mixer's records, shared by three kinds of thread:
// - the main thread, which makes the calls of audio.h, under AudioSystem::lock;
// - the feeder, a thread of ours that decodes each playing track ahead into a ring of its own (it
//   may wait for a file: it is never the one the listener waits for); the main thread asks it for a
//   track or a seek under AudioSystem::feed_lock, which the feeder never holds while it reads;
// - the output's sound thread, which takes blocks and says when they are heard with output_pull
//   (output.h, the outputs' whole view of the layer). It never waits: it takes no lock, allocates nothing,
//   reads no file and prints nothing. The main thread posts it commands (play, stop, pause, resume,
//   seek) through a lock-free ring, and it answers through another (what is heard, when a sound
//   starts) and through atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/fade.h"
#include "audio/heard_clock.h"
#include "audio/desktop/mp3_decoder.h"
#include "audio/desktop/spsc_ring.h"

struct AudioOutput;  // output.h

constexpr int max_output_channels = 2;
constexpr int packet_frames = 256;  // frames of decoded sound in one packet of a feed
// Packets decoded ahead for each voice: 1.4 s at 48 kHz, enough for the feeder to be held off
// the processor for a long while on a loaded machine.
constexpr int feed_packets = 256;

// A stretch of decoded track, at the output's rate and channels.
struct SoundPacket {
  uint64_t generation = 0;  // the play or seek that it belongs to
  int frames = 0;
  bool end = false;  // the track has ended here (no frames)
  float samples[packet_frames * max_output_channels];
};

// What the main thread asks of the feeder for one voice; the latest asking wins.
struct FeedRequest {
  bool track = false;             // decode decoder from its start from now on
  Mp3Decoder* decoder = nullptr;  // track: null for nothing to decode
  bool seek = false;              // move the decoder to seek_frame (after the track, if both)
  size_t seek_frame = 0;
  uint64_t generation = 0;  // of the packets decoded from now on (track or seek)
};

// The decoded sound of one voice: the feeder fills the ring, the sound thread empties it.
struct VoiceFeed {
  SpscRing<SoundPacket> ring{feed_packets};
  // Under AudioSystem::feed_lock, which nobody holds across a file read: the main thread's asking.
  FeedRequest request;
  bool has_track = false;  // a track is asked for (the main thread's view)
  // The feeder's own (the main thread's while the feeder is stopped).
  Mp3Decoder* decoder = nullptr;  // null: nothing to decode
  uint64_t generation = 0;        // of the packets decoded from now on
  bool ended = false;
};

// What the main thread asks of the sound thread, for one voice slot.
struct SoundCommand {
  enum Kind { PLAY, STOP, PAUSE, RESUME, SEEK };
  Kind kind = STOP;
  int slot = 0;
  uint64_t generation = 0;  // PLAY, RESUME, SEEK: the packets to play from now on
  bool paused = false;      // PLAY
  bool fed = false;         // PLAY: a track feeds the voice (false: silence)
};

// What the sound thread tells the main thread.
struct SoundEvent {
  enum Kind { HEARD, STARTED };
  Kind kind = HEARD;
  double now = 0;           // HEARD: monotonic seconds
  double frame = 0;         // HEARD: the frame heard at now; STARTED: the output frame where the sound starts
  int64_t written = 0;      // HEARD: frames pulled when the report was made
  int slot = 0;             // STARTED
  uint64_t generation = 0;  // STARTED
};

// A voice as the sound thread plays it. Touched by the sound thread only (and by the main
// thread while no output runs).
struct SoundVoice {
  bool active = false;
  bool paused = false;
  bool fed = false;
  Fade fade;
  uint64_t generation = 0;    // the packets being played; older ones are dropped
  bool seek_pending = false;  // once the fade has made it silent, play wanted instead
  uint64_t wanted = 0;
  bool report_start = false;  // say where the sound of generation starts
  bool sounded = false;       // frames of this play have reached the mix (a fade-in is for sound that comes back)
  int packet_offset = 0;      // frames of the front packet already played
};

struct AudioSound {
  AudioSystem* system = nullptr;
  std::string path;
  Mp3Decoder* prepared = nullptr;  // opened by create_sound, handed to the first voice that plays it;
                                   // decoders give the output's rate and channels
  bool silent = false;             // the file could not be played
};

struct AudioVoiceGroup {
  std::string name;
};

// A voice as the main thread sees it (under AudioSystem::lock).
struct AudioVoice {
  AudioSystem* system = nullptr;
  int slot = 0;
  bool active = false;
  AudioSound* sound = nullptr;
  AudioVoiceGroup* group = nullptr;
  bool paused = false;
  // The position is base_ms at heard frame base_frame and runs with the heard clock from there.
  // While restart_pending, the sound that starts again is not heard yet, so the position holds at
  // base_ms; the sound thread says at which frame it starts (SoundEvent::STARTED).
  double base_ms = 0;
  double base_frame = 0;
  bool restart_pending = false;
  uint64_t generation = 0;          // of the latest play, seek or resume; only grows
  std::unique_ptr<VoiceFeed> feed;  // made at the first play, kept for the slot's later plays
  SoundVoice sound_side;
};

struct AudioSystem {
  bool initialised = false;
  std::mutex lock;                      // the main thread's records; never taken by the sound thread
  const AudioOutput* output = nullptr;  // null: none open
  bool sound_thread = false;            // the output open has a sound thread (not the silent clock)
  void* output_record = nullptr;        // the output's own (output_keep)
  int rate = 48000;
  int channels = 2;         // speaker channels
  int block_frames = 1024;  // frames the output asks for at a time
  HeardClock clock;         // the main thread's, kept up to date from the sound thread's events
  std::vector<std::unique_ptr<AudioVoice>> voices;
  std::vector<std::unique_ptr<AudioVoiceGroup>> groups;
  std::vector<AudioSound*> sounds;

  // Between the main thread and the sound thread.
  SpscRing<SoundCommand> commands{256};
  SpscRing<SoundEvent> events{1024};
  std::atomic<int64_t> frames_pulled{0};  // output frames handed to the output so far

  // The feeder.
  std::mutex feed_lock;
  std::condition_variable feed_wake;
  std::thread feeder;
  bool feeder_stopping = false;  // under feed_lock
  bool feeder_running = false;   // under feed_lock

  // Set by the output's thread when its server or device goes away; the main thread then goes on
  // with the silent clock.
  std::atomic<bool> output_lost{false};
  std::atomic<bool> lost_claimed{false};
  char lost_reason[256] = {};  // written before output_lost is set
  // Set by the output when it could not have real-time priority and plays with a deeper buffer.
  bool deep_buffer = false;
  // Set by an output that gave up waiting for its server or device (it is there but does not answer).
  bool open_timed_out = false;
};

// The mix that output_pull (output.cpp) hands out: every playing voice's decoded sound, through its fade, added;
// silence where nothing plays, past the end of a track, and where the feeder has not decoded the sound
// yet (mixer.cpp). Sound thread; never waits.
void mix_voices(AudioSystem* system, float* out, int frames);

// Sound thread: tells the main thread (what is heard, where a sound starts). A main thread that stopped
// reading for many seconds misses the oldest news, never the sound thread's turn.
void post_sound_event(AudioSystem* system, const SoundEvent& event);
// Main thread, lock held: takes in what the sound thread said (what is heard, where sounds started).
void take_sound_events(AudioSystem* system);
// Main thread: hands a command to the sound thread (when an output's thread runs).
void post_sound_command(AudioSystem* system, const SoundCommand& command);
// True when an output's thread takes blocks from output_pull.
bool sound_thread_runs(const AudioSystem* system);

// The feeder: started by init, stopped by close.
void start_feeder(AudioSystem* system);
void stop_feeder(AudioSystem* system);
// Hands the voice's track to the feeder (decoder null: none), to decode from frame 0 as generation.
void feed_voice(AudioVoice* voice, Mp3Decoder* decoder, uint64_t generation);
// Moves the voice's track to frame, decoded as generation from now on.
void feed_seek(AudioVoice* voice, size_t frame, uint64_t generation);

// Stops a voice: the sound thread drops it, the feeder closes its track. Caller holds the lock.
void stop_voice(AudioVoice* voice);
