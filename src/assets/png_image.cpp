// PNG pictures from files. Decoding itself is the platform's (src/assets/desktop/ with libpng,
// src/assets/web/ with stb_image).
#include "assets/png_image.h"

#include <string>

#include "assets/file_bytes.h"

bool read_png_image(const char* path, PngImage* image, std::string* error) {
  std::string bytes;
  if (!read_file_bytes(path, &bytes, error)) return false;
  if (decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, error)) return true;
  // libpng's own line is kept as it is; the problems found here name the file.
  if (error->compare(0, 13, "libpng error:") != 0) *error = std::string(path) + ": " + *error;
  return false;
}
