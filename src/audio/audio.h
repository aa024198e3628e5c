// The audio layer: plays the music track and reports the playback position that clocks the show.
// Ten calls, made in a fixed order by the entry routine: create, init, create sound, create group,
// play, then update + position once per frame, and release sound, close, release at the end.
// Every call returns an AudioResult; the show examines none of them.
//
// What a viewer relies on, whatever goes wrong:
// - the output is the first of a PipeWire server, a PulseAudio server and ALSA's default device that
//   opens (MARROWICK_AUDIO=pipewire|pulse|alsa|file|none names one), and each says how late what it
//   is handed is heard;
// - no sound at all: the position follows the monotonic clock, so the show still plays in real time;
// - the sound server goes away in the middle: one line on standard error, and the position goes on
//   with the monotonic clock from where the sound stopped;
// - a music file that is missing or cannot be decoded: one line on standard error naming the file
//   and the reason; the sound still exists and plays silence, and its position advances in real time;
// - past the end of the track the position keeps advancing (silence).
// The position is what is being heard: it never goes backward and moves in 1 ms steps.
// Nothing else is ever printed.
#pragma once

#include <cstdint>

struct AudioSystem;
struct AudioSound;
struct AudioVoiceGroup;
// A voice: one sound playing, with its own position and pause (audio_voice_*). "channel" is only ever a
// speaker channel. The group's name "channel1" is the one the show has always given it.
struct AudioVoice;

enum AudioResult {
  AUDIO_OK = 0,
  AUDIO_ERR_INVALID_HANDLE,
  AUDIO_ERR_FILE,
  AUDIO_ERR_OUTPUT,
  AUDIO_ERR_MEMORY,
  AUDIO_ERR_INVALID_PARAM,
  AUDIO_ERR_VOICE_ALLOC,  // every voice is playing
};

constexpr unsigned AUDIO_INIT_NORMAL = 0;
constexpr unsigned AUDIO_MODE_DEFAULT = 0;
constexpr unsigned AUDIO_TIMEUNIT_MS = 1;

AudioResult audio_system_create(AudioSystem** system);
// Opens the output. AUDIO_ERR_OUTPUT when none opens; the layer then keeps time with the monotonic
// clock alone.
AudioResult audio_system_init(AudioSystem* system, int max_voices, unsigned flags, void* extra_output_data);
// Streams the file (nothing is decoded here but its first frame). On AUDIO_ERR_FILE the sound is still
// made, as silence of no length, so that playing it keeps time.
AudioResult audio_system_create_sound(AudioSystem* system, const char* path, unsigned mode, void* extra_info,
                                      AudioSound** sound);
AudioResult audio_system_create_voice_group(AudioSystem* system, const char* name, AudioVoiceGroup** group);
AudioResult audio_system_play_sound(AudioSystem* system, AudioSound* sound, AudioVoiceGroup* group, int paused,
                                    AudioVoice** voice);
AudioResult audio_system_update(AudioSystem* system);
AudioResult audio_voice_get_position(AudioVoice* voice, uint32_t* position, unsigned time_unit);
// Releasing a sound stops the voices that play it; their handles are no longer valid.
AudioResult audio_sound_release(AudioSound* sound);
AudioResult audio_system_close(AudioSystem* system);
AudioResult audio_system_release(AudioSystem* system);

// For players that move about in a track (the show itself never calls these).
AudioResult audio_voice_set_position(AudioVoice* voice, uint32_t position, unsigned time_unit);
AudioResult audio_voice_set_paused(AudioVoice* voice, int paused);

// What the output turned out to be, for reports and tests.
struct AudioOutputInfo {
  const char* output;   // as MARROWICK_AUDIO names it ("none": the silent clock)
  int rate;             // output frames per second
  int channels;         // speaker channels
  int buffer_frames;    // frames the output asks for at a time
  double latency_ms;    // what was handed to the output but is not heard yet
  bool follows_output;  // false: the position follows the monotonic clock (dummy or no output)
};
AudioResult audio_system_get_output_info(AudioSystem* system, AudioOutputInfo* info);
