// Matrix builders: look_at, the product, rotation, scale and the projection, checked value for value and, where
// single-precision rounding decides the result, bit for bit. The pinned bit patterns were computed
// apart from this code, by evaluating each formula one single-precision operation at a time.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "show/matrix.h"
#include "float_bits.h"

namespace {

void expect_values(const float* actual, const float* expected, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(actual[i], expected[i]) << what << ", element " << i;
}

void expect_bits(const float* actual, const uint32_t* expected, const char* what) {
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(float_bits(actual[i]), expected[i]) << what << ", element " << i << " = " << actual[i];
  }
}

// The world point p carried by m (w = 1).
void transform(const float m[16], const float p[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

}  // namespace

TEST(LookAt, SimpleCamerasGiveTheExpectedMatrices) {
  struct Case {
    const char* name;
    float eye[3], target[3], up[3];
    float expected[16];
  };
  const Case cases[] = {
      {"looking down -z from the origin",
       {0, 0, 0},
       {0, 0, -1},
       {0, 1, 0},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"five units back along +z", {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}},
      {"looking along +x", {0, 0, 0}, {10, 0, 0}, {0, 1, 0}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      // The up vector need be neither unit length nor perpendicular to the view.
      {"long up vector", {0, 0, 5}, {0, 0, 0}, {0, 3, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}},
      {"slanted up vector", {0, 0, 5}, {0, 0, 0}, {0, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}},
  };
  for (const Case& c : cases) {
    float m[16];
    std::memset(m, 0x7f, sizeof m);  // every element must be written
    look_at(m, c.eye, c.target, c.up);
    expect_values(m, c.expected, c.name);
  }
}

TEST(LookAt, PointAheadLandsOnNegativeViewZ) {
  const float eye[3] = {0, 0, 0}, target[3] = {10, 0, 0}, up[3] = {0, 1, 0};
  float m[16];
  look_at(m, eye, target, up);
  const float ahead[3] = {5, 0, 0};
  float view[3];
  transform(m, ahead, view);
  EXPECT_EQ(view[0], 0.0f);
  EXPECT_EQ(view[1], 0.0f);
  EXPECT_EQ(view[2], -5.0f);
}

TEST(LookAt, GeneralCamerasKeepSinglePrecisionBits) {
  struct Case {
    const char* name;
    float eye[3], target[3], up[3];
    uint32_t expected[16];
  };
  const Case cases[] = {
      {"oblique camera",
       {12.5f, 3.25f, -40.0f},
       {-7.1f, 1.0f, 3.3f},
       {0.2f, 1.0f, 0.1f},
       {0xbf64b049u, 0x3e3813e5u, 0x3ed2e676u, 0x00000000u, 0x3e5f32b0u, 0x3f798d25u, 0x3d41af13u, 0x00000000u,
        0xbec93c48u, 0x3e073194u, 0xbf68f56cu, 0x00000000u, 0xc0a86e68u, 0xbe096460u, 0xc226cf44u, 0x3f800000u}},
      {"camera above the floor looking down and across",
       {0.0f, 7.5f, 0.0f},
       {100.0f, 0.0f, -30.0f},
       {0.0f, 1.0f, 0.0f},
       {0x3e931f43u, 0x3d8c8e23u, 0xbf7492c3u, 0x00000000u, 0x80000000u, 0x3f7f578du, 0x3d92be75u, 0x00000000u,
        0x3f75341au, 0xbca8aa91u, 0x3e92be75u, 0x00000000u, 0x80000000u, 0xc0ef6214u, 0xbf09928eu, 0x3f800000u}},
  };
  for (const Case& c : cases) {
    float m[16];
    look_at(m, c.eye, c.target, c.up);
    expect_bits(m, c.expected, c.name);
    // Whatever the rounding, the view carries the eye to the origin and the target onto -z.
    float view[3];
    transform(m, c.eye, view);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(view[i], 0.0f, 1e-4f) << c.name;
    transform(m, c.target, view);
    EXPECT_NEAR(view[0], 0.0f, 1e-3f) << c.name;
    EXPECT_NEAR(view[1], 0.0f, 1e-3f) << c.name;
    EXPECT_LT(view[2], 0.0f) << c.name;
  }
}

TEST(Matrix, IdentityAndTranslationWriteEveryElement) {
  float m[16];
  std::memset(m, 0x7f, sizeof m);
  mat4_identity(m);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expect_values(m, identity, "identity");
  std::memset(m, 0x7f, sizeof m);
  mat4_translation(m, 8.0f, -2.5f, -28.0f);
  const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8.0f, -2.5f, -28.0f, 1};
  expect_values(m, moved, "translation");
}

TEST(Matrix, MultiplyFollowsColumnMajorOrder) {
  const float a[16] = {0.3f, -1.25f, 2.5f, 0, 0.7f, 0.1f, -0.9f, 0, 1.5f, 2.25f, -0.35f, 0, 4, -5.5f, 6.125f, 1};
  const float b[16] = {1.1f, 0.2f, -0.3f, 0, -0.4f, 0.9f, 0.05f, 0, 0.6f, -0.7f, 1.3f, 0, 7.7f, -8.8f, 9.9f, 1};
  float out[16];

  // Identity on either side gives back the other operand.
  float identity[16];
  mat4_identity(identity);
  mat4_multiply(out, a, identity);
  expect_values(out, a, "a * identity");
  mat4_multiply(out, identity, a);
  expect_values(out, a, "identity * a");

  // A translation on the right keeps columns 0 to 2 and moves the translation column.
  float t[16];
  mat4_translation(t, 1, 2, 3);
  mat4_multiply(out, a, t);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], a[i]) << "element " << i;
  for (int r = 0; r < 4; ++r) {
    const float expected = a[r] * 1.0f + a[4 + r] * 2.0f + a[8 + r] * 3.0f + a[12 + r];
    EXPECT_EQ(out[12 + r], expected) << "row " << r;
  }

  // A general product: the sums run left to right in single precision.
  mat4_multiply(out, a, b);
  const uint32_t expected[16] = {0x3ca3d710u, 0xc001eb85u, 0x402b3333u, 0x00000000u, 0x3f15c28fu, 0x3f33d70au,
                                 0xbfe9eb85u, 0x00000000u, 0x3fd1eb85u, 0x4006b852u, 0x3fd66668u, 0x00000000u,
                                 0x41700000u, 0x40c8a3d6u, 0x41eea3d7u, 0x3f800000u};
  expect_bits(out, expected, "a * b");
  // The product is a, then b: a point through b, then through a.
  const float p[3] = {0.5f, -1.0f, 2.0f};
  float through_b[3], both[3], combined[3];
  transform(b, p, through_b);
  transform(a, through_b, both);
  transform(out, p, combined);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(combined[i], both[i], 1e-4f);
}

