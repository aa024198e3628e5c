// The sound thread's side of the layer: the next block of the mix, made from the packets that the
// feeder decoded ahead, and what the sound thread tells the main thread. Nothing here waits: the
// main thread's commands and the feeder's packets come through lock-free rings, and what the sound
// thread has to say goes back through another ring and an atomic.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "audio/desktop/mixer.h"

void post_sound_event(AudioSystem* system, const SoundEvent& event) { system->events.push(event); }

namespace {

void apply_command(AudioSystem* system, const SoundCommand& command) {
  if (command.slot < 0 || command.slot >= static_cast<int>(system->voices.size())) return;
  SoundVoice& voice = system->voices[static_cast<size_t>(command.slot)]->sound_side;
  switch (command.kind) {
    case SoundCommand::PLAY:
      voice = SoundVoice{};
      voice.active = true;
      voice.paused = command.paused;
      voice.fed = command.fed;
      voice.fade = fade_make(system->rate, !command.paused);
      voice.generation = command.generation;
      voice.report_start = !command.paused;
      break;
    case SoundCommand::STOP: voice.active = false; break;
    case SoundCommand::PAUSE:
      voice.paused = true;
      fade_out(&voice.fade);
      break;
    case SoundCommand::RESUME:
    case SoundCommand::SEEK:
      if (command.kind == SoundCommand::RESUME) voice.paused = false;
      voice.seek_pending = true;
      voice.wanted = command.generation;
      voice.report_start = !voice.paused;
      fade_out(&voice.fade);
      break;
  }
}

void report_start(AudioSystem* system, int slot, SoundVoice* voice, int64_t block_start, int done) {
  if (!voice->report_start) return;
  voice->report_start = false;
  SoundEvent event;
  event.kind = SoundEvent::STARTED;
  event.slot = slot;
  event.generation = voice->generation;
  event.frame = static_cast<double>(block_start + done);
  post_sound_event(system, event);
}

// Adds one voice's next frames to out, through its fade. A pending seek splits the block where the
// fade-out ends: old sound before, new sound after. Where the feeder has nothing decoded (the track
// has ended, or the feeder is behind), the voice adds silence, and its sound comes back with a
// fade-in.
void mix_voice(AudioSystem* system, int slot, AudioVoice* owner, float* out, int frames, int64_t block_start) {
  SoundVoice* voice = &owner->sound_side;
  const int channels = system->channels;
  if (!voice->fed || !owner->feed) {
    // A track that could not be opened plays as silence, heard from now.
    report_start(system, slot, voice, block_start, 0);
    return;
  }
  SpscRing<SoundPacket>& ring = owner->feed->ring;
  float block[packet_frames * max_output_channels];
  for (int done = 0; done < frames;) {
    if (voice->seek_pending && fade_silent(voice->fade)) {
      voice->generation = voice->wanted;
      voice->seek_pending = false;
      voice->packet_offset = 0;
      if (!voice->paused) fade_in(&voice->fade);
    }
    if (voice->paused && fade_silent(voice->fade)) return;
    // Packets of earlier plays and seeks are dropped unheard.
    SoundPacket* packet = ring.front();
    while (packet && packet->generation < voice->generation) {
      ring.pop();
      voice->packet_offset = 0;
      packet = ring.front();
    }
    if (!packet || packet->generation != voice->generation) {
      // Nothing decoded yet: silence now. A fade-out has nothing left to take away, so a pending
      // seek is carried out at once. Sound that comes back comes with a fade-in; a play not heard
      // yet starts as it would have had its first packet been there: from its first frame, unfaded.
      if (voice->sounded || !voice->fade.rising) voice->fade.at = 0;
      if (!voice->seek_pending) return;
      voice->generation = voice->wanted;
      voice->seek_pending = false;
      voice->packet_offset = 0;
      if (voice->paused) continue;
      if (voice->sounded)
        fade_in(&voice->fade);
      else
        voice->fade = fade_make(system->rate, true);
      continue;
    }
    if (packet->end) {
      // Past the end of the track: silence, which is what is heard from here.
      report_start(system, slot, voice, block_start, done);
      return;
    }
    int part = std::min(frames - done, packet->frames - voice->packet_offset);
    if (voice->seek_pending) {
      fade_out(&voice->fade);
      part = std::min(part, fade_frames_to_silence(voice->fade));
      if (part == 0) continue;
    } else {
      report_start(system, slot, voice, block_start, done);
    }
    const size_t samples = static_cast<size_t>(part) * static_cast<size_t>(channels);
    voice->sounded = true;
    std::memcpy(block, packet->samples + static_cast<size_t>(voice->packet_offset) * channels, samples * sizeof(float));
    fade_apply(&voice->fade, block, part, channels);
    float* to = out + static_cast<size_t>(done) * channels;
    for (size_t i = 0; i < samples; ++i) to[i] += block[i];
    voice->packet_offset += part;
    if (voice->packet_offset == packet->frames) {
      ring.pop();
      voice->packet_offset = 0;
    }
    done += part;
  }
}

}  // namespace

void mix_voices(AudioSystem* system, float* out, int frames) {
  std::memset(out, 0, static_cast<size_t>(frames) * static_cast<size_t>(system->channels) * sizeof(float));
  SoundCommand command;
  while (system->commands.pop(&command)) apply_command(system, command);
  const int64_t block_start = system->frames_pulled.load(std::memory_order_relaxed);
  const int slots = static_cast<int>(system->voices.size());
  for (int slot = 0; slot < slots; ++slot) {
    AudioVoice* owner = system->voices[static_cast<size_t>(slot)].get();
    SoundVoice* voice = &owner->sound_side;
    // A paused voice plays on until its fade-out has taken its sound away.
    if (!voice->active || (voice->paused && fade_silent(voice->fade))) continue;
    mix_voice(system, slot, owner, out, frames, block_start);
  }
  system->frames_pulled.store(block_start + frames, std::memory_order_release);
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
    if (event.slot < 0 || event.slot >= static_cast<int>(system->voices.size())) continue;
    AudioVoice* voice = system->voices[static_cast<size_t>(event.slot)].get();
    if (voice->active && voice->restart_pending && voice->generation == event.generation) {
      voice->base_frame = event.frame;
      voice->restart_pending = false;
    }
  }
  clock->frames_written = system->frames_pulled.load(std::memory_order_acquire);
}

bool sound_thread_runs(const AudioSystem* system) { return system->sound_thread && !system->output_lost.load(); }

void post_sound_command(AudioSystem* system, const SoundCommand& command) {
  if (!sound_thread_runs(system)) return;
  // The sound thread takes every command at its next block; a full ring means it has stopped for a
  // while: give it a little time, then go on without it rather than hang the show.
  for (int tries = 0; !system->commands.push(command) && tries < 200; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void stop_voice(AudioVoice* voice) {
  AudioSystem* system = voice->system;
  SoundCommand command;
  command.kind = SoundCommand::STOP;
  command.slot = voice->slot;
  post_sound_command(system, command);
  feed_voice(voice, nullptr, ++voice->generation);
  voice->active = false;
  voice->sound = nullptr;
  voice->group = nullptr;
  voice->paused = false;
  voice->base_ms = voice->base_frame = 0;
  voice->restart_pending = false;
}
