// The one source of sound for every output: the next block of the mix, and the outputs' reports of
// what is being heard, both under the system's lock.
#include <algorithm>
#include <cstring>

#include "audio/desktop/audio_internal.h"

namespace {

// Adds one channel's next frames to out; a track that has ended adds nothing.
void mix_channel(AudioSystem* system, AudioChannel* channel, float* out, int frames) {
  if (!channel->decoder) return;
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(system->channels);
  if (system->mix_scratch.size() < samples) system->mix_scratch.resize(samples);
  float* block = system->mix_scratch.data();
  const size_t got = mp3_decoder_read(channel->decoder, block, static_cast<size_t>(frames));
  const size_t got_samples = got * static_cast<size_t>(system->channels);
  for (size_t i = 0; i < got_samples; ++i) out[i] += block[i];
}

}  // namespace

void audio_pull(AudioSystem* system, float* out, int frames) {
  std::lock_guard<std::mutex> hold(system->lock);
  std::memset(out, 0, static_cast<size_t>(frames) * static_cast<size_t>(system->channels) * sizeof(float));
  for (const auto& slot : system->channel_slots) {
    AudioChannel* channel = slot.get();
    if (!channel->active || channel->paused) continue;
    if (channel->restart_pending) {
      channel->base_frame = static_cast<double>(system->clock.frames_written);
      channel->restart_pending = false;
    }
    mix_channel(system, channel, out, frames);
  }
  heard_clock_wrote(&system->clock, frames);
}

void audio_report_heard(AudioSystem* system, double now, double heard) {
  std::lock_guard<std::mutex> hold(system->lock);
  heard_clock_report(&system->clock, now, heard);
}

void audio_report_delay(AudioSystem* system, double now, double delay_frames) {
  std::lock_guard<std::mutex> hold(system->lock);
  heard_clock_report(&system->clock, now, static_cast<double>(system->clock.frames_written) - delay_frames);
}

void audio_output_lost(AudioSystem* system, const std::string& reason) {
  {
    std::lock_guard<std::mutex> hold(system->lock);
    if (system->output_lost) return;
    system->lost_reason = reason;
  }
  system->output_lost = true;
}

void stop_channel(AudioChannel* channel) {
  mp3_decoder_close(channel->decoder);
  AudioSystem* system = channel->system;
  *channel = AudioChannel{};
  channel->system = system;
}
