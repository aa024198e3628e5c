// The committed soundtrack "data/whathappened.mp3", decoded by the show's own audio layer: its
// format and length, its accents still on the show's beats once the encoder's delay is trimmed, and
// its loudness and true peak, by libebur128 and by ffmpeg's meter.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/desktop/mp3_decoder.h"
#include "child_process.h"
#include "master.h"
#include "meter.h"
#include "music.h"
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
    EXPECT_GT(onset.prominence_db, 4.0);
  }
}

TEST(MusicTrack, LoudnessAndTruePeakOfARelease) {
  const Decoded& d = decoded();
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.channels, 2);
  std::vector<float> l(d.samples.size() / 2), r(d.samples.size() / 2);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = d.samples[2 * i];
    r[i] = d.samples[2 * i + 1];
  }
  EXPECT_NEAR(music::integrated_loudness(l.data(), r.data(), l.size(), d.rate), -14.0, 0.5);
  EXPECT_LE(music::to_db(music::true_peak(l.data(), r.data(), l.size(), d.rate)), -1.0);

  // The same figures from ffmpeg's EBU R128 meter, which reports them in its closing summary.
  const ChildResult run = run_command({"ffmpeg", "-nostats", "-hide_banner", "-i", "data/whathappened.mp3",
                                       "-filter_complex", "ebur128=peak=true", "-f", "null", "-"},
                                      120.0);
  ASSERT_TRUE(run.exited && run.status == 0) << "ffmpeg failed: " << run.err.substr(0, 500);
  const auto last_value = [&](const std::string& label) {
    const size_t at = run.err.rfind(label);
    return at == std::string::npos ? NAN : std::stod(run.err.substr(at + label.size()));
  };
  const double integrated = last_value("I:");
  const double peak = last_value("Peak:");
  EXPECT_NEAR(integrated, -14.0, 0.5);
  EXPECT_LE(peak, -1.0);
}

TEST(MusicTrack, IsTheSynthesisersRenderOfTheScore) {
  // The committed file must be what make_music renders from the code as it stands: second by second,
  // the decoded track follows a fresh render closely. (make_music may settle on a slightly lower
  // limiter ceiling after encoding; that changes a few peaks, not the music.)
  const Decoded& d = decoded();
  ASSERT_TRUE(d.error.empty()) << d.error;
  ASSERT_EQ(d.channels, 2);
  const music::Bus mix = music::render_track(nullptr);
  ASSERT_GE(d.samples.size() / 2, mix.size());
  double worst = 1.0, worst_at = 0.0;
  for (size_t second = 0; second + 1 < mix.size() / music::kRate; ++second) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = second * music::kRate; i < (second + 1) * music::kRate; ++i) {
      for (int c = 0; c < 2; ++c) {
        const double x = c ? mix.r[i] : mix.l[i];
        const double y = d.samples[2 * i + c];
        xy += x * y;
        xx += x * x;
        yy += y * y;
      }
    }
    if (xx < 1e-6) continue;  // silence: nothing to compare
    const double correlation = xy / std::sqrt(xx * yy);
    if (correlation < worst) {
      worst = correlation;
      worst_at = static_cast<double>(second);
    }
  }
  std::printf("lowest correlation %.5f in the second from %.0f s\n", worst, worst_at);
  EXPECT_GT(worst, 0.98) << "at " << worst_at << " s: run scripts/make-music.sh and commit the result";
}
