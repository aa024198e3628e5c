// The committed soundtrack "data/whathappened.mp3", decoded by the show's own audio layer: its
// format and length, and its accents still on the show's beats once the encoder's delay is trimmed.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mp3_decoder.h"
#include "onset.h"
#include "show/first_timeline.h"

namespace {

struct Decoded {
  int rate = 0;
  int channels = 0;
  std::vector<float> samples;  // interleaved
  std::string error;
};

const Decoded& decoded() {
  static const Decoded d = [] {
    Decoded out;
    Mp3Decoder* decoder = mp3_decoder_open("data/whathappened.mp3", &out.error);
    if (!decoder) return out;
    out.rate = mp3_decoder_rate(decoder);
    out.channels = mp3_decoder_channels(decoder);
    const size_t channels = static_cast<size_t>(out.channels);
    std::vector<float> block(4096 * channels);
    while (size_t got = mp3_decoder_read(decoder, block.data(), 4096)) {
      out.samples.insert(out.samples.end(), block.begin(), block.begin() + got * channels);
    }
    mp3_decoder_close(decoder);
    return out;
  }();
  return d;
}

}  // namespace

TEST(MusicTrack, IsStereoAt44100HzAndOutlastsTheShow) {
  const Decoded& d = decoded();
  ASSERT_TRUE(d.error.empty()) << d.error;
  EXPECT_EQ(d.rate, 44100);
  ASSERT_EQ(d.channels, 2);
  const double seconds = static_cast<double>(d.samples.size() / 2) / d.rate;
  EXPECT_GE(seconds, 155.5);
  EXPECT_LT(seconds, 160.0);
}

TEST(MusicTrack, AccentsLandOnTheBeatsAfterDecoding) {
  const Decoded& d = decoded();
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.channels, 2);
  std::vector<float> mono(d.samples.size() / 2);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (d.samples[2 * i] + d.samples[2 * i + 1]);
  for (const BeatInterval& beat : beat_intervals) {
    SCOPED_TRACE("beat at " + std::to_string(beat.start) + " s");
    // The search reaches past the encoder's delay (about 25 ms), so an untrimmed delay shows as an error.
    const music::Onset onset = music::find_onset(mono, d.rate, beat.start, 0.04);
    ASSERT_TRUE(onset.found);
    EXPECT_NEAR(onset.time, beat.start, 0.010);
    EXPECT_GT(onset.prominence_db, 12.0);
  }
}
