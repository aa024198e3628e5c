// MP3 test files made with libmp3lame.
#include "test_mp3.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <lame/lame.h>

// Turns float samples into a constant-bit-rate MP3 held in memory, writes it out in one piece, and
// generates the tones that tests encode. The settings must all be made before lame_init_params,
// the flush must follow the encoding, and the tag is fetched after the flush, when delay and
// padding are known. From then on the encoder is closed before the file is opened, so a failed
// encoding leaves any file at the path untouched.
bool write_test_mp3(const std::string& path, const std::vector<float>& samples, int rate, int channels) {
  lame_global_flags* lame = lame_init();
  if (!lame) return false;
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_VBR(lame, vbr_off);
  lame_set_brate(lame, 128);
  lame_set_quality(lame, 5);
  // The LAME tag (in the first frame) carries the delay and padding that a gapless decoder cuts.
  lame_set_bWriteVbrTag(lame, 1);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return false;
  }
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  // Room for 1.25 bytes a frame plus fixed reserves, since the flush and the tag use this buffer
  // too: 4410 frames give 5512 + 23584 = 29096 bytes.
  std::vector<unsigned char> mp3(frames * 5 / 4 + 7200 + 16384);
  int size = 0;
  if (channels == 2) {
    size = lame_encode_buffer_interleaved_ieee_float(lame, samples.data(), static_cast<int>(frames), mp3.data(),
                                                     static_cast<int>(mp3.size()));
  } else {
    // This call takes one pointer per channel, so a mono track passes the same samples twice.
    size = lame_encode_buffer_ieee_float(lame, samples.data(), samples.data(), static_cast<int>(frames), mp3.data(),
                                         static_cast<int>(mp3.size()));
  }
  bool ok = size >= 0;
  if (ok) {
    const int tail = lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    ok = tail >= 0;
    size += tail;
  }
  if (ok) {
    // The empty first frame that the encoder left is overwritten with the finished tag.
    const size_t tag = lame_get_lametag_frame(lame, mp3.data(), mp3.size());
    ok = tag > 0 && tag <= static_cast<size_t>(size);
  }
  lame_close(lame);
  if (!ok) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  ok = std::fwrite(mp3.data(), 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also reports buffered data that could not be written.
  return std::fclose(file) == 0 && ok;
}

std::vector<float> test_tones(int rate, int channels, size_t frames) {
  const double pi = 3.14159265358979323846;
  const double pitches[] = {187.0, 331.0, 547.0, 1033.0, 2311.0};
  std::vector<float> samples(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      double value = 0;
      // Channel 1 is tuned 1% higher (187 Hz becomes 188.87 Hz), so swapped or merged channels
      // show. Five sines scaled by 0.15 stay within 0.75, clear of clipping.
      for (int k = 0; k < 5; ++k) value += std::sin(2 * pi * pitches[k] * (1.0 + 0.01 * c) * i / rate + k * 1.3);
      samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = static_cast<float>(0.15 * value);
    }
  }
  return samples;
}
