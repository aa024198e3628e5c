// The audio layer's calls: the system, sounds, channel groups and channels, on top of the output
// chosen in audio_output.cpp and libmpg123 (mp3_decoder.cpp).
#include "audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/desktop/audio_internal.h"

namespace {

// The lock that the output's thread takes for each block and each report.
using MixerLock = std::lock_guard<std::mutex>;

// Where the clock stands now for a channel that (re)starts: with a real output, the sound is heard
// from the first block the output takes for it; otherwise at once.
void restart_clock(AudioChannel* channel) {
  AudioSystem* system = channel->system;
  if (system->clock.free_running) {
    // The new sound starts once the old one has faded out; the silent clock has no sound to fade.
    const bool sounding = system->backend && system->backend != &backend_silent;
    const int fading = sounding ? std::max(0, fade_frames_to_silence(channel->fade)) : 0;
    channel->base_frame = heard_clock_frames(&system->clock, monotonic_seconds()) + fading;
    channel->restart_pending = false;
  } else {
    channel->restart_pending = true;
  }
}

double channel_position_ms(AudioChannel* channel) {
  if (channel->paused || channel->restart_pending) return channel->base_ms;
  AudioSystem* system = channel->system;
  const double heard = heard_clock_frames(&system->clock, monotonic_seconds());
  return channel->base_ms + std::max(0.0, heard - channel->base_frame) * 1000.0 / system->rate;
}

bool valid_channel(const AudioChannel* channel) { return channel && channel->system && channel->active; }

// The decoder moves to position_ms once the fade has taken the channel's sound out. Caller holds the lock.
void seek_after_fade(AudioChannel* channel, double position_ms) {
  if (!channel->decoder) return;
  channel->seek_frame = static_cast<size_t>(static_cast<uint64_t>(position_ms) *
                                            static_cast<uint64_t>(channel->system->rate) / 1000);
  channel->seek_pending = true;
  fade_out(&channel->fade);
}

}  // namespace

AudioResult audio_system_create(AudioSystem** system) {
  if (!system) return AUDIO_ERR_INVALID_PARAM;
  *system = new AudioSystem;
  return AUDIO_OK;
}

