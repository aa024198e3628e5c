// 4x4 single-precision matrices, column-major (element 4*c + r is row r, column c), translation in
// elements 12..14, built to multiply column vectors on their right.
#pragma once

void mat4_identity(float m[16]);
void mat4_translation(float m[16], float x, float y, float z);
// out = a * b; out must be distinct from a and b.
void mat4_multiply(float out[16], const float a[16], const float b[16]);
// View matrix looking from eye at target (the same matrix as gluLookAt).
void look_at(float out[16], const float eye[3], const float target[3], const float up[3]);
// Rz(z) * Ry(y) * Rx(x), angles in radians.
void mat4_rotation(float m[16], float x, float y, float z);
void mat4_scale(float m[16], float s);
// The show's one perspective matrix (35 degrees vertical, aspect 1.777777, near 0.1, far 1500).
void build_projection_matrix(float m[16]);
