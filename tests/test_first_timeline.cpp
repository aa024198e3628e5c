// The first sequence's timelines at their boundary times: cameras, cross-fade, layer and beat rules.
#include <cmath>

#include <gtest/gtest.h>

#include "float_bits.h"
#include "show/first_timeline.h"
#include "show/matrix.h"

TEST(FirstTimeline, CrossFadeAtItsBoundaries) {
  struct Case {
    double T;
    int cam1, cam2;
    float t;
  };
  const float first_ramp_at_21 = static_cast<float>((21.0 - 19.806) / (22.1 - 19.806));
  const Case cases[] = {
      {0, 0, 1, 1},       {19.805, 0, 1, 1}, {19.806, 1, 2, 0}, {21, 1, 2, first_ramp_at_21},
      {22.1, 1, 2, 1},    {31.999, 1, 2, 1}, {32, 2, 0, 0},     {33.5, 2, 0, 0.5f},
      {35, 2, 0, 1},      {40, 2, 0, 1},     {45, 0, 1, 0},     {46.5, 0, 1, 0.5f},
      {48, 0, 1, 1},      {58, 1, 2, 0},     {61, 1, 2, 1},     {71, 2, 1, 0},
      {72.5, 2, 1, 0.5f}, {74, 2, 1, 1},     {84, 1, 0, 0},     {86.999, 1, 0, static_cast<float>((86.999 - 84) / 3)},
      {87, 1, 0, 1},      {96.743, 1, 0, 1},
  };
  for (const Case& c : cases) {
    const CrossFade fade = crossfade_at(c.T);
    EXPECT_EQ(fade.cam1, c.cam1) << "T = " << c.T;
    EXPECT_EQ(fade.cam2, c.cam2) << "T = " << c.T;
    EXPECT_EQ(fade.blend, c.t) << "T = " << c.T;
  }
  EXPECT_NEAR(crossfade_at(21).blend, 0.5205, 1e-4);
  // The ramp is formed in double and rounded once to single precision.
  EXPECT_EQ(float_bits(crossfade_at(20.5).blend), float_bits(static_cast<float>((20.5 - 19.806) / (22.1 - 19.806))));
}

TEST(FirstTimeline, LayerRuleWithStrictBounds) {
  const struct {
    double T;
    int layer;
  } cases[] = {{0, 4},      {9.999, 4},  {10, 5},     {12, 5},   {15.311, 5},
               {15.312, 3}, {19.805, 3}, {19.806, 5}, {49.3, 5}, {96.743, 5}};
  for (const auto& c : cases) EXPECT_EQ(layer_at(c.T), c.layer) << "T = " << c.T;
}

