// Matrix builders. Precision matters here: products and sums stay in single precision, while square
// roots, sines and cosines are taken in double precision from single-precision values and rounded back.
#include "show/matrix.h"

#include <cmath>

namespace {

float length_of(const float v[3]) {
  const float squares = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  return static_cast<float>(std::sqrt(static_cast<double>(squares)));
}

void normalise(float v[3]) {
  const float length = length_of(v);
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float sin_f(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float cos_f(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }

}  // namespace

void mat4_identity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void mat4_translation(float m[16], float x, float y, float z) {
  mat4_identity(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
}

void mat4_multiply(float out[16], const float a[16], const float b[16]) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      out[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * b[4 * c + 3];
    }
  }
}

void look_at(float out[16], const float eye[3], const float target[3], const float up[3]) {
  float d[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  float s[3] = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
  // u is formed from d and s before either is normalised.
  float u[3] = {d[1] * s[2] - d[2] * s[1], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
  normalise(s);
  normalise(u);
  normalise(d);
  out[0] = s[0];
  out[4] = s[1];
  out[8] = s[2];
  out[12] = -dot(eye, s);
  out[1] = u[0];
  out[5] = u[1];
  out[9] = u[2];
  out[13] = -dot(eye, u);
  out[2] = d[0];
  out[6] = d[1];
  out[10] = d[2];
  out[14] = -dot(eye, d);
  out[3] = 0.0f;
  out[7] = 0.0f;
  out[11] = 0.0f;
  out[15] = 1.0f;
}

void mat4_rotation(float m[16], float x, float y, float z) {
  const float cx = cos_f(x), sx = sin_f(x);
  const float cy = cos_f(y), sy = sin_f(y);
  const float cz = cos_f(z), sz = sin_f(z);
  m[0] = cz * cy;
  m[1] = sz * cy;
  m[2] = -sy;
  m[3] = 0.0f;
  m[4] = cz * sy * sx - sz * cx;
  m[5] = sz * sy * sx + cz * cx;
  m[6] = cy * sx;
  m[7] = 0.0f;
  m[8] = cz * sy * cx + sz * sx;
  m[9] = sz * sy * cx - cz * sx;
  m[10] = cy * cx;
  m[11] = 0.0f;
  m[12] = 0.0f;
  m[13] = 0.0f;
  m[14] = 0.0f;
  m[15] = 1.0f;
}

void mat4_scale(float m[16], float s) {
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = s;
  m[5] = s;
  m[10] = s;
  m[15] = 1.0f;
}

void build_projection_matrix(float m[16]) {
  const double half_angle = 0.30543261909900765;  // 17.5 degrees
  const float near_plane = 0.1f;
  // The tangent and the product are taken in double, with near widened from single precision.
  const float top = static_cast<float>(std::tan(half_angle) * static_cast<double>(near_plane));
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[10] = -1.0001333f;
  m[11] = -1.0f;
  m[14] = -0.20001332f;
  // deliberate: 1.777777, not 1280/720; the matrix's bits, and with them every picture, depend on it.
  const float aspect = 1.777777f;
  const float right = top * aspect;
  const float left = top * -aspect;
  m[0] = 0.2f / (right - left);
  m[5] = 0.2f / (top * 2.0f);
}
