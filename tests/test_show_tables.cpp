// The show's constant tables, whole, against the published values (published_tables.h): the 30 beats
// of the first sequence and the 12 hexagon tiles of the second; and the ring pulse's precision rule.
#include <cmath>

#include <gtest/gtest.h>

#include "published_tables.h"
#include "show/first_timeline.h"
#include "show/second_timeline.h"

TEST(ShowTables, TheThirtyBeatsAreThePublishedPairs) {
  ASSERT_EQ(beat_interval_count, published_beat_count);
  for (int i = 0; i < published_beat_count; ++i) {
    const double start = published_beats[i].start;
    const double end = published_beats[i].end;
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
  ASSERT_EQ(hexagon_tile_count, published_tile_count);
  for (int i = 0; i < published_tile_count; ++i) {
    EXPECT_EQ(hexagon_tiles[i].a, published_tiles[i].a) << "tile " << i;
    EXPECT_EQ(hexagon_tiles[i].b, published_tiles[i].b) << "tile " << i;
    EXPECT_EQ(hexagon_tiles[i].c, published_tiles[i].c) << "tile " << i;
    EXPECT_EQ(hexagon_tiles[i].second_mesh != 0, published_tiles[i].second_mesh) << "tile " << i;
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
    return std::sin(static_cast<double>(static_cast<float>(t - static_cast<double>(published_ring5_phase))));
  };
  const struct {
    int ring;
    double t;
  } cases[] = {{3, 0.138}, {3, 0.387}, {4, 0.828}, {4, 1.23}, {5, 0.239}, {5, 0.331}};
  for (const auto& c : cases) {
    const float wave_single = static_cast<float>(wave(c.ring, c.t));
    const float base = published_pulse_base, depth = published_pulse_depth;
    const float expected = base + depth * wave_single;
    const float scale_in_double = static_cast<float>(double(base) + double(depth) * wave(c.ring, c.t));
    const float tf = static_cast<float>(c.t);
    const float sine_in_single = c.ring == 3   ? base + depth * sinf(tf)
                                 : c.ring == 4 ? base + depth * cosf(tf)
                                               : base + depth * sinf(tf - published_ring5_phase);
    ASSERT_NE(expected, scale_in_double) << "ring " << c.ring << " at t = " << c.t << " does not tell the rules apart";
    ASSERT_NE(expected, sine_in_single) << "ring " << c.ring << " at t = " << c.t << " does not tell the rules apart";
    float model[16];
    ring_model(c.ring, c.t, model);
    for (int e : {0, 5, 10})
      EXPECT_EQ(model[e], expected) << "ring " << c.ring << " at t = " << c.t << ", element " << e;
  }
}
