// The gain ramps around seeks and pauses: full gain leaves the sound untouched, a ramp takes it to
// silence in fade_ms without a step, and turning back half-way is as smooth.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/fade.h"

namespace {

// A block of constant samples, so that what comes out is the gain itself.
std::vector<float> ones(int frames, int channels) {
  return std::vector<float>(static_cast<size_t>(frames * channels), 1.0f);
}

// Samples are interleaved, so the neighbour one frame back in the same channel lies `channels`
// places earlier. A block of fewer than two frames gives 0.
float largest_step(const std::vector<float>& samples, int channels) {
  float largest = 0;
  for (size_t i = static_cast<size_t>(channels); i < samples.size(); ++i)
    largest = std::max(largest, std::fabs(samples[i] - samples[i - static_cast<size_t>(channels)]));
  return largest;
}

TEST(Fade, RampLengthFollowsTheRate) {
  struct Case {
    int rate, frames;
  };
  // The lengths are 5 ms of frames rounded to the nearest: 44100 Hz gives 220.5 and so 221, 22050
  // Hz gives 110.25 and so 110. At 100 Hz half a frame becomes 1, so the ramp is not empty.
  const Case cases[] = {{44100, 221}, {48000, 240}, {22050, 110}, {8000, 40}, {100, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(fade_make(c.rate, true).ramp_frames, c.frames) << c.rate;
  }
}

TEST(Fade, FullGainLeavesTheSamplesAsTheyAre) {
  Fade fade = fade_make(44100, true);
  std::vector<float> samples = {0.25f, -0.5f, 0.75f, -1.0f, 0.125f, 0.3f};
  const std::vector<float> before = samples;
  fade_apply(&fade, samples.data(), 3, 2);
  EXPECT_EQ(samples, before);
  EXPECT_FALSE(fade_silent(fade));
  // -1 means that no silence is coming, as distinct from 0, which means it has been reached.
  EXPECT_EQ(fade_frames_to_silence(fade), -1);
}

TEST(Fade, OutThenInWithoutAStep) {
  for (int channels : {1, 2}) {
    Fade fade = fade_make(44100, true);
    const int ramp = fade.ramp_frames;
    fade_out(&fade);
    EXPECT_EQ(fade_frames_to_silence(fade), ramp);
    // The 50 frames past the ramp show that the gain stays at its end value.
    std::vector<float> out = ones(ramp + 50, channels);
    fade_apply(&fade, out.data(), ramp + 50, channels);
    EXPECT_EQ(out[0], 1.0f) << "the ramp starts where the sound is";
    for (size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1] + 1e-7f) << "falls only, sample " << i;
    for (int i = ramp; i < ramp + 50; ++i) ASSERT_EQ(out[static_cast<size_t>(i * channels)], 0.0f) << "silent at " << i;
    EXPECT_TRUE(fade_silent(fade));
    EXPECT_EQ(fade_frames_to_silence(fade), 0);
    // A raised cosine over the ramp steps by at most pi/2 per ramp length.
    const float bound = 1.5708f / ramp + 1e-6f;
    EXPECT_LE(largest_step(out, channels), bound);

    // The same Fade carries on from silence, since its state lasts from one block to the next.
    fade_in(&fade);
    std::vector<float> in = ones(ramp + 50, channels);
    fade_apply(&fade, in.data(), ramp + 50, channels);
    EXPECT_EQ(in[0], 0.0f) << "the ramp starts from silence";
    for (int i = ramp; i < ramp + 50; ++i) ASSERT_EQ(in[static_cast<size_t>(i * channels)], 1.0f) << "full at " << i;
    EXPECT_LE(largest_step(in, channels), bound);
    EXPECT_FALSE(fade_silent(fade));
  }
}

TEST(Fade, TurningBackHalfWayDoesNotStep) {
  Fade fade = fade_make(48000, true);
  const int ramp = fade.ramp_frames;
  std::vector<float> all;
  fade_out(&fade);
  // At 48000 Hz the ramp is 240 frames, so this block covers 80 and leaves 160 to silence. A
  // raised cosine has fallen to about 0.75 by then, well above the 0.3 checked below.
  std::vector<float> block = ones(ramp / 3, 1);
  fade_apply(&fade, block.data(), ramp / 3, 1);
  all.insert(all.end(), block.begin(), block.end());
  EXPECT_EQ(fade_frames_to_silence(fade), ramp - ramp / 3);
  fade_in(&fade);
  block = ones(ramp, 1);
  fade_apply(&fade, block.data(), ramp, 1);
  // Both blocks are joined so that the step across the turn is measured too.
  all.insert(all.end(), block.begin(), block.end());
  EXPECT_GT(*std::min_element(all.begin(), all.end()), 0.3f) << "never reached silence";
  EXPECT_EQ(all.back(), 1.0f);
  EXPECT_LE(largest_step(all, 1), 1.5708f / ramp + 1e-6f);
}

}  // namespace