AudioResult audio_system_init(AudioSystem* system, int max_channels, unsigned /*flags*/, void* /*extra_driver_data*/) {
  if (!system || system->initialised) return AUDIO_ERR_INVALID_HANDLE;
  if (max_channels < 1) return AUDIO_ERR_INVALID_PARAM;
  system->channel_slots.clear();
  for (int i = 0; i < max_channels; ++i) {
    system->channel_slots.push_back(std::make_unique<AudioChannel>());
    system->channel_slots.back()->system = system;
  }
  system->initialised = true;
  return open_output(system) ? AUDIO_OK : AUDIO_ERR_OUTPUT;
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

AudioResult audio_system_create_channel_group(AudioSystem* system, const char* name, AudioChannelGroup** group) {
  if (!group) return AUDIO_ERR_INVALID_PARAM;
  *group = nullptr;
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  system->groups.push_back(std::make_unique<AudioChannelGroup>());
  system->groups.back()->name = name ? name : "";
  *group = system->groups.back().get();
  return AUDIO_OK;
}

AudioResult audio_system_play_sound(AudioSystem* system, AudioSound* sound, AudioChannelGroup* group, int paused,
                                    AudioChannel** channel) {
  if (channel) *channel = nullptr;
  if (!system || !system->initialised || !sound || sound->system != system) return AUDIO_ERR_INVALID_HANDLE;
  AudioChannel* slot = nullptr;
  for (const auto& candidate : system->channel_slots) {
    if (!candidate->active) {
      slot = candidate.get();
      break;
    }
  }
  if (!slot) return AUDIO_ERR_CHANNEL_ALLOC;

  // Opening the track happens outside the lock: the mixer must not wait for a file.
  Mp3Decoder* decoder = sound->prepared;
  sound->prepared = nullptr;
  if (!decoder && !sound->silent) {
    std::string reason;
    decoder = mp3_decoder_open_as(sound->path.c_str(), system->rate, system->channels, &reason);
  }

  MixerLock lock(system->lock);
  slot->active = true;
  slot->sound = sound;
  slot->group = group;
  slot->decoder = decoder;
  slot->paused = paused != 0;
  slot->fade = fade_make(system->rate, !slot->paused);
  slot->seek_pending = false;
  slot->base_ms = 0;
  if (!slot->paused) restart_clock(slot);
  if (channel) *channel = slot;
  return AUDIO_OK;
}

AudioResult audio_system_update(AudioSystem* system) {
  // The output runs by itself and the position is worked out when it is asked for; all there is to
  // do is to notice an output that went away.
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  if (system->initialised) check_output(system);
  return AUDIO_OK;
}

AudioResult audio_channel_get_position(AudioChannel* channel, uint32_t* position, unsigned time_unit) {
  if (!position) return AUDIO_ERR_INVALID_PARAM;
  if (!valid_channel(channel)) return AUDIO_ERR_INVALID_HANDLE;
  if (time_unit != AUDIO_TIMEUNIT_MS) return AUDIO_ERR_INVALID_PARAM;
  MixerLock lock(channel->system->lock);
  // Whole milliseconds, truncated; the clock wraps like any 32-bit millisecond count (after 49 days).
  *position = static_cast<uint32_t>(static_cast<uint64_t>(channel_position_ms(channel)));
  return AUDIO_OK;
}

AudioResult audio_channel_set_position(AudioChannel* channel, uint32_t position, unsigned time_unit) {
  if (!valid_channel(channel)) return AUDIO_ERR_INVALID_HANDLE;
  if (time_unit != AUDIO_TIMEUNIT_MS) return AUDIO_ERR_INVALID_PARAM;
  MixerLock lock(channel->system->lock);
  seek_after_fade(channel, position);
  // A position moved by hand may go backward; the heard clock itself never does.
  channel->base_ms = position;
  if (!channel->paused) restart_clock(channel);
  return AUDIO_OK;
}

AudioResult audio_channel_set_paused(AudioChannel* channel, int paused) {
  if (!valid_channel(channel)) return AUDIO_ERR_INVALID_HANDLE;
  MixerLock lock(channel->system->lock);
  if ((paused != 0) == channel->paused) return AUDIO_OK;
  if (paused) {
    channel->base_ms = channel_position_ms(channel);
    channel->paused = true;
    fade_out(&channel->fade);
  } else {
    // The fade-out ran on past the paused position: play again from what was heard last.
    channel->paused = false;
    seek_after_fade(channel, channel->base_ms);
    restart_clock(channel);
  }
  return AUDIO_OK;
}

AudioResult audio_sound_release(AudioSound* sound) {
  if (!sound || !sound->system) return AUDIO_ERR_INVALID_HANDLE;
  AudioSystem* system = sound->system;
  {
    MixerLock lock(system->lock);
    for (const auto& slot : system->channel_slots)
      if (slot->active && slot->sound == sound) stop_channel(slot.get());
  }
  mp3_decoder_close(sound->prepared);
  system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), sound), system->sounds.end());
  delete sound;
  return AUDIO_OK;
}

AudioResult audio_system_close(AudioSystem* system) {
  if (!system) return AUDIO_ERR_INVALID_HANDLE;
  close_output(system);  // the output's thread has stopped once this returns
  for (const auto& slot : system->channel_slots)
    if (slot->active) stop_channel(slot.get());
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
  MixerLock lock(system->lock);
  info->driver = system->backend ? system->backend->name : "none";
  info->rate = system->rate;
  info->channels = system->channels;
  info->buffer_frames = system->block_frames;
  const double heard = heard_clock_frames(&system->clock, monotonic_seconds());
  info->latency_ms =
      system->clock.free_running ? 0.0 : (static_cast<double>(system->clock.frames_written) - heard) * 1000.0 / system->rate;
  info->follows_output = !system->clock.free_running;
  return AUDIO_OK;
}
