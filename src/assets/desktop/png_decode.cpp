// PNG decoding on the desktop: libpng's classic interface with error handlers of our own, so that a
// libpng error comes back here through longjmp and is reported to the caller instead of ending the
// process inside libpng.
#include "assets/png_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <png.h>

namespace {

// Larger pictures could not become a texture anyway; the limit also keeps a hostile header from
// asking for gigabytes.
constexpr uint32_t largest_side = 16384;
// libpng allocates (and clears) whatever length a chunk header claims, up to 2 GB; a larger request
// than this fails, and libpng skips that chunk or reports the error.
constexpr png_alloc_size_t largest_allocation = 16 << 20;

struct PngSource {
  const unsigned char* bytes;
  size_t size;
  size_t offset;
  char error[256];
  std::string* warnings;
};

void on_png_error(png_structp png, png_const_charp message) {
  PngSource* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->error, sizeof source->error, "libpng error: %s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp png, png_const_charp message) {
  PngSource* source = static_cast<PngSource*>(png_get_error_ptr(png));
  source->warnings->append("libpng warning: ");
  source->warnings->append(message);
  source->warnings->append("\n");
}

png_voidp limited_malloc(png_structp, png_alloc_size_t size) {
  return size > largest_allocation ? nullptr : std::malloc(size);
}

void plain_free(png_structp, png_voidp block) { std::free(block); }

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  // The same message that libpng's own file reader gives for a short read.
  if (length > source->size - source->offset) png_error(png, "Read Error");
  std::memcpy(out, source->bytes + source->offset, length);
  source->offset += length;
}

// Everything that libpng may jump out of. Only plain data lives in this frame; what it allocates is
// held by the caller, which frees it whatever the outcome.
bool read_png(png_structp png, png_infop info, PngImage* image, png_bytep** rows, char* problem, size_t problem_size) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, png_get_error_ptr(png), read_from_memory);
  png_set_user_limits(png, largest_side, largest_side);
  png_read_info(png, info);

  const int bit_depth = png_get_bit_depth(png, info);
  const int colour_type = png_get_color_type(png, info);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  png_set_packing(png);
  png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  const size_t row_bytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
  if (png_get_rowbytes(png, info) != row_bytes || channels < 1 || channels > 4) {
    std::snprintf(problem, problem_size, "unexpected row layout (%d channels, %zu bytes a row)", channels,
                  static_cast<size_t>(png_get_rowbytes(png, info)));
    return false;
  }
  image->pixels.reset(new (std::nothrow) unsigned char[row_bytes * height]);
  *rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  if (!image->pixels || !*rows) {
    std::snprintf(problem, problem_size, "not enough memory for a picture of %ux%u", width, height);
    return false;
  }
  // The picture's top row goes last in the buffer, so that the buffer starts with the bottom row.
  for (uint32_t i = 0; i < height; ++i) (*rows)[i] = image->pixels.get() + (height - 1 - i) * row_bytes;
  png_read_image(png, *rows);
  image->width = width;
  image->height = height;
  image->channels = channels;
  return true;
}

}  // namespace

bool decode_png(const unsigned char* bytes, size_t size, PngImage* image, std::string* error) {
  *image = PngImage();
  PngSource source = {bytes, size, 0, {0}, &image->warnings};
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &source, on_png_error, on_png_warning, nullptr,
                                             limited_malloc, plain_free);
  if (!png) {
    *error = "libpng error: cannot create a read structure";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  png_infop end_info = png_create_info_struct(png);
  png_bytep* rows = nullptr;
  char problem[160] = {0};
  bool ok = info && end_info && read_png(png, info, image, &rows, problem, sizeof problem);
  png_destroy_read_struct(&png, info ? &info : nullptr, end_info ? &end_info : nullptr);
  std::free(rows);
  if (!ok) {
    if (source.error[0]) {
      *error = source.error;
    } else if (problem[0]) {
      *error = problem;
    } else {
      *error = "libpng error: cannot create an info structure";
    }
    image->pixels.reset();
    image->width = image->height = 0;
    image->channels = 0;
  }
  return ok;
}
