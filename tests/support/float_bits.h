// A float's bits, for comparisons that must hold to the last bit (and tell -0 from 0).
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t float_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
