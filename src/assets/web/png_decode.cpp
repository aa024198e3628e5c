// PNG decoding in the browser build: stb_image (stb_png.cpp), and sized texture formats, because WebGL 2
// refuses an unsized internal format that differs from the data's format.
#include "assets/png_texture.h"
#include "assets/web/stb_png.h"

bool decode_png(const unsigned char* bytes, size_t size, PngImage* image, std::string* error) {
  return decode_png_stb(bytes, size, image, error);
}

GLint texture_internal_format(int channels) {
  // R8 and RG8 sample as (r, 0, 0, 1) and (r, g, 0, 1), as RGBA does from red or red-green data.
  switch (channels) {
    case 1: return GL_R8;
    case 2: return GL_RG8;
    case 3: return GL_RGB8;
    default: return GL_RGBA8;
  }
}
