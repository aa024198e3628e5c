// PNG pictures: a PNG file becomes a plain array of 8-bit samples, bottom row first, ready to become an
// upright texture (the upload is the gpu room's, gpu/uploads.h). Nothing here needs GL; errors go back
// to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A decoded picture: 8-bit samples, rows tightly packed (width * channels bytes) and stored bottom
// row first. Channels: 1 grey or palette index, 2 grey and alpha, 3 RGB, 4 RGBA.
struct PngImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int channels = 0;
  std::unique_ptr<unsigned char[]> pixels;
  std::string warnings;  // libpng's warnings, each as a "libpng warning: ..." line with its newline
};

// Decodes a whole PNG file held in memory. Samples of 1, 2 and 4 bits become one byte each (grey
// scaled to 0..255, palette indices kept as numbers), samples of 16 bits are scaled to 8; nothing
// else is converted. On failure sets error to the line "libpng error: <libpng's message>" or a line
// that names the problem.
bool decode_png(const unsigned char* bytes, size_t size, PngImage* image, std::string* error);

// The picture's mipmap levels after the first, each half the size of the one before (rounded down,
// at least 1) down to 1x1, each pixel the mean of the 2x2 it comes from; the same channels and row
// order as the picture.
struct MipLevel {
  uint32_t width = 0, height = 0;
  std::unique_ptr<unsigned char[]> pixels;
};
std::unique_ptr<MipLevel[]> halved_levels(const PngImage& image, int* count);

// Reads and decodes the file at path. On failure sets error to one line that starts with the file's
// name: "<path>: cannot open: <reason>", "<path>: libpng error: <libpng's message>" or "<path>: " and
// the problem. libpng's warnings are in image->warnings either way.
bool read_png_image(const char* path, PngImage* image, std::string* error);
