// The second sequence's rules: camera record index and view, credits switch, slats and rings (the
// tiles' table is held whole against the published rows in test_show_tables.cpp).
#include <cmath>

#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "assets/camera_path.h"
#include "published_tables.h"
#include "show/second_timeline.h"

TEST(SecondTimeline, RecordIndexIsTwentyFivePerSecondTruncatedAndClamped) {
  const struct {
    double t;
    int index;
  } cases[] = {{0, 0},         {0.039, 0},    {0.04, 1},  {0.999, 24}, {1, 25},
               {58.499, 1462}, {79.99, 1999}, {80, 1999}, {1e12, 1999}};
  for (const auto& c : cases) EXPECT_EQ(camera_record_index(c.t), c.index) << "t = " << c.t;
  // The last whole millisecond of the show.
  EXPECT_EQ(camera_record_index(choose_frame(155.243).sequence_time), 1462);
}

TEST(SecondTimeline, PastTheLastRecordReadTheCameraHolds) {
  CameraPath& path = camera_path;
  const CameraPath saved = path;
  path.count = 3;
  for (int i = 0; i < 3; ++i) path.keys[i] = {float(i), 0, 0, 0, 0, 0};
  EXPECT_EQ(camera_path_record(camera_record_index(0.05)).pos_x, 1.0f);
  EXPECT_EQ(camera_path_record(camera_record_index(0.08)).pos_x, 2.0f);
  EXPECT_EQ(camera_path_record(camera_record_index(58.499)).pos_x, 2.0f);
  // A failing EXPECT does not leave the test, so this restore is still reached and later tests in
  // the process find the table unchanged.
  path = saved;
}

