// The streaming MP3 decoder: format, exact (gapless) length, alignment of the first sample, seeking
// and the reasons given for files it cannot read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/desktop/mp3_decoder.h"
#include "test_mp3.h"

namespace {

// These tests write known tones to temporary MP3 files, open them through the decoder's C
// interface and compare what comes back with the tones or with a second decode. The shared path is
// write, open, read blocks until a read returns 0, then close; samples are interleaved floats,
// while lengths and seek positions count frames, one sample per channel. The helpers turn a
// decoder into one flat vector and score how well two vectors match at a given shift. Further
// tests cover seeking, error reasons and conversion of rate and channels.
std::vector<float> decode_all(Mp3Decoder* decoder) {
  const size_t channels = static_cast<size_t>(mp3_decoder_channels(decoder));
  std::vector<float> all, block(1000 * channels);
  // An odd block size on purpose: reads must not depend on the MP3 frame size (1152).
  while (size_t got = mp3_decoder_read(decoder, block.data(), 1000))
    all.insert(all.end(), block.begin(), block.begin() + got * channels);
  return all;
}

// Mean squared difference between decoded and original over the middle of the track, with decoded
// shifted by lag frames.
double difference_at_lag(const std::vector<float>& decoded, const std::vector<float>& original, int channels, int lag) {
  // Signed arithmetic matters here: lag may be negative, and i + lag must not wrap before the
  // cast.
  const long frames = static_cast<long>(original.size()) / channels;
  double sum = 0;
  long count = 0;
  // Leaving out 2000 frames at each end keeps i + lag inside decoded for shifts up to 2000. With
  // 44100 frames and a lag of -1200 or 1200, the indices run from 800 to 43299.
  for (long i = 2000; i < frames - 2000; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double d =
          decoded[static_cast<size_t>((i + lag) * channels + c)] - original[static_cast<size_t>(i * channels + c)];
      sum += d * d;
      ++count;
    }
  }
  // Dividing by the number of samples compared gives a mean square, which can be set directly
  // against the signal's mean power.
  return sum / static_cast<double>(count);
}

}  // namespace

TEST(Mp3Decoder, GivesTheFilesRateChannelsAndExactLength) {
  struct Case {
    int rate, channels;
    // Counted per channel: 22173 stereo frames are 44346 floats. At 1152 samples a frame that is
    // 19 whole MP3 frames and 285 samples over.
    size_t frames;
  };
  // Lengths that are not whole MP3 frames, so padding at the end would show.
  const Case cases[] = {{44100, 2, 22050 + 123}, {44100, 1, 1000}, {48000, 2, 5000}, {22050, 1, 30001}, {32000, 2, 1}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                 std::to_string(c.frames) + " frames");
    const std::string path = dir.file("track.mp3");
    // Each case overwrites the same path, which works because the previous case closed its decoder
    // first.
    ASSERT_TRUE(write_test_mp3(path, test_tones(c.rate, c.channels, c.frames), c.rate, c.channels));
    std::string error;
    Mp3Decoder* decoder = mp3_decoder_open(path.c_str(), &error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_EQ(mp3_decoder_rate(decoder), c.rate);
    EXPECT_EQ(mp3_decoder_channels(decoder), c.channels);
    EXPECT_EQ(mp3_decoder_length(decoder), static_cast<long long>(c.frames));
    const std::vector<float> all = decode_all(decoder);
    EXPECT_EQ(all.size(), c.frames * static_cast<size_t>(c.channels));
    float block[64];
    // The request is in frames, so dividing by the channel count keeps it at 32 floats, within the
    // 64 of block, for mono and stereo alike.
    EXPECT_EQ(mp3_decoder_read(decoder, block, 32 / c.channels), 0u) << "reads at the end give nothing";
    mp3_decoder_close(decoder);
  }
}

