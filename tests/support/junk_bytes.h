// Bytes of every value from a fixed seed, for the readers' tests of files that are junk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// size bytes from seed; the characters that the text readers look for are mixed in often.
inline std::string junk_bytes(size_t size, uint32_t seed) {
  static const char favourites[] = {'v', 'f', 't', 'n', ' ', '\n', '/', '-', '1', '\0', '\r', '#'};
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t r = seed >> 8;
    c = (r & 3) == 0 ? favourites[(r >> 2) % sizeof favourites] : static_cast<char>(r >> 16);
  }
  return bytes;
}