TEST(FirstTimeline, SelectorRuleAtBeatsAndTheMiddleSection) {
  const struct {
    double T;
    int selector;
  } cases[] = {
      {0, 0},    {30.1, 0}, {30.2, 1},   {49.192, 1}, {49.2, 3},   {49.546, 1}, {49.6, 1},
      {52.5, 1}, {72.9, 3}, {73, 3},     {73.05, 0},  {73.06, 0},  {74.2, 3},   {79.1, 3},
      {79.3, 0}, {86.6, 3}, {89.256, 0}, {89.3, 0},   {96.743, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(selector_at(c.T), c.selector) << "T = " << c.T;
}

TEST(FirstTimeline, EveryBeatIsOpenAtBothEnds) {
  for (int i = 0; i < beat_interval_count; ++i) {
    const BeatInterval& beat = beat_intervals[i];
    ASSERT_LT(beat.start, beat.end) << "beat " << i;
    if (i > 0) {
      ASSERT_LT(beat_intervals[i - 1].end, beat.start) << "beat " << i << " overlaps its predecessor";
    }
    EXPECT_EQ(selector_at((beat.start + beat.end) / 2), 3) << "inside beat " << i;
    EXPECT_NE(selector_at(beat.start), 3) << "start of beat " << i;
    EXPECT_NE(selector_at(beat.end), 3) << "end of beat " << i;
  }
  // Their values are held against the published pairs, all 30, in test_show_tables.cpp.
}

TEST(FirstTimeline, CamerasAtTheStart) {
  const LookAtCamera c0 = first_sequence_camera(0, 0);
  EXPECT_EQ(float_bits(c0.eye[0]), float_bits(-0.7035f));
  EXPECT_EQ(c0.eye[1], 3.0029f);
  EXPECT_EQ(c0.eye[2], -13.5945f);
  EXPECT_EQ(c0.target[0], -0.7035f + 10.0f);
  EXPECT_EQ(c0.up[0], 0.0f);
  EXPECT_EQ(c0.up[1], 1.0f);
  EXPECT_EQ(c0.up[2], 0.0f);

  const LookAtCamera c1 = first_sequence_camera(1, 0);
  // Camera 1's eye sits a few single-precision steps off the decimals 0.37 and 1.12.
  EXPECT_EQ(c1.eye[0], std::nextafter(std::nextafter(0.37f, 1.0f), 1.0f));
  EXPECT_EQ(c1.eye[1], std::nextafter(1.12f, 0.0f));
  EXPECT_EQ(c1.eye[2], -6.56f);
  EXPECT_EQ(c1.target[0], 5.688f);
  EXPECT_EQ(c1.target[1], -10.509f);
  EXPECT_EQ(c1.target[2], -1.73f);

  const LookAtCamera c2 = first_sequence_camera(2, 0);
  EXPECT_EQ(c2.eye[0], -2.67f);
  EXPECT_EQ(c2.eye[1], 2.95f);
  EXPECT_EQ(c2.eye[2], -12.21f);
  EXPECT_EQ(c2.target[0], -0.29f);
  EXPECT_EQ(c2.target[1], 0.38f);
  EXPECT_EQ(c2.target[2], -9.76f);
  for (const LookAtCamera& c : {c1, c2}) {
    EXPECT_EQ(c.up[0], 0.0f);
    EXPECT_EQ(c.up[1], 1.0f);
    EXPECT_EQ(c.up[2], 0.0f);
  }
}

TEST(FirstTimeline, CamerasGlideAlongXAndCameraZeroRolls) {
  const double times[] = {1.5, 21, 49.3, 96.743};
  for (double T : times) {
    const LookAtCamera c0 = first_sequence_camera(0, T);
    const LookAtCamera c1 = first_sequence_camera(1, T);
    const LookAtCamera c2 = first_sequence_camera(2, T);
    // T + offset is summed in double and rounded once.
    EXPECT_EQ(c0.eye[0], static_cast<float>(T - 0.703499972820282)) << T;
    EXPECT_EQ(c0.target[0], c0.eye[0] + 10.0f) << T;
    EXPECT_EQ(c1.eye[0], static_cast<float>(T + 0.37000006437301636)) << T;
    EXPECT_EQ(c1.target[0], static_cast<float>(T + 5.688000202178955)) << T;
    EXPECT_EQ(c2.eye[0], static_cast<float>(T - 2.6700000762939453)) << T;
    EXPECT_EQ(c2.target[0], static_cast<float>(T - 0.28999999165534973)) << T;
    const float a = static_cast<float>(T / 6);
    EXPECT_EQ(c0.up[1], static_cast<float>(std::cos(static_cast<double>(a)))) << T;
    EXPECT_EQ(c0.up[2], static_cast<float>(std::sin(static_cast<double>(a)))) << T;
  }
  // A quarter turn of roll after 3 pi seconds.
  const LookAtCamera rolled = first_sequence_camera(0, 3 * M_PI);
  EXPECT_NEAR(rolled.up[1], 0.0f, 1e-6);
  EXPECT_NEAR(rolled.up[2], 1.0f, 1e-6);
}

TEST(FirstTimeline, CameraZeroLooksAlongPlusX) {
  // The view of camera 0 at T = 0.7035 stands at x = 0 and looks along +x: (5, y, z) lands 5 ahead.
  const LookAtCamera c = first_sequence_camera(0, 0.703499972820282);
  ASSERT_EQ(c.eye[0], 0.0f);
  float view[16];
  look_at(view, c.eye, c.target, c.up);
  const float p[4] = {5.0f, 3.0029f, -13.5945f, 1.0f};
  float v[3];
  for (int r = 0; r < 3; ++r) v[r] = view[r] * p[0] + view[4 + r] * p[1] + view[8 + r] * p[2] + view[12 + r] * p[3];
  EXPECT_NEAR(v[0], 0.0f, 1e-5);
  EXPECT_NEAR(v[1], 0.0f, 1e-5);
  EXPECT_NEAR(v[2], -5.0f, 1e-5);
}
