// No output: nothing is played and the clock runs with the monotonic clock, so the show keeps time.
#include "audio/desktop/audio_internal.h"

namespace {

bool open_silent(AudioSystem* system, std::string*) {
  system->rate = 48000;
  system->channels = 2;
  heard_clock_start(&system->clock, system->rate, 1, 0, true, monotonic_seconds());
  return true;
}

void close_silent(AudioSystem*) {}

}  // namespace

const AudioBackend backend_silent = {"none", open_silent, close_silent};