TEST(Mp3Decoder, FirstDecodedSampleIsTheFirstSampleOfTheMusic) {
  TempDir dir;
  for (int channels : {1, 2}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    const std::vector<float> original = test_tones(44100, channels, 44100);
    const std::string path = dir.file("tones.mp3");
    ASSERT_TRUE(write_test_mp3(path, original, 44100, channels));
    std::string error;
    Mp3Decoder* decoder = mp3_decoder_open(path.c_str(), &error);
    ASSERT_NE(decoder, nullptr) << error;
    const std::vector<float> decoded = decode_all(decoder);
    mp3_decoder_close(decoder);
    // This has to stop the test on a mismatch, since difference_at_lag takes its bounds from
    // original and indexes decoded with them.
    ASSERT_EQ(decoded.size(), original.size());
    // The encoder delay is 576 + 529 frames: an untrimmed decoder would match best far from lag 0.
    int best_lag = 0;
    double best = 1e30;
    // The range reaches past 576 + 529 = 1105 frames in both directions, so an untrimmed delay
    // would show up as a definite wrong lag instead of just a poor match.
    for (int lag = -1200; lag <= 1200; ++lag) {
      const double d = difference_at_lag(decoded, original, channels, lag);
      if (d < best) {
        best = d;
        best_lag = lag;
      }
    }
    EXPECT_EQ(best_lag, 0);
    double power = 0;
    for (float s : original) power += static_cast<double>(s) * s;
    power /= static_cast<double>(original.size());
    // A hundredth of the power is 20 dB down, which leaves room for the loss of MP3 coding but not
    // for wrong music. This matters because some lag always wins the search, even between
    // unrelated signals.
    EXPECT_LT(best, power / 100) << "decoded music differs from the original by more than 20 dB below it";
  }
}

TEST(Mp3Decoder, SeekingLandsOnTheSameSamplesAsReading) {
  TempDir dir;
  const std::string path = dir.file("tones.mp3");
  ASSERT_TRUE(write_test_mp3(path, test_tones(44100, 2, 88200), 44100, 2));
  std::string error;
  Mp3Decoder* decoder = mp3_decoder_open(path.c_str(), &error);
  ASSERT_NE(decoder, nullptr) << error;
  // Reading to the end first gives the reference and also means that the first seek, to frame 0,
  // has to bring back a decoder that has run out.
  const std::vector<float> all = decode_all(decoder);
  // The positions take in the start, one frame in, one short of the 1152 frame size, the middle
  // and the last frame.
  for (size_t frame : {size_t{0}, size_t{1}, size_t{1151}, size_t{30000}, size_t{88199}}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_TRUE(mp3_decoder_seek(decoder, frame));
    std::vector<float> block(2 * 500);
    const size_t got = mp3_decoder_read(decoder, block.data(), 500);
    // Near the end fewer frames remain than were asked for: from 88199 only 88200 - 88199 = 1 can
    // come back.
    ASSERT_EQ(got, std::min<size_t>(500, 88200 - frame));
    float worst = 0;
    // Frame n starts at float 2 * n in the interleaved stereo reference, so frame 30000 is
    // compared from all[60000].
    for (size_t i = 0; i < got * 2; ++i) worst = std::max(worst, std::fabs(block[i] - all[frame * 2 + i]));
    // A small tolerance is used because the decoder need not reproduce every bit after a jump,
    // only the same samples to within 0.0001.
    EXPECT_LT(worst, 1e-4f);
  }
  mp3_decoder_close(decoder);
}

TEST(Mp3Decoder, FilesItCannotReadGiveAReason) {
  TempDir dir;
  const std::string empty = dir.file("empty.mp3"), text = dir.file("text.mp3"), noise = dir.file("noise.mp3");
  std::FILE* f = std::fopen(empty.c_str(), "wb");
  std::fclose(f);
  f = std::fopen(text.c_str(), "wb");
  for (int i = 0; i < 2000; ++i) std::fprintf(f, "line %d of a text that is not music\n", i);
  std::fclose(f);
  f = std::fopen(noise.c_str(), "wb");
  // The fixed seed makes the noise file the same on every run, so the outcome can't vary with
  // chance byte patterns.
  unsigned state = 12345;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned overflow wraps by definition, which this generator relies on. The top byte is
    // written because the low bits of such a sequence repeat after short periods.
    state = state * 1103515245u + 12345u;
    std::fputc(static_cast<int>(state >> 24), f);
  }
  std::fclose(f);
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {
      {dir.file("missing.mp3"), "No such file or directory"},
      {dir.path, "not an MP3 file"},  // a directory opens but reads nothing
      {empty, "not an MP3 file"},
      {text, "not an MP3 file"},
      {noise, "not an MP3 file"},
  };
  for (const Case& c : cases) {
    std::string error;
    Mp3Decoder* decoder = mp3_decoder_open(c.path.c_str(), &error);
    EXPECT_EQ(decoder, nullptr) << c.path;
    // Only part of the message is matched, so the decoder is free to add more, such as the path.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    // On the expected path decoder is null here, so closing a null decoder is exercised as well.
    mp3_decoder_close(decoder);
  }
}

