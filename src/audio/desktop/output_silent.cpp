// No output: nothing is played and the clock runs with the monotonic clock, so the show keeps time.
#include "audio/desktop/output.h"

namespace {

bool open_silent(AudioSystem* system, std::string*) {
  output_opened_unheard(system, 48000, 2, 1024);
  return true;
}

void close_silent(AudioSystem*) {}

}  // namespace

const AudioOutput output_silent = {"none", open_silent, close_silent};
