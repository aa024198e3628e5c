// PNG pictures from files. Decoding itself is the platform's (src/assets/desktop/ with libpng,
// src/assets/web/ with stb_image).
#include "assets/png_image.h"

#include <algorithm>

#include <string>

#include "assets/file_bytes.h"

bool read_png_image(const char* path, PngImage* image, std::string* error) {
  std::string bytes;
  if (!read_file_bytes(path, &bytes, error)) return false;
  if (decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, error)) return true;
  // The decoder knows no file: its line ("libpng error: Read Error", a problem of its own) gets the
  // file's name in front, so that a viewer learns which picture is damaged.
  *error = std::string(path) + ": " + *error;
  return false;
}

std::unique_ptr<MipLevel[]> halved_levels(const PngImage& image, int* count) {
  int levels = 0;
  for (uint32_t w = image.width, h = image.height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    ++levels;
  *count = levels;
  std::unique_ptr<MipLevel[]> out(new MipLevel[static_cast<size_t>(levels)]);
  const int c = image.channels;
  const unsigned char* source = image.pixels.get();
  uint32_t sw = image.width, sh = image.height;
  for (int level = 0; level < levels; ++level) {
    MipLevel& m = out[level];
    m.width = sw > 1 ? sw / 2 : 1;
    m.height = sh > 1 ? sh / 2 : 1;
    m.pixels.reset(new unsigned char[static_cast<size_t>(m.width) * m.height * c]);
    for (uint32_t y = 0; y < m.height; ++y) {
      const uint32_t y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
      for (uint32_t x = 0; x < m.width; ++x) {
        const uint32_t x0 = std::min(2 * x, sw - 1), x1 = std::min(2 * x + 1, sw - 1);
        for (int k = 0; k < c; ++k) {
          const unsigned sum = source[(static_cast<size_t>(y0) * sw + x0) * c + k] +
                               source[(static_cast<size_t>(y0) * sw + x1) * c + k] +
                               source[(static_cast<size_t>(y1) * sw + x0) * c + k] +
                               source[(static_cast<size_t>(y1) * sw + x1) * c + k];
          m.pixels[(static_cast<size_t>(y) * m.width + x) * c + k] = static_cast<unsigned char>((sum + 2) / 4);
        }
      }
    }
    source = m.pixels.get();
    sw = m.width;
    sh = m.height;
  }
  return out;
}
