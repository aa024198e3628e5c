// Reading the window's picture back from the GL and writing it to a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top first, 3 bytes a pixel, no padding
};

// The back buffer of the current context's window (width x height pixels), read before the swap.
Picture read_back_buffer(int width, int height);

// Writes an 8-bit RGB PNG. On failure prints one line naming the file and the reason on standard
// error and returns false.
bool write_png(const std::string& path, const Picture& picture);

// "frame-049.300.png": the music time in milliseconds, zero-padded so that names sort by time.
std::string frame_file_name(double music_time);
