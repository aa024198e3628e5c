// Stills drawn by the frame renderer (tools/frames/marrowick-frames) and read back with the show's own
// PNG reader, for the tests that look at its pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/png_image.h"
#include "child_process.h"
#include "temp_dir.h"

// An 8-bit RGB picture, top row first.
struct Still {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

inline std::string frames_program() { return std::string(MARROWICK_BINARY_DIR) + "/tools/frames/marrowick-frames"; }

// Under the sanitizers, GLFW's and the GL driver's teardown at exit leaves blocks that LeakSanitizer
// would turn into the exit status; the show's own code is leak-checked by the in-process tests.
inline const std::vector<std::string> frames_env = {"ASAN_OPTIONS=detect_leaks=0"};

// The still at path, turned upright; empty, with the reader's line as a failure, when it cannot be
// read or is not RGB.
inline Still read_still(const std::string& path) {
  Still still;
  PngImage png;
  std::string error;
  if (!read_png_image(path.c_str(), &png, &error)) {
    ADD_FAILURE() << error;
    return still;
  }
  if (png.channels != 3) {
    ADD_FAILURE() << path << ": " << png.channels << " channels, not RGB";
    return still;
  }
  still.width = static_cast<int>(png.width);
  still.height = static_cast<int>(png.height);
  const size_t row = static_cast<size_t>(still.width) * 3;
  still.rgb.resize(row * png.height);
  for (uint32_t y = 0; y < png.height; ++y)
    std::copy_n(&png.pixels[(png.height - 1 - y) * row], row, &still.rgb[y * row]);
  return still;
}

// The stills of the times (as the renderer's arguments, in seconds) drawn from the shaders and data
// under root, at size ("WIDTHxHEIGHT", or the renderer's own when empty); by time.
inline std::map<std::string, Still> render_stills(const std::string& root, const std::vector<std::string>& times,
                                                  const std::string& size, double timeout_seconds) {
  std::map<std::string, Still> stills;
  const TempDir out;
  if (root.empty() || out.path.empty()) return stills;
  std::vector<std::string> argv = {frames_program(), "--root", root, "--out", out.path};
  if (!size.empty()) {
    argv.push_back("--size");
    argv.push_back(size);
  }
  argv.insert(argv.end(), times.begin(), times.end());
  const ChildResult result = run_command(argv, timeout_seconds, frames_env);
  EXPECT_TRUE(result.exited && result.status == 0) << result.err;
  for (const std::string& time : times) {
    // The renderer names each file after its time in milliseconds.
    char name[64];
    const long long ms = std::llround(std::atof(time.c_str()) * 1000);
    std::snprintf(name, sizeof name, "/frame-%03lld.%03lld.png", ms / 1000, ms % 1000);
    stills[time] = read_still(out.path + name);
  }
  return stills;
}
