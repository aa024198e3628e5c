// The show's way of starting and ending its music, in one place for the entries, the tools, the
// benchmarks and the tests: the five start calls in the show's order (create, init, create sound,
// create the group "channel1", play) and the three end calls (release sound, close, release).
#pragma once

#include "audio/audio.h"

struct MusicPlayback {
  AudioSystem* system = nullptr;
  AudioSound* sound = nullptr;
  AudioVoiceGroup* group = nullptr;
  AudioVoice* voice = nullptr;
  AudioResult init_result = AUDIO_OK;   // AUDIO_ERR_OUTPUT: no output opened; time is kept all the same
  AudioResult sound_result = AUDIO_OK;  // AUDIO_ERR_FILE: the file could not be read; silence plays
};

// Starts the track at path from its beginning, or held still at its beginning when paused.
MusicPlayback audio_start_music(const char* path, bool paused = false);
// Releases what audio_start_music made.
void audio_stop_music(MusicPlayback* playback);
