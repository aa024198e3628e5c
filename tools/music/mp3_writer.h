// Writing the track as MP3 with LAME: constant bit rate, with the LAME info frame at the start of the
// file, which records the encoder's delay and padding so that a decoder can trim them.
#pragma once

#include <string>

#include "dsp.h"

namespace music {

// False, and a reason in error, when the encoder or the file fails.
bool write_mp3(const Bus& audio, int kbps, const char* path, std::string* error);

}  // namespace music
