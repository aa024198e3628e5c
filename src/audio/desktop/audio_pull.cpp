// The one source of sound for every output: the next block of the mix, and the outputs' reports of
// what is being heard, both under the system's lock.
#include <algorithm>
#include <cstring>

#include "audio/desktop/audio_internal.h"

namespace {

// Adds one channel's next frames to out, through its fade; a track that has ended adds nothing.
// A pending seek splits the block where the fade-out ends: old sound before, new sound after.
void mix_channel(AudioSystem* system, AudioChannel* channel, float* out, int frames) {
  if (!channel->decoder) return;
  const int channels = system->channels;
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  if (system->mix_scratch.size() < samples) system->mix_scratch.resize(samples);
  float* block = system->mix_scratch.data();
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
    std::fill(block + got * channels, block + static_cast<size_t>(part) * channels, 0.0f);
    fade_apply(&channel->fade, block, part, channels);
    float* to = out + static_cast<size_t>(done) * channels;
    for (size_t i = 0; i < static_cast<size_t>(part) * channels; ++i) to[i] += block[i];
    done += part;
  }
}

}  // namespace

void audio_pull(AudioSystem* system, float* out, int frames) {
  std::lock_guard<std::mutex> hold(system->lock);
  std::memset(out, 0, static_cast<size_t>(frames) * static_cast<size_t>(system->channels) * sizeof(float));
  for (const auto& slot : system->channel_slots) {
    AudioChannel* channel = slot.get();
    // A paused channel plays on until its fade-out has taken its sound away.
    if (!channel->active || (channel->paused && fade_silent(channel->fade))) continue;
    if (channel->restart_pending && !channel->paused) {
      // The new sound starts once the old one has faded out.
      const int fading = std::max(0, fade_frames_to_silence(channel->fade));
      channel->base_frame = static_cast<double>(system->clock.frames_written + fading);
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
