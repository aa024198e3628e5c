// The audio layer in the browser: the ten calls (and seek and pause) over Web Audio, whose browser half
// is web_audio.js. The track is decoded whole with decodeAudioData and played by an
// AudioBufferSourceNode; its position is the context time being heard less the time it started, in
// whole milliseconds, never backward, 0 until the sound starts (at the first update after the play
// call, so that the frame that follows the play call is drawn at 0). A track that cannot be read or decoded
// plays as silence that keeps time with the page's clock, after one line naming the file.
#include "audio/audio.h"

#include <cmath>
#include <memory>
#include <vector>

extern "C" {
int web_audio_open();
int web_audio_load(const char* path);
int web_audio_sound_failed(int sound);
int web_audio_play(int sound, int paused);
void web_audio_update();
double web_audio_position_ms(int voice);
void web_audio_seek(int voice, double ms);
void web_audio_pause(int voice, int paused);
void web_audio_stop(int voice);
void web_audio_forget_sound(int sound);
void web_audio_close();
double web_audio_rate();
double web_audio_latency_ms();
int web_audio_channel_silent(int voice);
}

struct AudioSound {
  AudioSystem* system = nullptr;
  int id = 0;
};

struct AudioVoiceGroup {};

struct AudioVoice {
  AudioSystem* system = nullptr;
  AudioSound* sound = nullptr;
  int id = 0;  // 0: the slot is free
  uint32_t last_ms = 0;
};

struct AudioSystem {
  bool initialised = false;
  bool has_output = false;
  std::vector<std::unique_ptr<AudioVoice>> voices;
  std::vector<std::unique_ptr<AudioVoiceGroup>> groups;
  std::vector<std::unique_ptr<AudioSound>> sounds;
};

namespace {

bool valid_voice(const AudioVoice* voice) { return voice && voice->system && voice->id != 0; }

}  // namespace

AudioResult audio_system_create(AudioSystem** system) {
  if (!system) return AUDIO_ERR_INVALID_PARAM;
  *system = new AudioSystem;
  return AUDIO_OK;
}

AudioResult audio_system_init(AudioSystem* system, int max_voices, unsigned /*flags*/, void* /*extra_output_data*/) {
  if (!system || system->initialised) return AUDIO_ERR_INVALID_HANDLE;
  if (max_voices < 1) return AUDIO_ERR_INVALID_PARAM;
  for (int i = 0; i < max_voices; ++i) {
    system->voices.push_back(std::make_unique<AudioVoice>());
    system->voices.back()->system = system;
  }
  system->initialised = true;
  system->has_output = web_audio_open() != 0;
  return system->has_output ? AUDIO_OK : AUDIO_ERR_OUTPUT;
}

AudioResult audio_system_create_sound(AudioSystem* system, const char* path, unsigned /*mode*/, void* /*extra_info*/,
                                      AudioSound** sound) {
  if (!sound) return AUDIO_ERR_INVALID_PARAM;
  *sound = nullptr;
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  if (!path) return AUDIO_ERR_INVALID_PARAM;
  system->sounds.push_back(std::make_unique<AudioSound>());
  AudioSound* made = system->sounds.back().get();
  made->system = system;
  // Decoding goes on in the browser after this returns; a file that does not decode is reported then.
  made->id = web_audio_load(path);
  *sound = made;
  return web_audio_sound_failed(made->id) ? AUDIO_ERR_FILE : AUDIO_OK;
}

AudioResult audio_system_create_voice_group(AudioSystem* system, const char* /*name*/, AudioVoiceGroup** group) {
  if (!group) return AUDIO_ERR_INVALID_PARAM;
  *group = nullptr;
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  system->groups.push_back(std::make_unique<AudioVoiceGroup>());
  *group = system->groups.back().get();
  return AUDIO_OK;
}

