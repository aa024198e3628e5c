// The audio layer's records, shared by its calls (main thread) and the output's own thread.
// Everything the output thread touches is guarded by AudioSystem::lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/fade.h"
#include "audio/heard_clock.h"
#include "audio/desktop/mp3_decoder.h"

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

struct AudioChannel {
  AudioSystem* system = nullptr;
  bool active = false;
  AudioSound* sound = nullptr;
  AudioChannelGroup* group = nullptr;
  Mp3Decoder* decoder = nullptr;  // null: silence
  bool paused = false;
  // The position is base_ms at heard frame base_frame and runs with the heard clock from there.
  // While restart_pending, the output has not yet taken the block that starts the sound again,
  // so the position holds at base_ms; audio_pull sets base_frame when it makes that block.
  double base_ms = 0;
  double base_frame = 0;
  bool restart_pending = false;
  // Seeks, pauses and resumes take the sound out and back in through the fade rather than cutting it:
  // the decoder moves to seek_frame only once the fade has made the channel silent.
  Fade fade;
  bool seek_pending = false;
  size_t seek_frame = 0;
};

// One way of getting the sound to the listener. open starts a thread of the output's own that takes
// blocks from audio_pull and tells the clock what is heard with audio_report_heard; close stops it.
// The output never pauses or flushes: a paused or moved channel changes what the blocks hold.
struct AudioBackend {
  const char* name;  // as MARROWICK_AUDIO names it
  // False, with a reason, when this output cannot play here. Sets system->rate and channels.
  bool (*open)(AudioSystem* system, std::string* reason);
  void (*close)(AudioSystem* system);
};

extern const AudioBackend backend_pipewire;  // output_pipewire.cpp
extern const AudioBackend backend_pulse;     // output_pulse.cpp
extern const AudioBackend backend_alsa;      // output_alsa.cpp
extern const AudioBackend backend_sdl;       // output_sdl.cpp
extern const AudioBackend backend_wasapi;    // windows/output_wasapi.cpp
extern const AudioBackend backend_silent;    // output_silent.cpp

// The outputs of one platform (linux/output_table.cpp, windows/output_table.cpp): those tried in
// order when MARROWICK_AUDIO names none, and every one it may name; both lists end with null.
struct OutputTable {
  const AudioBackend* const* search_order;
  const AudioBackend* const* all;
  const char* names;          // for the message about a name that is not an output
  bool tell_when_none_opens;  // one line when no output opens (a platform where that is unusual)
};
extern const OutputTable output_table;

struct AudioSystem {
  bool initialised = false;
  std::mutex lock;
  const AudioBackend* backend = nullptr;  // null: none open
  void* output = nullptr;                 // the backend's own record
  int rate = 48000;
  int channels = 2;
  int block_frames = 1024;                // frames the output asks for at a time
  HeardClock clock;
  std::vector<std::unique_ptr<AudioChannel>> channel_slots;
  std::vector<std::unique_ptr<AudioChannelGroup>> groups;
  std::vector<AudioSound*> sounds;
  std::vector<float> mix_scratch;         // decoded samples of one channel, grown as needed
  // Set by the output's thread when its server or device goes away; the main thread then goes on
  // with the silent clock.
  std::atomic<bool> output_lost{false};
  std::string lost_reason;                // under lock
};

// Picks and opens the output (MARROWICK_AUDIO, else the first that opens); false when only the
// silent clock is left.
bool open_output(AudioSystem* system);
void close_output(AudioSystem* system);
// When the output has gone away: one line on standard error, then the silent clock from the frame
// being heard. Main thread, lock not held.
void check_output(AudioSystem* system);

// The next frames of sound, interleaved float at the system's rate and channels: every playing
// channel decoded and added, silence where nothing plays and past the end of a track. Every output
// takes its sound from here. Takes the lock.
void audio_pull(AudioSystem* system, float* out, int frames);
// The output's word on what is heard: at monotonic time now, frame heard (counted like the frames
// audio_pull has handed out). Takes the lock.
void audio_report_heard(AudioSystem* system, double now, double heard);
// The same, for outputs that say only how much of what they were handed is still to be heard.
void audio_report_delay(AudioSystem* system, double now, double delay_frames);
// Marks the output lost, with the reason; any thread.
void audio_output_lost(AudioSystem* system, const std::string& reason);

// Frees a channel's decoder and marks its slot free. Caller holds the lock.
void stop_channel(AudioChannel* channel);
