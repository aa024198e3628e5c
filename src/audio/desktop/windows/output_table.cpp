// Windows's output: the default device through WASAPI. A Windows machine without a sound device is
// unusual, so the viewer is told in one line that the show plays without sound.
#include "audio/desktop/output.h"

namespace {

const AudioOutput* const search_order[] = {&output_wasapi, nullptr};
const AudioOutput* const all_outputs[] = {&output_wasapi, &output_silent, nullptr};

}  // namespace

const OutputTable output_table = {search_order, all_outputs, "wasapi or none", true, nullptr, nullptr};
