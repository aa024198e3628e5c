// The show's constant tables, whole, against the published values typed in here: the 30 beats of the
// first sequence and the 12 hexagon tiles of the second; and the ring pulse's precision rule.
#include <cmath>

#include <gtest/gtest.h>

#include "show/first_timeline.h"
#include "show/second_timeline.h"

TEST(ShowTables, TheThirtyBeatsAreThePublishedPairs) {
  const double published[30][2] = {
      {49.192, 49.546}, {49.873, 50.133}, {50.488, 50.69},  {51.094, 51.344}, {51.738, 52.026}, {56.717, 56.977},
      {57.38, 57.563},  {57.976, 58.168}, {58.611, 58.774}, {59.255, 59.408}, {64.203, 64.433}, {64.846, 65.048},
      {65.442, 65.615}, {66.058, 66.259}, {66.701, 66.923}, {71.627, 71.887}, {72.281, 72.502}, {72.867, 73.05},
      {73.53, 73.713},  {74.116, 74.337}, {79.092, 79.284}, {79.746, 79.909}, {80.322, 80.495}, {80.954, 81.146},
      {81.569, 81.79},  {86.536, 86.757}, {87.18, 87.362},  {87.804, 87.929}, {88.4, 88.612},   {89.035, 89.256},
  };
  ASSERT_EQ(beat_interval_count, 30);
  for (int i = 0; i < 30; ++i) {
    const double start = published[i][0];
    const double end = published[i][1];
    EXPECT_EQ(beat_intervals[i].start, start) << "beat " << i;
    EXPECT_EQ(beat_intervals[i].end, end) << "beat " << i;
    // Open at both ends, to the last bit of a double.
    EXPECT_EQ(selector_at(std::nextafter(start, end)), 3) << "just after the start of beat " << i;
    EXPECT_EQ(selector_at(std::nextafter(end, start)), 3) << "just before the end of beat " << i;
    EXPECT_NE(selector_at(start), 3) << "start of beat " << i;
    EXPECT_NE(selector_at(end), 3) << "end of beat " << i;
  }
}

TEST(ShowTables, TheTwelveTilesAreThePublishedRows) {
  const struct {
    float a, b, c;
    bool second_mesh;
  } published[12] = {
      {0, 48, 0, false},         {-1.39f, 48, 2.4f, false}, {-4.1f, 48, 2.4f, false},  {-5.57f, 48, 0, false},
      {-8.35f, 48, 0, true},     {-9.8f, 48, 2.4f, true},   {-8.31f, 48, 4.8f, true},  {-9.6f, 48, 7.2f, true},
      {-9.6f, 144, 7.2f, false}, {-9.6f, 240, 7.2f, true},  {-9.6f, 336, 7.2f, false}, {-9.6f, 450, 7.2f, false},
  };
  ASSERT_EQ(hexagon_tile_count, 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(hexagon_tiles[i].a, published[i].a) << "tile " << i;
    EXPECT_EQ(hexagon_tiles[i].b, published[i].b) << "tile " << i;
    EXPECT_EQ(hexagon_tiles[i].c, published[i].c) << "tile " << i;
    EXPECT_EQ(hexagon_tiles[i].second_mesh != 0, published[i].second_mesh) << "tile " << i;
  }
}

// The pulse takes its sine or cosine in double from a single-precision argument, rounds it, and forms
// 0.75 + 0.25 * wave in single precision. Each time below is one where forming the scale in double, or
// taking the sine in single, gives other bits; the test first makes sure that it does.
TEST(ShowTables, RingPulseTakesTheWaveInDoubleAndTheScaleInSingle) {
  const auto wave = [](int ring, double t) {
    const float tf = static_cast<float>(t);
    if (ring == 3) return std::sin(static_cast<double>(tf));
    if (ring == 4) return std::cos(static_cast<double>(tf));
    return std::sin(static_cast<double>(static_cast<float>(t - static_cast<double>(0.785375f))));
  };
  const struct {
    int ring;
    double t;
  } cases[] = {{3, 0.138}, {3, 0.387}, {4, 0.828}, {4, 1.23}, {5, 0.239}, {5, 0.331}};
  for (const auto& c : cases) {
    const float wave_single = static_cast<float>(wave(c.ring, c.t));
    const float expected = 0.75f + 0.25f * wave_single;
    const float scale_in_double = static_cast<float>(0.75 + 0.25 * wave(c.ring, c.t));
    const float tf = static_cast<float>(c.t);
    const float sine_in_single = c.ring == 3   ? 0.75f + 0.25f * sinf(tf)
                                 : c.ring == 4 ? 0.75f + 0.25f * cosf(tf)
                                               : 0.75f + 0.25f * sinf(tf - 0.785375f);
    ASSERT_NE(expected, scale_in_double) << "ring " << c.ring << " at t = " << c.t << " does not tell the rules apart";
    ASSERT_NE(expected, sine_in_single) << "ring " << c.ring << " at t = " << c.t << " does not tell the rules apart";
    float model[16];
    ring_model(c.ring, c.t, model);
    for (int e : {0, 5, 10})
      EXPECT_EQ(model[e], expected) << "ring " << c.ring << " at t = " << c.t << ", element " << e;
  }
}
