// Output straight to ALSA's default device, for machines where no sound server runs. A thread of
// our own writes a block at a time; before each, snd_pcm_delay says how much of what was written
// is still to be heard.
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <alsa/asoundlib.h>

#include "audio/desktop/audio_internal.h"

namespace {

constexpr int alsa_rate = 48000;
constexpr int alsa_channels = 2;
constexpr int alsa_block = 1024;             // frames a write: 21 ms
constexpr unsigned alsa_latency_us = 43000;  // the device's buffer: two blocks

struct AlsaOutput {
  snd_pcm_t* pcm = nullptr;
  std::thread writer;
  std::atomic<bool> stopping{false};
};

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void write_blocks(AudioSystem* system, AlsaOutput* output) {
  std::vector<float> block(static_cast<size_t>(alsa_block * system->channels));
  while (!output->stopping) {
    audio_pull(system, block.data(), alsa_block);
    const float* at = block.data();
    snd_pcm_sframes_t left = alsa_block;
    while (left > 0 && !output->stopping) {
      snd_pcm_sframes_t delay = 0;
      // Frames of this block not yet written count as not yet heard, like those in the device.
      if (snd_pcm_delay(output->pcm, &delay) == 0)
        audio_report_delay(system, monotonic_seconds(), static_cast<double>(delay + left));
      const snd_pcm_sframes_t written = snd_pcm_writei(output->pcm, at, static_cast<snd_pcm_uframes_t>(left));
      if (written >= 0) {
        at += written * system->channels;
        left -= written;
        continue;
      }
      // An underrun (we were held off the processor) or a suspend: the device starts again.
      if (snd_pcm_recover(output->pcm, static_cast<int>(written), 1) == 0) continue;
      audio_output_lost(system, std::string("writing failed: ") + snd_strerror(static_cast<int>(written)));
      return;
    }
  }
}

void close_alsa(AudioSystem* system) {
  AlsaOutput* output = static_cast<AlsaOutput*>(system->output);
  if (!output) return;
  output->stopping = true;
  if (output->writer.joinable()) output->writer.join();
  if (output->pcm) snd_pcm_close(output->pcm);
  delete output;
  system->output = nullptr;
}

bool open_alsa(AudioSystem* system, std::string* reason) {
  // ALSA prints its own errors on standard error, many lines of them on a machine without a sound
  // card; the show reports what matters itself.
  snd_lib_error_set_handler(ignore_alsa_message);
  AlsaOutput* output = new AlsaOutput;
  system->output = output;
  system->rate = alsa_rate;
  system->channels = alsa_channels;
  system->block_frames = alsa_block;
  int error = snd_pcm_open(&output->pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (error == 0)
    error = snd_pcm_set_params(output->pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, alsa_channels,
                               alsa_rate, 1, alsa_latency_us);
  if (error != 0) {
    *reason = std::string("no ALSA device: ") + snd_strerror(error);
    if (output->pcm) snd_pcm_close(output->pcm);
    output->pcm = nullptr;
    close_alsa(system);
    return false;
  }
  heard_clock_start(&system->clock, alsa_rate, 1, 2.0 * alsa_block / alsa_rate, false, monotonic_seconds());
  output->writer = std::thread(write_blocks, system, output);
  return true;
}

}  // namespace

const AudioBackend backend_alsa = {"alsa", open_alsa, close_alsa};
