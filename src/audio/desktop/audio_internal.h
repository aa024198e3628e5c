// The audio layer's records, shared by three kinds of thread:
// - the main thread, which makes the calls of audio.h, under AudioSystem::lock;
// - the feeder, a thread of ours that decodes each playing track ahead into a ring of its own (it
//   may wait for a file: it is never the one the listener waits for); the main thread asks it for a
//   track or a seek under AudioSystem::feed_lock, which the feeder never holds while it reads;
// - the output's sound thread, which takes blocks with audio_pull and says what is heard with
//   audio_report_heard or audio_report_delay. It never waits: it takes no lock, allocates nothing,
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

constexpr int max_output_channels = 2;
constexpr int packet_frames = 256;  // frames of decoded sound in one packet of a feed
// Packets decoded ahead for each channel: 1.4 s at 48 kHz, enough for the feeder to be held off
// the processor for a long while on a loaded machine.
constexpr int feed_packets = 256;

// A stretch of decoded track, at the output's rate and channels.
struct SoundPacket {
  uint64_t generation = 0;  // the play or seek that it belongs to
  int frames = 0;
  bool end = false;  // the track has ended here (no frames)
  float samples[packet_frames * max_output_channels];
};

// What the main thread asks of the feeder for one channel; the latest asking wins.
struct FeedRequest {
  bool track = false;             // decode decoder from its start from now on
  Mp3Decoder* decoder = nullptr;  // track: null for nothing to decode
  bool seek = false;              // move the decoder to seek_frame (after the track, if both)
  size_t seek_frame = 0;
  uint64_t generation = 0;  // of the packets decoded from now on (track or seek)
};

// The decoded sound of one channel: the feeder fills the ring, the sound thread empties it.
struct ChannelFeed {
  SpscRing<SoundPacket> ring{feed_packets};
  // Under AudioSystem::feed_lock, which nobody holds across a file read: the main thread's asking.
  FeedRequest request;
  bool has_track = false;  // a track is asked for (the main thread's view)
  // The feeder's own (the main thread's while the feeder is stopped).
  Mp3Decoder* decoder = nullptr;  // null: nothing to decode
  uint64_t generation = 0;        // of the packets decoded from now on
  bool ended = false;
};

