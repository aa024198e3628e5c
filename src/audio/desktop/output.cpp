// The layer's side of output.h: what an output's calls do to the system and its heard clock. The
// delay an output states with its pull becomes the frame heard here, in one place.
#include <cstdio>

#include "audio/desktop/output.h"

#include "audio/desktop/mixer.h"

namespace {

void start_clock(AudioSystem* system, int rate, int channels, int block, bool heard) {
  system->rate = rate;
  system->channels = channels;
  system->block_frames = block;
  heard_clock_start(&system->clock, rate, heard ? 2.0 * block / rate : 0.0, !heard, monotonic_seconds());
}

}  // namespace

void output_keep(AudioSystem* system, void* record) { system->output_record = record; }
void* output_record(AudioSystem* system) { return system->output_record; }

void output_opened(AudioSystem* system, int rate, int channels, int block) {
  start_clock(system, rate, channels, block, true);
}

void output_opened_unheard(AudioSystem* system, int rate, int channels, int block) {
  start_clock(system, rate, channels, block, false);
}

void output_news_every(AudioSystem* system, int frames) { system->clock.horizon_seconds = 2.0 * frames / system->rate; }

void output_plays_deep(AudioSystem* system, int deep_block) {
  system->deep_buffer = true;
  if (deep_block <= 0) return;
  system->block_frames = deep_block;
  output_news_every(system, deep_block);
}

bool output_gave_up(AudioSystem* system, std::string* reason, const std::string& why) {
  system->open_timed_out = true;
  *reason = why;
  return false;
}

void output_pull(AudioSystem* system, float* out, int frames, OutputDelay delay) {
  if (delay.known) {
    // The first frame asked for is the next of those counted: heard after the delay.
    SoundEvent event;
    event.kind = SoundEvent::HEARD;
    event.now = delay.now;
    event.written = system->frames_pulled.load(std::memory_order_relaxed);
    event.frame = static_cast<double>(event.written) - delay.frames;
    post_sound_event(system, event);
  }
  if (frames > 0) mix_voices(system, out, frames);
}

void output_lost(AudioSystem* system, const std::string& reason) {
  if (system->lost_claimed.exchange(true)) return;
  std::snprintf(system->lost_reason, sizeof system->lost_reason, "%s", reason.c_str());
  system->output_lost.store(true, std::memory_order_release);
}
