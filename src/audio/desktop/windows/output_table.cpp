// Windows's output: the default device through WASAPI. A Windows machine without a sound device is
// unusual, so the viewer is told in one line that the show plays without sound.
#include "audio/desktop/audio_internal.h"

namespace {

const AudioBackend* const search_order[] = {&backend_wasapi, nullptr};
const AudioBackend* const all_backends[] = {&backend_wasapi, &backend_silent, nullptr};

}  // namespace

const OutputTable output_table = {search_order, all_backends, "wasapi or none", true, nullptr, nullptr};
