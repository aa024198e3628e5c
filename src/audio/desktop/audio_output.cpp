// Choosing the output: MARROWICK_AUDIO names one (pipewire, pulse, alsa, sdl, none); otherwise the
// first of PipeWire, PulseAudio and ALSA that opens, and the silent clock when none does. Also what
// happens when the output goes away in the middle of the show.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/desktop/audio_internal.h"

namespace {

// SDL is left out of the search: it cannot say how late its device plays (SDL 2.26), and every
// server it would reach is tried natively first. It stays for comparison and for its file output.
const AudioBackend* const search_order[] = {&backend_pipewire, &backend_pulse, &backend_alsa};
const AudioBackend* const all_backends[] = {&backend_pipewire, &backend_pulse, &backend_alsa, &backend_sdl,
                                            &backend_silent};

bool try_open(AudioSystem* system, const AudioBackend* backend, std::string* reason) {
  system->output_lost = false;
  system->lost_claimed = false;
  system->frames_pulled = 0;
  system->deep_buffer = false;
  if (!backend->open(system, reason)) return false;
  system->backend = backend;
  return true;
}

}  // namespace

bool open_output(AudioSystem* system) {
  const char* forced = std::getenv("MARROWICK_AUDIO");
  std::string reason;
  if (forced && *forced) {
    for (const AudioBackend* backend : all_backends) {
      if (std::strcmp(backend->name, forced) != 0) continue;
      if (try_open(system, backend, &reason)) return backend != &backend_silent;
      std::fprintf(stderr, "marrowick: MARROWICK_AUDIO=%s: %s; going on with a silent clock\n", forced,
                   reason.c_str());
      try_open(system, &backend_silent, &reason);
      return false;
    }
    std::fprintf(stderr,
                 "marrowick: MARROWICK_AUDIO=%s: not an output (pipewire, pulse, alsa, sdl or none); "
                 "going on with a silent clock\n",
                 forced);
    try_open(system, &backend_silent, &reason);
    return false;
  }
  system->open_timed_out = false;
  std::string waited;  // why the first output that kept us waiting was given up
  for (const AudioBackend* backend : search_order) {
    if (try_open(system, backend, &reason)) return true;
    if (system->open_timed_out && waited.empty()) waited = reason;
  }
  // No sound here at all is an ordinary machine (a build server, a headless box): nothing to say.
  // A server that is there but does not answer is worth one line.
  if (!waited.empty())
    std::fprintf(stderr, "marrowick: no sound output answered in time (%s); going on with a silent clock\n",
                 waited.c_str());
  try_open(system, &backend_silent, &reason);
  return false;
}

void close_output(AudioSystem* system) {
  if (system->backend) system->backend->close(system);
  system->backend = nullptr;
  system->output = nullptr;
}

void check_output(AudioSystem* system) {
  if (!system->output_lost || system->backend == &backend_silent || !system->backend) return;
  const char* name = system->backend->name;
  std::string reason;
  {
    std::lock_guard<std::mutex> hold(system->lock);
    take_sound_events(system);
    reason = system->lost_reason;
    const double now = monotonic_seconds();
    heard_clock_go_silent(&system->clock, now);
    // A channel waiting for its first block starts here, as it would on the silent clock.
    const double heard = heard_clock_frames(&system->clock, now);
    for (const auto& slot : system->channel_slots) {
      if (slot->restart_pending) {
        slot->base_frame = heard;
        slot->restart_pending = false;
      }
    }
  }
  system->backend->close(system);
  system->output = nullptr;
  system->backend = &backend_silent;
  std::fprintf(stderr, "marrowick: the sound output (%s) went away (%s); the show goes on without sound\n", name,
               reason.c_str());
}