TEST(SecondTimeline, CameraViewOfThreeRecords) {
  const float c = static_cast<float>(std::cos(static_cast<double>(static_cast<float>(1.570796326794897))));
  struct Case {
    CameraKey key;
    float expected[16];
    // Zero asks for EXPECT_FLOAT_EQ, a positive value is an absolute bound, and a negative one
    // asks for a bound scaled to the element.
    float tolerance;
  };
  // A record at (x, y, z) stands at the scene point (x, z, -y). With zero angles the view still
  // holds a quarter turn about x, which pi/2 in the fourth field cancels, hence the identity in
  // the second case.
  const Case cases[] = {
      {{1, 2, 3, 0, 0, 0}, {1, 0, 0, 0, 0, c, 1, 0, 0, -1, c, 0, -1, -2 - 3 * c, -3 + 2 * c, 1}, 0},
      {{0, 0, 0, 1.5707964f, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 5e-8f},
      {{10, 20, 5, 1.2f, 0.1f, 0.5f},
       {0.873198f, 0.0876121f, 0.479426f, 0, -0.265904f, 0.910039f, 0.317999f, 0, -0.408436f, -0.405157f, 0.817941f, 0,
        -15.5712f, -13.5295f, 9.97458f, 1},
       -1},  // six significant digits
  };
  for (const Case& k : cases) {
    float cam[16];
    path_camera_view(k.key, cam);
    for (int i = 0; i < 16; ++i) {
      const float tolerance = k.tolerance >= 0 ? k.tolerance : 1e-6f * std::fmax(1.0f, std::fabs(k.expected[i])) * 5;
      if (tolerance == 0) {
        EXPECT_FLOAT_EQ(cam[i], k.expected[i]) << "record x " << k.key.pos_x << ", element " << i;
      } else {
        EXPECT_NEAR(cam[i], k.expected[i], tolerance) << "record x " << k.key.pos_x << ", element " << i;
      }
    }
  }
  // Element 14 of the first record rounds to exactly -3; element 13 sits just above -2.
  CameraKey first{1, 2, 3, 0, 0, 0};
  float cam[16];
  path_camera_view(first, cam);
  // c is about -4.37e-8. -3 + 2c is off by 8.7e-8, less than half the float spacing there
  // (1.2e-7), so it rounds to -3; -2 - 3c is off by 1.3e-7, about one spacing just under 2, and
  // survives.
  EXPECT_EQ(cam[14], -3.0f);
  EXPECT_GT(cam[13], -2.0f);
  // The third record's camera stands at the scene point (10, 5, -20).
  CameraKey third{10, 20, 5, 1.2f, 0.1f, 0.5f};
  path_camera_view(third, cam);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(cam[r] * 10 + cam[4 + r] * 5 + cam[8 + r] * -20 + cam[12 + r], 0, 2e-5) << r;
}

TEST(SecondTimeline, CreditsReplaceTheZeroOverlayAfter47256) {
  const struct {
    double t;
    int layer;
  } cases[] = {{0, 1}, {30, 1}, {published_credits_after, 1}, {published_credits_after + 0.001, 2}, {58.499, 2}};
  for (const auto& c : cases) EXPECT_EQ(second_layer_at(c.t), c.layer) << "t = " << c.t;
  // In music time: 144.000 still shows the zero image, 144.001 the credits.
  EXPECT_EQ(second_layer_at(choose_frame(144.000).sequence_time), 1);
  EXPECT_EQ(second_layer_at(choose_frame(144.001).sequence_time), 2);
}

TEST(SecondTimeline, SlatsSlideTenUnitsASecondTowardsMinusX) {
  EXPECT_EQ(slat_offset(0), 0.0f);
  EXPECT_EQ(slat_offset(10), -100.0f);
  EXPECT_EQ(slat_offset(0.5), -5.0f);
  EXPECT_EQ(slat_offset(58.499), static_cast<float>(58.499 * published_slat_speed));
  EXPECT_NEAR(slat_offset(58.499), -584.99f, 1e-3);
}

TEST(SecondTimeline, RingsTurnAndPulseAboutTheRingCentre) {
  float m[16];
  for (int ring = 1; ring <= 5; ++ring) {
    for (double t : {0.0, 1.0, 33.3}) {
      ring_model(ring, t, m);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(m[12 + k], published_ring_centre[k]) << ring;
      EXPECT_EQ(m[15], 1.0f) << ring;
      EXPECT_EQ(m[3], 0.0f);
      EXPECT_EQ(m[7], 0.0f);
      EXPECT_EQ(m[11], 0.0f);
    }
  }
  // t = 0: rings 1 and 2 unturned; scales 0.75, 1 and about 0.5732.
  const float expected_scale_at_0[6] = {0, 1, 1, 0.75f, 1.0f, 0.5732f};
  for (int ring = 1; ring <= 5; ++ring) {
    ring_model(ring, 0, m);
    EXPECT_NEAR(m[0], expected_scale_at_0[ring], 1e-4) << ring;
    EXPECT_NEAR(m[5], expected_scale_at_0[ring], 1e-4) << ring;
    EXPECT_NEAR(m[10], expected_scale_at_0[ring], 1e-4) << ring;
    for (int i : {1, 2, 4, 6, 8, 9}) EXPECT_EQ(m[i], 0.0f) << ring << " element " << i;
  }
  // t = 1: ring 1 has turned one radian about z, ring 2 one radian about x.
  ring_model(1, 1, m);
  EXPECT_NEAR(m[0], 0.540302f, 1e-6);
  EXPECT_NEAR(m[1], 0.841471f, 1e-6);
  EXPECT_NEAR(m[4], -0.841471f, 1e-6);
  EXPECT_NEAR(m[5], 0.540302f, 1e-6);
  EXPECT_EQ(m[10], 1.0f);
  ring_model(2, 1, m);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_NEAR(m[5], 0.540302f, 1e-6);
  EXPECT_NEAR(m[6], 0.841471f, 1e-6);
  EXPECT_NEAR(m[9], -0.841471f, 1e-6);
  EXPECT_NEAR(m[10], 0.540302f, 1e-6);
  // Ring 4 leads ring 3 by a quarter period; ring 5 trails it by 0.785375 s.
  float ring3[16], ring4[16], ring5[16];
  ring_model(3, 2 + M_PI / 2, ring3);
  ring_model(4, 2, ring4);
  EXPECT_NEAR(ring3[0], ring4[0], 1e-6);
  ring_model(3, 2, ring3);
  ring_model(5, 2 + static_cast<double>(published_ring5_phase), ring5);
  EXPECT_NEAR(ring3[0], ring5[0], 1e-6);
  // The pulse stays within [0.5, 1].
  for (double t = 0; t < 58.5; t += 0.01) {
    for (int ring = 3; ring <= 5; ++ring) {
      ring_model(ring, t, m);
      ASSERT_GE(m[0], 0.5f);
      ASSERT_LE(m[0], 1.0f);
    }
  }
}
