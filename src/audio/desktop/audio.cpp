// The audio layer's calls: the system, sounds, groups and voices, on top of the output chosen in
// output_choice.cpp and libmpg123 (mp3_decoder.cpp).
#include "audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/desktop/mixer.h"
#include "audio/desktop/output.h"
#include "audio/desktop/output_choice.h"

namespace {

using MainLock = std::lock_guard<std::mutex>;

// Where the clock stands now for a voice that (re)starts: with a real output, the sound is heard
// from the frame where the sound thread starts it (it says so); otherwise at once.
// fading: frames of the old sound's fade-out that come first, when a sound thread plays it.
void restart_clock(AudioVoice* voice, bool fading = false) {
  AudioSystem* system = voice->system;
  if (system->clock.free_running) {
    const double ramp = fading && sound_thread_runs(system) ? fade_make(system->rate, true).ramp_frames : 0;
    voice->base_frame = heard_clock_frames(&system->clock, monotonic_seconds()) + ramp;
    voice->restart_pending = false;
  } else {
    voice->restart_pending = true;
  }
}

double voice_position_ms(AudioVoice* voice) {
  if (voice->paused || voice->restart_pending) return voice->base_ms;
  AudioSystem* system = voice->system;
  const double heard = heard_clock_frames(&system->clock, monotonic_seconds());
  return voice->base_ms + std::max(0.0, heard - voice->base_frame) * 1000.0 / system->rate;
}

bool valid_voice(const AudioVoice* voice) { return voice && voice->system && voice->active; }

// The track moves to position_ms once the fade has taken the voice's sound out: the feeder
// decodes from there as a new generation, and the sound thread changes over to it. Caller holds the lock.
void seek_after_fade(AudioVoice* voice, double position_ms, SoundCommand::Kind kind) {
  AudioSystem* system = voice->system;
  const uint64_t generation = ++voice->generation;
  feed_seek(voice, static_cast<size_t>(static_cast<uint64_t>(position_ms) * static_cast<uint64_t>(system->rate) / 1000),
            generation);
  SoundCommand command;
  command.kind = kind;
  command.slot = voice->slot;
  command.generation = generation;
  post_sound_command(system, command);
}

}  // namespace

AudioResult audio_system_create(AudioSystem** system) {
  if (!system) return AUDIO_ERR_INVALID_PARAM;
  *system = new AudioSystem;
  return AUDIO_OK;
}

AudioResult audio_system_init(AudioSystem* system, int max_voices, unsigned /*flags*/, void* /*extra_output_data*/) {
  if (!system || system->initialised) return AUDIO_ERR_INVALID_HANDLE;
  if (max_voices < 1) return AUDIO_ERR_INVALID_PARAM;
  system->voices.clear();
  for (int i = 0; i < max_voices; ++i) {
    system->voices.push_back(std::make_unique<AudioVoice>());
    system->voices.back()->system = system;
    system->voices.back()->slot = i;
  }
  // Whatever an earlier output left in the rings is stale (no sound thread runs now).
  SoundCommand command;
  while (system->commands.pop(&command)) {
  }
  SoundEvent event;
  while (system->events.pop(&event)) {
  }
  system->initialised = true;
  const bool opened = open_output(system);
  start_feeder(system);
  return opened ? AUDIO_OK : AUDIO_ERR_OUTPUT;
}

AudioResult audio_system_create_sound(AudioSystem* system, const char* path, unsigned /*mode*/, void* /*extra_info*/,
                                      AudioSound** sound) {
  if (!sound) return AUDIO_ERR_INVALID_PARAM;
  *sound = nullptr;
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  if (!path) return AUDIO_ERR_INVALID_PARAM;
  AudioSound* made = new AudioSound;
  made->system = system;
  made->path = path;
  std::string reason;
  // Decoded straight to the output's rate and channels: the mixer only adds.
  made->prepared = mp3_decoder_open_as(path, system->rate, system->channels, &reason);
  made->silent = made->prepared == nullptr;
  system->sounds.push_back(made);
  *sound = made;
  if (made->silent) {
    std::fprintf(stderr, "marrowick: cannot play the music \"%s\": %s; going on in silence\n", path, reason.c_str());
    return AUDIO_ERR_FILE;
  }
  return AUDIO_OK;
}

AudioResult audio_system_create_voice_group(AudioSystem* system, const char* name, AudioVoiceGroup** group) {
  if (!group) return AUDIO_ERR_INVALID_PARAM;
  *group = nullptr;
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  system->groups.push_back(std::make_unique<AudioVoiceGroup>());
  system->groups.back()->name = name ? name : "";
  *group = system->groups.back().get();
  return AUDIO_OK;
}

