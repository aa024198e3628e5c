// Linux's outputs: a PipeWire server, a PulseAudio server, ALSA's default device. No sound at all is
// an ordinary Linux machine (a build server, a headless box), so nothing is said about it.
#include "audio/desktop/audio_internal.h"

namespace {

// The file output plays to nobody: it is only ever named.
const AudioBackend* const search_order[] = {&backend_pipewire, &backend_pulse, &backend_alsa, nullptr};
const AudioBackend* const all_backends[] = {&backend_pipewire, &backend_pulse,  &backend_alsa,
                                            &backend_file,     &backend_silent, nullptr};

}  // namespace

// PipeWire's graph takes every cycle from the stream's thread as the cycle comes: a thread that is
// not real-time misses cycles on a loaded machine, and no buffer of the client's can cover them.
// PipeWire's PulseAudio service keeps a second of sound in the server instead (output_pulse.cpp).
const OutputTable output_table = {search_order, all_backends,      "pipewire, pulse, alsa, file or none",
                                  false,        &backend_pipewire, &backend_pulse};
