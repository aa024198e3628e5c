// PNG decoding in the browser build: stb_image (stb_png.cpp).
#include "assets/png_image.h"
#include "assets/web/stb_png.h"

bool decode_png(const unsigned char* bytes, size_t size, PngImage* image, std::string* error) {
  return decode_png_stb(bytes, size, image, error);
}