AudioResult audio_system_play_sound(AudioSystem* system, AudioSound* sound, AudioVoiceGroup* group, int paused,
                                    AudioVoice** voice) {
  if (voice) *voice = nullptr;
  if (!system || !system->initialised || !sound || sound->system != system) return AUDIO_ERR_INVALID_HANDLE;
  AudioVoice* slot = nullptr;
  for (const auto& candidate : system->voices) {
    if (!candidate->active) {
      slot = candidate.get();
      break;
    }
  }
  if (!slot) return AUDIO_ERR_VOICE_ALLOC;

  // Opening the track happens outside the lock: the mixer must not wait for a file.
  Mp3Decoder* decoder = sound->prepared;
  sound->prepared = nullptr;
  if (!decoder && !sound->silent) {
    std::string reason;
    decoder = mp3_decoder_open_as(sound->path.c_str(), system->rate, system->channels, &reason);
  }

  MainLock lock(system->lock);
  take_sound_events(system);
  slot->active = true;
  slot->sound = sound;
  slot->group = group;
  slot->paused = paused != 0;
  slot->base_ms = 0;
  const uint64_t generation = ++slot->generation;
  feed_voice(slot, decoder, generation);
  SoundCommand command;
  command.kind = SoundCommand::PLAY;
  command.slot = slot->slot;
  command.generation = generation;
  command.paused = slot->paused;
  command.fed = decoder != nullptr;
  post_sound_command(system, command);
  if (!slot->paused) restart_clock(slot);
  if (voice) *voice = slot;
  return AUDIO_OK;
}

AudioResult audio_system_update(AudioSystem* system) {
  // The output runs by itself and the position is worked out when it is asked for; all there is to
  // do is to notice an output that went away.
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  if (!system->initialised) return AUDIO_OK;
  {
    MainLock lock(system->lock);
    take_sound_events(system);
  }
  check_output(system);
  return AUDIO_OK;
}

AudioResult audio_voice_get_position(AudioVoice* voice, uint32_t* position, unsigned time_unit) {
  if (!position) return AUDIO_ERR_INVALID_PARAM;
  if (!valid_voice(voice)) return AUDIO_ERR_INVALID_HANDLE;
  if (time_unit != AUDIO_TIMEUNIT_MS) return AUDIO_ERR_INVALID_PARAM;
  MainLock lock(voice->system->lock);
  take_sound_events(voice->system);
  // Whole milliseconds, truncated; the clock wraps like any 32-bit millisecond count (after 49 days).
  *position = static_cast<uint32_t>(static_cast<uint64_t>(voice_position_ms(voice)));
  return AUDIO_OK;
}

AudioResult audio_voice_set_position(AudioVoice* voice, uint32_t position, unsigned time_unit) {
  if (!valid_voice(voice)) return AUDIO_ERR_INVALID_HANDLE;
  if (time_unit != AUDIO_TIMEUNIT_MS) return AUDIO_ERR_INVALID_PARAM;
  MainLock lock(voice->system->lock);
  take_sound_events(voice->system);
  seek_after_fade(voice, position, SoundCommand::SEEK);
  // A position moved by hand may go backward; the heard clock itself never does.
  voice->base_ms = position;
  if (!voice->paused) restart_clock(voice, true);
  return AUDIO_OK;
}

AudioResult audio_voice_set_paused(AudioVoice* voice, int paused) {
  if (!valid_voice(voice)) return AUDIO_ERR_INVALID_HANDLE;
  MainLock lock(voice->system->lock);
  take_sound_events(voice->system);
  if ((paused != 0) == voice->paused) return AUDIO_OK;
  if (paused) {
    voice->base_ms = voice_position_ms(voice);
    voice->paused = true;
    SoundCommand command;
    command.kind = SoundCommand::PAUSE;
    command.slot = voice->slot;
    post_sound_command(voice->system, command);
  } else {
    // The fade-out ran on past the paused position: play again from what was heard last.
    voice->paused = false;
    seek_after_fade(voice, voice->base_ms, SoundCommand::RESUME);
    restart_clock(voice);
  }
  return AUDIO_OK;
}

AudioResult audio_sound_release(AudioSound* sound) {
  if (!sound || !sound->system) return AUDIO_ERR_INVALID_HANDLE;
  AudioSystem* system = sound->system;
  {
    MainLock lock(system->lock);
    for (const auto& slot : system->voices)
      if (slot->active && slot->sound == sound) stop_voice(slot.get());
  }
  mp3_decoder_close(sound->prepared);
  system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), sound), system->sounds.end());
  delete sound;
  return AUDIO_OK;
}

AudioResult audio_system_close(AudioSystem* system) {
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  close_output(system);  // the output's thread has stopped once this returns
  stop_feeder(system);
  for (const auto& slot : system->voices) {
    if (slot->active) stop_voice(slot.get());
    slot->sound_side = SoundVoice{};
  }
  system->initialised = false;
  return AUDIO_OK;
}

AudioResult audio_system_release(AudioSystem* system) {
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  audio_system_close(system);
  for (AudioSound* sound : system->sounds) {
    mp3_decoder_close(sound->prepared);
    delete sound;
  }
  delete system;
  return AUDIO_OK;
}

AudioResult audio_system_get_output_info(AudioSystem* system, AudioOutputInfo* info) {
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  if (!info) return AUDIO_ERR_INVALID_PARAM;
  MainLock lock(system->lock);
  take_sound_events(system);
  info->output = system->output ? system->output->name : "none";
  info->rate = system->rate;
  info->channels = system->channels;
  info->buffer_frames = system->block_frames;
  const double heard = heard_clock_frames(&system->clock, monotonic_seconds());
  info->latency_ms = system->clock.free_running
                         ? 0.0
                         : (static_cast<double>(system->clock.frames_written) - heard) * 1000.0 / system->rate;
  info->follows_output = !system->clock.free_running;
  return AUDIO_OK;
}
