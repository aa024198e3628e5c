// The sound thread's side of the layer: the next block of the mix, made from the packets that the
// feeder decoded ahead, and the outputs' reports of what is being heard. Nothing here waits: the
// main thread's commands and the feeder's packets come through lock-free rings, and what the sound
// thread has to say goes back through another ring and an atomic.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "audio/desktop/audio_internal.h"

namespace {

void post_event(AudioSystem* system, const SoundEvent& event) {
  // A main thread that stopped reading for many seconds misses the oldest news, never the sound thread's turn.
  system->events.push(event);
}

void apply_command(AudioSystem* system, const SoundCommand& command) {
  if (command.slot < 0 || command.slot >= static_cast<int>(system->channel_slots.size())) return;
  SoundChannel& channel = system->channel_slots[static_cast<size_t>(command.slot)]->sound_side;
  switch (command.kind) {
    case SoundCommand::PLAY:
      channel = SoundChannel{};
      channel.active = true;
      channel.paused = command.paused;
      channel.fed = command.fed;
      channel.fade = fade_make(system->rate, !command.paused);
      channel.generation = command.generation;
      channel.report_start = !command.paused;
      break;
    case SoundCommand::STOP: channel.active = false; break;
    case SoundCommand::PAUSE:
      channel.paused = true;
      fade_out(&channel.fade);
      break;
    case SoundCommand::RESUME:
    case SoundCommand::SEEK:
      if (command.kind == SoundCommand::RESUME) channel.paused = false;
      channel.seek_pending = true;
      channel.wanted = command.generation;
      channel.report_start = !channel.paused;
      fade_out(&channel.fade);
      break;
  }
}

void report_start(AudioSystem* system, int slot, SoundChannel* channel, int64_t block_start, int done) {
  if (!channel->report_start) return;
  channel->report_start = false;
  SoundEvent event;
  event.kind = SoundEvent::STARTED;
  event.slot = slot;
  event.generation = channel->generation;
  event.frame = static_cast<double>(block_start + done);
  post_event(system, event);
}

// Adds one channel's next frames to out, through its fade. A pending seek splits the block where the
// fade-out ends: old sound before, new sound after. Where the feeder has nothing decoded (the track
// has ended, or the feeder is behind), the channel adds silence, and its sound comes back with a
// fade-in.
void mix_channel(AudioSystem* system, int slot, AudioChannel* owner, float* out, int frames, int64_t block_start) {
  SoundChannel* channel = &owner->sound_side;
  const int channels = system->channels;
  if (!channel->fed || !owner->feed) {
    // A track that could not be opened plays as silence, heard from now.
    report_start(system, slot, channel, block_start, 0);
    return;
  }
  SpscRing<SoundPacket>& ring = owner->feed->ring;
  float block[packet_frames * max_output_channels];
  for (int done = 0; done < frames;) {
    if (channel->seek_pending && fade_silent(channel->fade)) {
      channel->generation = channel->wanted;
      channel->seek_pending = false;
      channel->packet_offset = 0;
      if (!channel->paused) fade_in(&channel->fade);
    }
    if (channel->paused && fade_silent(channel->fade)) return;
    // Packets of earlier plays and seeks are dropped unheard.
    SoundPacket* packet = ring.front();
    while (packet && packet->generation < channel->generation) {
      ring.pop();
      channel->packet_offset = 0;
      packet = ring.front();
    }
    if (!packet || packet->generation != channel->generation) {
      // Nothing decoded yet: silence now. A fade-out has nothing left to take away, so a pending
      // seek is carried out at once. Sound that comes back comes with a fade-in; a play not heard
      // yet starts as it would have had its first packet been there: from its first frame, unfaded.
      if (channel->sounded || !channel->fade.rising) channel->fade.at = 0;
      if (!channel->seek_pending) return;
      channel->generation = channel->wanted;
      channel->seek_pending = false;
      channel->packet_offset = 0;
      if (channel->paused) continue;
      if (channel->sounded)
        fade_in(&channel->fade);
      else
        channel->fade = fade_make(system->rate, true);
      continue;
    }
    if (packet->end) {
      // Past the end of the track: silence, which is what is heard from here.
      report_start(system, slot, channel, block_start, done);
      return;
    }
    int part = std::min(frames - done, packet->frames - channel->packet_offset);
    if (channel->seek_pending) {
      fade_out(&channel->fade);
      part = std::min(part, fade_frames_to_silence(channel->fade));
      if (part == 0) continue;
    } else {
      report_start(system, slot, channel, block_start, done);
    }
    const size_t samples = static_cast<size_t>(part) * static_cast<size_t>(channels);
    channel->sounded = true;
    std::memcpy(block, packet->samples + static_cast<size_t>(channel->packet_offset) * channels,
                samples * sizeof(float));
    fade_apply(&channel->fade, block, part, channels);
    float* to = out + static_cast<size_t>(done) * channels;
    for (size_t i = 0; i < samples; ++i) to[i] += block[i];
    channel->packet_offset += part;
    if (channel->packet_offset == packet->frames) {
      ring.pop();
      channel->packet_offset = 0;
    }
    done += part;
  }
}

}  // namespace

