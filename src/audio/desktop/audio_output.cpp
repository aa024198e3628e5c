// The output side of the audio layer: opening SDL's audio device, with the dummy driver as the
// fallback, and the callback that mixes the playing channels on SDL's audio thread.
#include <algorithm>
#include <cstring>

#include <dlfcn.h>

#include "audio/desktop/audio_internal.h"

namespace {

constexpr int output_rate = 44100;
constexpr int output_channels = 2;
constexpr int output_block = 1024;  // frames per callback: 23 ms at 44.1 kHz

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own errors on standard error, such as the many lines it writes when a machine has no
// sound card at all. Its documented handler hook routes them nowhere; the library is the one SDL uses.
void silence_alsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  const auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler) set_handler(ignore_alsa_message);
  // The library stays loaded: the handler must outlive any use of it.
}

bool open_device(AudioSystem* system) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = output_rate;
  want.format = AUDIO_F32SYS;
  want.channels = output_channels;
  want.samples = output_block;
  want.callback = audio_mix;
  want.userdata = system;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes, so the callback always writes this.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  system->device = device;
  system->sdl_audio_started = true;
  system->rate = have.freq;
  system->channels = have.channels;
  system->buffer_frames = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  system->driver = driver ? driver : "unknown";
  return true;
}

// Mixes one channel's next frames into out, through its fade; a track that has ended adds nothing.
// A pending seek splits the block where the fade-out ends: old sound before, new sound after.
void mix_channel(AudioSystem* system, AudioChannel* channel, float* out, int frames) {
  if (!channel->decoder) return;
  float* block = system->mix_scratch.data();
  const int channels = system->channels;
  for (int done = 0; done < frames;) {
    if (channel->seek_pending && fade_silent(channel->fade)) {
      mp3_decoder_seek(channel->decoder, channel->seek_frame);
      channel->seek_pending = false;
      if (!channel->paused) fade_in(&channel->fade);
    }
    if (channel->paused && fade_silent(channel->fade)) return;
    int part = frames - done;
    if (channel->seek_pending) {
      fade_out(&channel->fade);
      part = std::min(part, fade_frames_to_silence(channel->fade));
      if (part == 0) continue;  // silent now: the seek happens above
    }
    const size_t got = mp3_decoder_read(channel->decoder, block, static_cast<size_t>(part));
    std::fill(block + got * channels, block + part * channels, 0.0f);
    fade_apply(&channel->fade, block, part, channels);
    float* to = out + done * channels;
    for (int i = 0; i < part * channels; ++i) to[i] += block[i];
    done += part;
  }
}

}  // namespace

bool open_output(AudioSystem* system) {
  // SDL would otherwise take over SIGINT and SIGTERM and turn them into events nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  silence_alsa();
  bool opened = open_device(system);
  if (!opened) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    opened = open_device(system);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  const bool real_output =
      opened && std::strcmp(system->driver, "dummy") != 0 && std::strcmp(system->driver, "disk") != 0;
  // The callback buffers are sized before the callback can run.
  system->mix_scratch.assign(static_cast<size_t>(system->buffer_frames * system->channels), 0.0f);
  heard_clock_start(&system->clock, system->rate, real_output ? system->buffer_frames : 0.0, !real_output,
                    monotonic_seconds());
  if (opened) SDL_PauseAudioDevice(system->device, 0);
  return opened;
}

void close_output(AudioSystem* system) {
  if (system->device) SDL_CloseAudioDevice(system->device);
  system->device = 0;
  if (system->sdl_audio_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  system->sdl_audio_started = false;
}

void audio_mix(void* userdata, Uint8* stream, int length) {
  AudioSystem* system = static_cast<AudioSystem*>(userdata);
  const double now = monotonic_seconds();
  float* out = reinterpret_cast<float*>(stream);
  std::memset(stream, 0, static_cast<size_t>(length));
  const int frame_bytes = system->channels * static_cast<int>(sizeof(float));
  const int frames = length / frame_bytes;
  for (const auto& slot : system->channel_slots) {
    AudioChannel* channel = slot.get();
    if (!channel->active || (channel->paused && fade_silent(channel->fade))) continue;
    if (channel->restart_pending && !channel->paused) {
      // The new sound starts once the old one has faded out.
      const int fading = std::max(0, fade_frames_to_silence(channel->fade));
      channel->base_frame = static_cast<double>(system->clock.frames_written + fading);
      channel->restart_pending = false;
    }
    for (int done = 0; done < frames; done += system->buffer_frames) {
      const int block = std::min(system->buffer_frames, frames - done);
      mix_channel(system, channel, out + done * system->channels, block);
    }
  }
  heard_clock_mark(&system->clock, now, frames);
}

void stop_channel(AudioChannel* channel) {
  mp3_decoder_close(channel->decoder);
  AudioSystem* system = channel->system;
  *channel = AudioChannel{};
  channel->system = system;
}