AudioResult audio_system_play_sound(AudioSystem* system, AudioSound* sound, AudioVoiceGroup* /*group*/, int paused,
                                    AudioVoice** voice) {
  if (voice) *voice = nullptr;
  if (!system || !system->initialised || !sound || sound->system != system || sound->id == 0) {
    return AUDIO_ERR_INVALID_HANDLE;
  }
  for (const auto& slot : system->voices) {
    if (slot->id != 0) continue;
    slot->sound = sound;
    slot->last_ms = 0;
    slot->id = web_audio_play(sound->id, paused);
    if (voice) *voice = slot.get();
    return AUDIO_OK;
  }
  return AUDIO_ERR_VOICE_ALLOC;
}

AudioResult audio_system_update(AudioSystem* system) {
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  // Starts what was played since the last update, with or without an output.
  web_audio_update();
  return AUDIO_OK;
}

AudioResult audio_voice_get_position(AudioVoice* voice, uint32_t* position, unsigned time_unit) {
  if (!position) return AUDIO_ERR_INVALID_PARAM;
  if (!valid_voice(voice)) return AUDIO_ERR_INVALID_HANDLE;
  if (time_unit != AUDIO_TIMEUNIT_MS) return AUDIO_ERR_INVALID_PARAM;
  const double ms = std::floor(web_audio_position_ms(voice->id));
  const uint32_t now = ms <= 0 ? 0 : ms >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ms);
  // The output's stamps can step back by a fraction of a block; the clock does not.
  if (now > voice->last_ms) voice->last_ms = now;
  *position = voice->last_ms;
  return AUDIO_OK;
}

AudioResult audio_voice_set_position(AudioVoice* voice, uint32_t position, unsigned time_unit) {
  if (!valid_voice(voice)) return AUDIO_ERR_INVALID_HANDLE;
  if (time_unit != AUDIO_TIMEUNIT_MS) return AUDIO_ERR_INVALID_PARAM;
  web_audio_seek(voice->id, position);
  voice->last_ms = position;
  return AUDIO_OK;
}

AudioResult audio_voice_set_paused(AudioVoice* voice, int paused) {
  if (!valid_voice(voice)) return AUDIO_ERR_INVALID_HANDLE;
  web_audio_pause(voice->id, paused);
  return AUDIO_OK;
}

AudioResult audio_sound_release(AudioSound* sound) {
  if (!sound || !sound->system) return AUDIO_ERR_INVALID_HANDLE;
  AudioSystem* system = sound->system;
  for (const auto& slot : system->voices) {
    if (slot->id != 0 && slot->sound == sound) {
      web_audio_stop(slot->id);
      slot->id = 0;
      slot->sound = nullptr;
    }
  }
  web_audio_forget_sound(sound->id);
  for (auto it = system->sounds.begin(); it != system->sounds.end(); ++it) {
    if (it->get() == sound) {
      system->sounds.erase(it);
      break;
    }
  }
  return AUDIO_OK;
}

AudioResult audio_system_close(AudioSystem* system) {
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  for (const auto& slot : system->voices) {
    if (slot->id != 0) web_audio_stop(slot->id);
    slot->id = 0;
  }
  if (system->has_output) web_audio_close();
  system->has_output = false;
  system->initialised = false;
  return AUDIO_OK;
}

AudioResult audio_system_release(AudioSystem* system) {
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  if (system->initialised) audio_system_close(system);
  delete system;
  return AUDIO_OK;
}

AudioResult audio_system_get_output_info(AudioSystem* system, AudioOutputInfo* info) {
  if (!system || !info) return AUDIO_ERR_INVALID_PARAM;
  info->output = system->has_output ? "web audio" : "none";
  info->rate = system->has_output ? static_cast<int>(web_audio_rate()) : 0;
  info->channels = 2;
  info->buffer_frames = 128;  // a render quantum
  info->latency_ms = system->has_output ? web_audio_latency_ms() : 0;
  bool follows = system->has_output;
  for (const auto& slot : system->voices) {
    if (slot->id != 0 && web_audio_channel_silent(slot->id)) follows = false;
  }
  info->follows_output = follows;
  return AUDIO_OK;
}
