// Output through SDL's audio device, for comparison with the native outputs and for SDL's own
// drivers (SDL_AUDIODRIVER=disk writes the sound to a file). SDL 2.26 does not say how late its
// device plays: the clock takes the one block SDL asks for as the delay.
#include <SDL.h>

#include "audio/desktop/audio_internal.h"

namespace {

constexpr int sdl_rate = 44100;
constexpr int sdl_channels = 2;
constexpr int sdl_block = 1024;  // frames per callback: 23 ms at 44.1 kHz

struct SdlOutput {
  SDL_AudioDeviceID device = 0;
  bool first_callback = true;
};

void sdl_callback(void* userdata, Uint8* stream, int length) {
  AudioSystem* system = static_cast<AudioSystem*>(userdata);
  SdlOutput* output = static_cast<SdlOutput*>(system->output);
  const double now = monotonic_seconds();
  const int frames = length / (system->channels * static_cast<int>(sizeof(float)));
  // A callback on time finds one block still queued in front of the listener, a late one less: what
  // was written before it, less a block, had been heard by now at least. The first callback fills a
  // device that has not started yet, so its moment says nothing.
  if (!output->first_callback) audio_report_delay(system, now, system->block_frames);
  output->first_callback = false;
  audio_pull(system, reinterpret_cast<float*>(stream), frames);
}

bool open_sdl(AudioSystem* system, std::string* reason) {
  // SDL would otherwise take over SIGINT and SIGTERM and turn them into events nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *reason = SDL_GetError();
    return false;
  }
  SdlOutput* output = new SdlOutput;
  system->output = output;
  SDL_AudioSpec want{};
  want.freq = sdl_rate;
  want.format = AUDIO_F32SYS;
  want.channels = sdl_channels;
  want.samples = sdl_block;
  want.callback = sdl_callback;
  want.userdata = system;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes, so the callback always writes this.
  output->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (output->device == 0) {
    *reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete output;
    system->output = nullptr;
    return false;
  }
  system->rate = have.freq;
  system->channels = have.channels;
  system->block_frames = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  // SDL's dummy and disk drivers play to nobody: they keep time with the monotonic clock themselves.
  const bool heard = driver && SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "disk") != 0;
  heard_clock_start(&system->clock, system->rate, HeardClock::line_capacity, 2.0 * system->block_frames / system->rate,
                    !heard, monotonic_seconds());
  SDL_PauseAudioDevice(output->device, 0);
  return true;
}

void close_sdl(AudioSystem* system) {
  SdlOutput* output = static_cast<SdlOutput*>(system->output);
  if (!output) return;
  SDL_CloseAudioDevice(output->device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete output;
  system->output = nullptr;
}

}  // namespace

const AudioBackend backend_sdl = {"sdl", open_sdl, close_sdl};
