// Small MP3 files made on the spot with libmp3lame, with the LAME tag that records the encoder's
// delay and padding, for tests of the decoder and the audio layer.
#pragma once

#include <string>
#include <vector>

// Encodes interleaved float samples (channels 1 or 2) at 128 kbit/s CBR; false when encoding fails.
bool write_test_mp3(const std::string& path, const std::vector<float>& samples, int rate, int channels);

// A few tones of unrelated pitches with fixed phases, frames long: no two shifts of it look alike.
std::vector<float> test_tones(int rate, int channels, size_t frames);

// A fresh directory under /tmp, removed with its files when the object goes.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};
