// Small MP3 files made on the spot with libmp3lame, with the LAME tag that records the encoder's
// delay and padding, for tests of the decoder and the audio layer.
#pragma once

#include <string>
#include <vector>

#include "temp_dir.h"

// Encodes interleaved float samples (channels 1 or 2) at 128 kbit/s CBR; false when encoding fails.
bool write_test_mp3(const std::string& path, const std::vector<float>& samples, int rate, int channels);

// A few tones of unrelated pitches with fixed phases, frames long: no two shifts of it look alike.
std::vector<float> test_tones(int rate, int channels, size_t frames);