void audio_pull(AudioSystem* system, float* out, int frames) {
  std::memset(out, 0, static_cast<size_t>(frames) * static_cast<size_t>(system->channels) * sizeof(float));
  SoundCommand command;
  while (system->commands.pop(&command)) apply_command(system, command);
  const int64_t block_start = system->frames_pulled.load(std::memory_order_relaxed);
  const int slots = static_cast<int>(system->channel_slots.size());
  for (int slot = 0; slot < slots; ++slot) {
    AudioChannel* owner = system->channel_slots[static_cast<size_t>(slot)].get();
    SoundChannel* channel = &owner->sound_side;
    // A paused channel plays on until its fade-out has taken its sound away.
    if (!channel->active || (channel->paused && fade_silent(channel->fade))) continue;
    mix_channel(system, slot, owner, out, frames, block_start);
  }
  system->frames_pulled.store(block_start + frames, std::memory_order_release);
}

void audio_report_heard(AudioSystem* system, double now, double heard) {
  SoundEvent event;
  event.kind = SoundEvent::HEARD;
  event.now = now;
  event.frame = heard;
  event.written = system->frames_pulled.load(std::memory_order_relaxed);
  post_event(system, event);
}

void audio_report_delay(AudioSystem* system, double now, double delay_frames) {
  audio_report_heard(system, now,
                     static_cast<double>(system->frames_pulled.load(std::memory_order_relaxed)) - delay_frames);
}

void audio_output_lost(AudioSystem* system, const std::string& reason) {
  if (system->lost_claimed.exchange(true)) return;
  std::snprintf(system->lost_reason, sizeof system->lost_reason, "%s", reason.c_str());
  system->output_lost.store(true, std::memory_order_release);
}

void take_sound_events(AudioSystem* system) {
  HeardClock* clock = &system->clock;
  SoundEvent event;
  while (system->events.pop(&event)) {
    if (event.kind == SoundEvent::HEARD) {
      clock->frames_written = event.written;
      heard_clock_report(clock, event.now, event.frame);
      continue;
    }
    if (event.slot < 0 || event.slot >= static_cast<int>(system->channel_slots.size())) continue;
    AudioChannel* channel = system->channel_slots[static_cast<size_t>(event.slot)].get();
    if (channel->active && channel->restart_pending && channel->generation == event.generation) {
      channel->base_frame = event.frame;
      channel->restart_pending = false;
    }
  }
  clock->frames_written = system->frames_pulled.load(std::memory_order_acquire);
}

bool sound_thread_runs(const AudioSystem* system) {
  return system->backend && system->backend != &backend_silent && !system->output_lost.load();
}

void post_sound_command(AudioSystem* system, const SoundCommand& command) {
  if (!sound_thread_runs(system)) return;
  // The sound thread takes every command at its next block; a full ring means it has stopped for a
  // while: give it a little time, then go on without it rather than hang the show.
  for (int tries = 0; !system->commands.push(command) && tries < 200; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void stop_channel(AudioChannel* channel) {
  AudioSystem* system = channel->system;
  SoundCommand command;
  command.kind = SoundCommand::STOP;
  command.slot = channel->slot;
  post_sound_command(system, command);
  feed_channel(channel, nullptr, ++channel->generation);
  channel->active = false;
  channel->sound = nullptr;
  channel->group = nullptr;
  channel->paused = false;
  channel->base_ms = channel->base_frame = 0;
  channel->restart_pending = false;
}