// What the main thread asks of the sound thread, for one channel slot.
struct SoundCommand {
  enum Kind { PLAY, STOP, PAUSE, RESUME, SEEK };
  Kind kind = STOP;
  int slot = 0;
  uint64_t generation = 0;  // PLAY, RESUME, SEEK: the packets to play from now on
  bool paused = false;      // PLAY
  bool fed = false;         // PLAY: a track feeds the channel (false: silence)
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

// A channel as the sound thread plays it. Touched by the sound thread only (and by the main
// thread while no output runs).
struct SoundChannel {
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
  Mp3Decoder* prepared = nullptr;  // opened by create_sound, handed to the first channel that plays it;
                                   // decoders give the output's rate and channels
  bool silent = false;             // the file could not be played
};

struct AudioChannelGroup {
  std::string name;
};

// A channel as the main thread sees it (under AudioSystem::lock).
struct AudioChannel {
  AudioSystem* system = nullptr;
  int slot = 0;
  bool active = false;
  AudioSound* sound = nullptr;
  AudioChannelGroup* group = nullptr;
  bool paused = false;
  // The position is base_ms at heard frame base_frame and runs with the heard clock from there.
  // While restart_pending, the sound that starts again is not heard yet, so the position holds at
  // base_ms; the sound thread says at which frame it starts (SoundEvent::STARTED).
  double base_ms = 0;
  double base_frame = 0;
  bool restart_pending = false;
  uint64_t generation = 0;            // of the latest play, seek or resume; only grows
  std::unique_ptr<ChannelFeed> feed;  // made at the first play, kept for the slot's later plays
  SoundChannel sound_side;
};

// One way of getting the sound to the listener. open starts a thread of the output's own that takes
// blocks from audio_pull and tells the clock what is heard with audio_report_heard or
// audio_report_delay; close stops it. The output never pauses or flushes: a paused or moved channel
// changes what the blocks hold.
struct AudioBackend {
  const char* name;  // as MARROWICK_AUDIO names it
  // False, with a reason, when this output cannot play here. Sets system->rate and channels.
  bool (*open)(AudioSystem* system, std::string* reason);
  void (*close)(AudioSystem* system);
};

extern const AudioBackend backend_pipewire;  // output_pipewire.cpp
extern const AudioBackend backend_pulse;     // output_pulse.cpp
extern const AudioBackend backend_alsa;      // output_alsa.cpp
extern const AudioBackend backend_file;      // linux/output_file.cpp
extern const AudioBackend backend_wasapi;    // windows/output_wasapi.cpp
extern const AudioBackend backend_silent;    // output_silent.cpp

// The outputs of one platform (linux/output_table.cpp, windows/output_table.cpp): those tried in
// order when MARROWICK_AUDIO names none, and every one it may name; both lists end with null.
struct OutputTable {
  const AudioBackend* const* search_order;
  const AudioBackend* const* all;
  const char* names;          // for the message about a name that is not an output
  bool tell_when_none_opens;  // one line when no output opens (a platform where that is unusual)
  // An output that drops sound on a loaded machine when its thread cannot be real-time (it opened
  // with deep_buffer set), and the one tried instead then, kept when it opens; null: none.
  const AudioBackend* fragile_without_realtime;
  const AudioBackend* instead_without_realtime;
};
extern const OutputTable output_table;

struct AudioSystem {
  bool initialised = false;
  std::mutex lock;                        // the main thread's records; never taken by the sound thread
  const AudioBackend* backend = nullptr;  // null: none open
  void* output = nullptr;                 // the backend's own record
  int rate = 48000;
  int channels = 2;
  int block_frames = 1024;  // frames the output asks for at a time
  HeardClock clock;         // the main thread's, kept up to date from the sound thread's events
  std::vector<std::unique_ptr<AudioChannel>> channel_slots;
  std::vector<std::unique_ptr<AudioChannelGroup>> groups;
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

// Picks and opens the output (MARROWICK_AUDIO, else the first that opens); false when only the
// silent clock is left.
bool open_output(AudioSystem* system);
void close_output(AudioSystem* system);
// When the output has gone away: one line on standard error, then the silent clock from the frame
// being heard. Main thread, lock not held.
void check_output(AudioSystem* system);

// The next frames of sound, interleaved float at the system's rate and channels: every playing
// channel's decoded sound, through its fade, added; silence where nothing plays, past the end of a
// track, and where the feeder has not decoded the sound yet. Every output takes its sound from here,
// on its sound thread. Never waits.
void audio_pull(AudioSystem* system, float* out, int frames);
// The output's word on what is heard: at monotonic time now, frame heard (counted like the frames
// audio_pull has handed out). Sound thread; never waits.
void audio_report_heard(AudioSystem* system, double now, double heard);
// The same, for outputs that say only how much of what they were handed is still to be heard.
void audio_report_delay(AudioSystem* system, double now, double delay_frames);
// Marks the output lost, with the reason; any thread, once (later calls are ignored).
void audio_output_lost(AudioSystem* system, const std::string& reason);

// Main thread, lock held: takes in what the sound thread said (what is heard, where sounds started).
void take_sound_events(AudioSystem* system);
// Main thread: hands a command to the sound thread (when an output's thread runs).
void post_sound_command(AudioSystem* system, const SoundCommand& command);
// True when an output's thread takes blocks from audio_pull.
bool sound_thread_runs(const AudioSystem* system);

// The feeder: started by init, stopped by close.
void start_feeder(AudioSystem* system);
void stop_feeder(AudioSystem* system);
// Hands the channel's track to the feeder (decoder null: none), to decode from frame 0 as generation.
void feed_channel(AudioChannel* channel, Mp3Decoder* decoder, uint64_t generation);
// Moves the channel's track to frame, decoded as generation from now on.
void feed_seek(AudioChannel* channel, size_t frame, uint64_t generation);

// Stops a channel: the sound thread drops it, the feeder closes its track. Caller holds the lock.
void stop_channel(AudioChannel* channel);

// Real-time scheduling for Linux's sound threads (linux/audio_realtime.cpp). A thread is named by its
// kernel thread id (a pid_t), which audio_thread_id() gives on the thread itself. Asks for real-time
// priority for thread, at priority or as high as the system allows: SCHED_FIFO where this process's
// rights or limits allow it, else from RTKit (linux/rtkit.cpp); true when the thread has it. Prints nothing.
int audio_thread_id();
bool audio_thread_make_realtime(int thread, int priority);
bool audio_thread_is_realtime(int thread);
// Whether this process may make a thread real-time (tried once, on a thread of its own, then kept).
bool audio_realtime_allowed();
// Asks RTKit on the system bus to make thread (of this process) real-time at priority, or at the most
// it allows; true when the thread has it. Never waits more than about a second in all: a bus that is
// not there, has no RTKit or does not answer costs that once, and later asks give up at once.
bool rtkit_make_thread_realtime(int thread, int priority);
