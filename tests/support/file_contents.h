// The whole of a file, read with the show's own reader, for tests that compare what a program wrote
// or what a file holds: empty when it cannot be read, which the comparison then shows.
#pragma once

#include <string>

#include "assets/file_bytes.h"

inline std::string file_contents(const std::string& path) {
  std::string bytes, error;
  if (!read_file_bytes(path.c_str(), &bytes, &error)) bytes.clear();
  return bytes;
}