TEST(Mp3Decoder, ConvertsToTheRateAndChannelsAskedFor) {
  struct Case {
    int rate, channels;
    size_t frames;
    int out_rate, out_channels;
  };
  const Case cases[] = {{22050, 1, 22050, 44100, 2},
                        {48000, 2, 48000, 44100, 2},
                        {44100, 1, 44100, 44100, 2},
                        {44100, 2, 44100, 44100, 1}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz x" + std::to_string(c.channels) + " as " + std::to_string(c.out_rate) +
                 " Hz x" + std::to_string(c.out_channels));
    const std::string path = dir.file("track.mp3");
    ASSERT_TRUE(write_test_mp3(path, test_tones(c.rate, c.channels, c.frames), c.rate, c.channels));
    std::string error;
    Mp3Decoder* native = mp3_decoder_open(path.c_str(), &error);
    ASSERT_NE(native, nullptr) << error;
    // The track at its own rate and channels serves as the reference, so coding loss is in both
    // signals and the comparison is about conversion alone.
    const std::vector<float> plain = decode_all(native);
    mp3_decoder_close(native);
    Mp3Decoder* decoder = mp3_decoder_open_as(path.c_str(), c.out_rate, c.out_channels, &error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_EQ(mp3_decoder_rate(decoder), c.out_rate);
    EXPECT_EQ(mp3_decoder_channels(decoder), c.out_channels);
    const std::vector<float> converted = decode_all(decoder);
    mp3_decoder_close(decoder);
    const double ratio = static_cast<double>(c.out_rate) / c.rate;
    const size_t out_frames = converted.size() / static_cast<size_t>(c.out_channels);
    // The allowance is two source frames, expressed at the output rate, plus one output frame.
    // From 22050 to 44100 Hz the ratio is 2, so 44100 frames are expected, give or take 5.
    EXPECT_NEAR(static_cast<double>(out_frames), c.frames * ratio, 2 * ratio + 1);
    // The music starts at the same moment: compare the first channel on the track's own grid.
    int best_lag = 0;
    double best = 1e30;
    for (int lag = -200; lag <= 200; ++lag) {
      double sum = 0;
      for (size_t i = 1000; i < c.frames - 1000; ++i) {
        // Source frame i falls at i * ratio in the output: at 48000 to 44100 Hz, frame 1000 maps
        // to 918.75, rounded to 919. Skipping 1000 frames at each end keeps j inside converted for
        // lags of up to 200.
        const long j = std::lround(i * ratio) + lag;
        // Stereo folded to mono is expected to be the mean of both channels; in the other cases
        // the first output channel should follow the first source channel.
        const double d = converted[static_cast<size_t>(j) * static_cast<size_t>(c.out_channels)] -
                         (c.channels == 2 && c.out_channels == 1 ? 0.5 * (plain[i * 2] + plain[i * 2 + 1])
                                                                 : plain[i * static_cast<size_t>(c.channels)]);
        // The sums need no averaging, as every lag covers the same frames.
        sum += d * d;
      }
      if (sum < best) {
        best = sum;
        best_lag = lag;
      }
    }
    // One output frame of slack covers the rounding of positions that fall between output samples.
    EXPECT_LE(std::abs(best_lag), 1);
    if (c.channels == 1 && c.out_channels == 2) {
      // Mono spread to stereo must give identical channels, hence exact equality. ASSERT stops at
      // the first differing frame instead of reporting thousands.
      for (size_t i = 0; i < out_frames; ++i) ASSERT_EQ(converted[2 * i], converted[2 * i + 1]) << "frame " << i;
    }
  }
}
