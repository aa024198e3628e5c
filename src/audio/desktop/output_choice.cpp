// Choosing the output: MARROWICK_AUDIO names one of the platform's outputs (output_table); otherwise the
// first of its search order that opens, and the silent clock when none does. Also what happens when
// the output goes away in the middle of the show.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/desktop/output_choice.h"

#include "audio/desktop/mixer.h"
#include "audio/desktop/output.h"

namespace {

bool try_open(AudioSystem* system, const AudioOutput* output, std::string* reason) {
  system->output_lost = false;
  system->lost_claimed = false;
  system->frames_pulled = 0;
  system->deep_buffer = false;
  system->output_record = nullptr;
  if (!output->open(system, reason)) {
    output->close(system);
    system->output_record = nullptr;
    return false;
  }
  system->output = output;
  system->sound_thread = output != &output_silent;
  return true;
}

}  // namespace

bool open_output(AudioSystem* system) {
  const char* forced = std::getenv("MARROWICK_AUDIO");
  std::string reason;
  if (forced && *forced) {
    for (const AudioOutput* const* entry = output_table.all; *entry; ++entry) {
      const AudioOutput* output = *entry;
      if (std::strcmp(output->name, forced) != 0) continue;
      if (try_open(system, output, &reason)) return output != &output_silent;
      std::fprintf(stderr, "marrowick: MARROWICK_AUDIO=%s: %s; going on with a silent clock\n", forced, reason.c_str());
      try_open(system, &output_silent, &reason);
      return false;
    }
    std::fprintf(stderr, "marrowick: MARROWICK_AUDIO=%s: not an output (%s); going on with a silent clock\n", forced,
                 output_table.names);
    try_open(system, &output_silent, &reason);
    return false;
  }
  system->open_timed_out = false;
  std::string waited;  // why the first output that kept us waiting was given up
  for (const AudioOutput* const* entry = output_table.search_order; *entry; ++entry) {
    if (try_open(system, *entry, &reason)) {
      if (*entry != output_table.fragile_without_realtime || !system->deep_buffer) return true;
      // Opened, but its thread could not be real-time: the other output, where one answers.
      close_output(system);
      std::string instead_reason;
      if (try_open(system, output_table.instead_without_realtime, &instead_reason)) return true;
      if (try_open(system, *entry, &reason)) return true;
    }
    if (system->open_timed_out && waited.empty()) waited = reason;
  }
  // A server that is there but does not answer is worth one line. Whether a machine without sound is
  // ordinary (a Linux build server) or worth a line too is the platform's.
  if (!waited.empty())
    std::fprintf(stderr, "marrowick: no sound output answered in time (%s); going on with a silent clock\n",
                 waited.c_str());
  else if (output_table.tell_when_none_opens)
    std::fprintf(stderr, "marrowick: %s; the show goes on without sound\n", reason.c_str());
  try_open(system, &output_silent, &reason);
  return false;
}

void close_output(AudioSystem* system) {
  if (system->output) system->output->close(system);
  system->output = nullptr;
  system->output_record = nullptr;
  system->sound_thread = false;
}

void check_output(AudioSystem* system) {
  if (!system->output_lost || system->output == &output_silent || !system->output) return;
  const char* name = system->output->name;
  std::string reason;
  {
    std::lock_guard<std::mutex> hold(system->lock);
    take_sound_events(system);
    reason = system->lost_reason;
    const double now = monotonic_seconds();
    heard_clock_go_silent(&system->clock, now);
    // A voice waiting for its first block starts here, as it would on the silent clock.
    const double heard = heard_clock_frames(&system->clock, now);
    for (const auto& slot : system->voices) {
      if (slot->restart_pending) {
        slot->base_frame = heard;
        slot->restart_pending = false;
      }
    }
  }
  system->output->close(system);
  system->output_record = nullptr;
  system->output = &output_silent;
  system->sound_thread = false;
  std::fprintf(stderr, "marrowick: the sound output (%s) went away (%s); the show goes on without sound\n", name,
               reason.c_str());
}
