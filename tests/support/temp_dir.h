// The tests' one way to a scratch folder: a fresh directory in the system's temporary folder (/tmp on
// Linux), removed with all it holds when the object goes.
#pragma once

#include <string>

struct TempDir {
  std::string path;  // empty when no directory could be made
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};
