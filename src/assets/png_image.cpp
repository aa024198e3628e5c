// PNG pictures from files. Decoding itself is the platform's (src/assets/desktop/ with libpng,
// src/assets/web/ with stb_image).
#include "assets/png_image.h"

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
