// PNG decoding with stb_image, to the same picture that the desktop's libpng reader gives: no GL and no
// platform calls, so that a desktop test can hold the two readers side by side.
#pragma once

#include <cstddef>
#include <string>

#include "assets/png_image.h"

// The same contract as decode_png. Palette pictures are refused: stb_image gives their colours, while
// the desktop reader keeps the palette indices.
bool decode_png_stb(const unsigned char* bytes, size_t size, PngImage* image, std::string* error);
