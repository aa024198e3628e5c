// stb_image's PNG reader held to the desktop reader's rules: the file's own channels (a tRNS chunk adds
// no alpha), 16-bit samples scaled to 8 as libpng scales them, rows stored bottom first.
#include "assets/web/stb_png.h"

#include <cstdint>
#include <cstring>
#include <new>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

constexpr uint32_t largest_side = 16384;

uint32_t big_endian(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

struct PngHeader {
  uint32_t width, height;
  int bit_depth, colour_type;
};

// The header chunk, which the signature must be followed by.
bool read_header(const unsigned char* bytes, size_t size, PngHeader* header) {
  static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (size < 33 || std::memcmp(bytes, signature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
  header->width = big_endian(bytes + 16);
  header->height = big_endian(bytes + 20);
  header->bit_depth = bytes[24];
  header->colour_type = bytes[25];
  return true;
}

int channels_of(int colour_type) {
  switch (colour_type) {
    case 0: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// libpng's png_set_scale_16: the 16-bit sample times 255/65535, rounded.
unsigned char scale_16_to_8(uint16_t sample) {
  int32_t value = sample >> 8;
  value += ((int32_t(sample & 0xff) - value + 128) * 65535) >> 24;
  return static_cast<unsigned char>(value);
}

}  // namespace

bool decode_png_stb(const unsigned char* bytes, size_t size, PngImage* image, std::string* error) {
  *image = PngImage();
  PngHeader header;
  if (!read_header(bytes, size, &header)) {
    *error = "not a PNG file (no PNG signature and header)";
    return false;
  }
  if (header.colour_type == 3) {
    *error = "palette pictures are not read here (their palette indices would be lost)";
    return false;
  }
  const int channels = channels_of(header.colour_type);
  if (channels == 0) {
    *error = "unknown colour type " + std::to_string(header.colour_type);
    return false;
  }
  if (header.width == 0 || header.height == 0 || header.width > largest_side || header.height > largest_side) {
    *error = "unsupported picture size " + std::to_string(header.width) + "x" + std::to_string(header.height);
    return false;
  }
  const int length = size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size);
  int width = 0, height = 0, file_channels = 0;
  // Asking for the file's own channel count keeps out the alpha that stb_image makes from a tRNS chunk.
  const bool sixteen = header.bit_depth == 16;
  void* decoded =
      sixteen ? static_cast<void*>(stbi_load_16_from_memory(bytes, length, &width, &height, &file_channels, channels))
              : static_cast<void*>(stbi_load_from_memory(bytes, length, &width, &height, &file_channels, channels));
  if (!decoded) {
    *error = std::string("cannot decode the PNG: ") + stbi_failure_reason();
    return false;
  }
  const size_t row_bytes = static_cast<size_t>(width) * channels;
  image->pixels.reset(new (std::nothrow) unsigned char[row_bytes * height]);
  if (!image->pixels) {
    stbi_image_free(decoded);
    *error = "not enough memory for a picture of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  // stb_image gives the top row first; the picture's top row goes last.
  for (int row = 0; row < height; ++row) {
    unsigned char* out = image->pixels.get() + static_cast<size_t>(height - 1 - row) * row_bytes;
    if (sixteen) {
      const uint16_t* in = static_cast<const uint16_t*>(decoded) + static_cast<size_t>(row) * row_bytes;
      for (size_t i = 0; i < row_bytes; ++i) out[i] = scale_16_to_8(in[i]);
    } else {
      std::memcpy(out, static_cast<const unsigned char*>(decoded) + static_cast<size_t>(row) * row_bytes, row_bytes);
    }
  }
  stbi_image_free(decoded);
  image->width = static_cast<uint32_t>(width);
  image->height = static_cast<uint32_t>(height);
  image->channels = channels;
  return true;
}
