// Linux's outputs: a PipeWire server, a PulseAudio server, ALSA's default device. No sound at all is
// an ordinary Linux machine (a build server, a headless box), so nothing is said about it.
#include "audio/desktop/output.h"

namespace {

// The file output plays to nobody: it is only ever named.
const AudioOutput* const search_order[] = {&output_pipewire, &output_pulse, &output_alsa, nullptr};
const AudioOutput* const all_outputs[] = {&output_pipewire, &output_pulse,  &output_alsa,
                                          &output_file,     &output_silent, nullptr};

}  // namespace

// PipeWire's graph takes every cycle from the stream's thread as the cycle comes: a thread that is
// not real-time misses cycles on a loaded machine, and no buffer of the client's can cover them.
// PipeWire's PulseAudio service keeps a second of sound in the server instead (output_pulse.cpp).
const OutputTable output_table = {search_order, all_outputs,      "pipewire, pulse, alsa, file or none",
                                  false,        &output_pipewire, &output_pulse};
