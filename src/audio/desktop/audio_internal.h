// The audio layer's records, shared by its calls (main thread) and its mixer (SDL's audio thread).
// Everything the mixer touches is guarded by the SDL device lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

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
  // While restart_pending, the mixer has not yet written the block that starts the sound again,
  // so the position holds at base_ms; the mixer sets base_frame when it writes that block.
  double base_ms = 0;
  double base_frame = 0;
  bool restart_pending = false;
  // Seeks, pauses and resumes take the sound out and back in through the fade rather than cutting it:
  // the decoder moves to seek_frame only once the fade has made the channel silent.
  Fade fade;
  bool seek_pending = false;
  size_t seek_frame = 0;
};

struct AudioSystem {
  bool initialised = false;
  SDL_AudioDeviceID device = 0;  // 0: no output open (nothing mixes, no lock needed)
  bool sdl_audio_started = false;
  const char* driver = "none";
  int rate = 44100;
  int channels = 2;
  int buffer_frames = 1024;
  HeardClock clock;
  std::vector<std::unique_ptr<AudioChannel>> channel_slots;
  std::vector<std::unique_ptr<AudioChannelGroup>> groups;
  std::vector<AudioSound*> sounds;
  std::vector<float> mix_scratch;  // one block of decoded samples
};

// Opens the output (a real device, else SDL's dummy driver) with audio_mix as its callback.
bool open_output(AudioSystem* system);
void close_output(AudioSystem* system);
// SDL's callback: mixes every playing channel into stream and marks the heard clock.
void audio_mix(void* system, Uint8* stream, int length);
// Frees a channel's decoder and marks its slot free. Caller holds the lock.
void stop_channel(AudioChannel* channel);