TEST(Matrix, RotationIsRzRyRx) {
  float m[16];
  // About z alone: (1, 0, 0) turns to (cos z, sin z, 0).
  mat4_rotation(m, 0.0f, 0.0f, 1.0f);
  const float c = static_cast<float>(std::cos(1.0)), s = static_cast<float>(std::sin(1.0));
  const float about_z[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expect_values(m, about_z, "about z");
  // About x alone.
  mat4_rotation(m, 1.0f, 0.0f, 0.0f);
  const float about_x[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  expect_values(m, about_x, "about x");
  // About y alone: (0, 0, 1) turns to (sin y, 0, cos y).
  mat4_rotation(m, 0.0f, 1.0f, 0.0f);
  const float about_y[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  expect_values(m, about_y, "about y");

  // All three: sines and cosines in double from the float angle, rounded; products in single.
  mat4_rotation(m, 0.3f, -0.7f, 1.1f);
  const uint32_t expected[16] = {0x3eb1a0bcu, 0x3f2e7f81u, 0x3f24eb73u, 0x00000000u, 0xbf7010edu, 0x3e86ffaeu,
                                 0x3e677373u, 0x00000000u, 0xbc816150u, 0xbf2ebaa8u, 0x3f3b0df5u, 0x00000000u,
                                 0x00000000u, 0x00000000u, 0x00000000u, 0x3f800000u};
  expect_bits(m, expected, "Rz(1.1) Ry(-0.7) Rx(0.3)");
  float rz[16], ry[16], rx[16], zy[16], zyx[16];
  mat4_rotation(rz, 0, 0, 1.1f);
  mat4_rotation(ry, 0, -0.7f, 0);
  mat4_rotation(rx, 0.3f, 0, 0);
  mat4_multiply(zy, rz, ry);
  mat4_multiply(zyx, zy, rx);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], zyx[i], 1e-6f) << "element " << i;
}

TEST(Matrix, ScaleWritesEveryElement) {
  float m[16];
  std::memset(m, 0x7f, sizeof m);
  mat4_scale(m, 0.75f);
  const float expected[16] = {0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 1};
  expect_values(m, expected, "scale");
}

TEST(Matrix, ProjectionHasExactlyTheseBits) {
  const uint32_t expected[16] = {0x3fe45adc, 0, 0,          0,          0, 0x404afb68, 0,          0,
                                 0,          0, 0xbf80045e, 0xbf800000, 0, 0,          0xbe4cd04b, 0};
  float m[16];
  for (float& f : m) f = 7.0f;  // every element must be written
  build_projection_matrix(m);
  expect_bits(m, expected, "projection");
}
