// PNG textures: a PNG file becomes an upright GL 2D texture (top row of the picture at t = 1).
// decode_png needs no GL and reports errors to its caller; load_png_texture is the one that prints
// and stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <GL/glew.h>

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

// The internal format of a texture made from a picture with that many channels: the same texels are
// sampled on every platform.
GLint texture_internal_format(int channels);

// A new texture from the picture; it stays bound to GL_TEXTURE_2D of the active unit.
GLuint upload_png_texture(const PngImage& image);

// Reads and decodes the file at path without GL; on failure sets error to the line that
// load_png_texture prints. libpng's warnings are kept in image->warnings either way.
bool read_png_file(const char* path, PngImage* image, std::string* error);
// The rest of load_png_texture for a file that read_png_file read (ok is its result): prints the
// warnings, checks the size against the GL's largest texture and uploads; on failure prints the
// error on standard error and ends the process with status 1.
GLuint finish_png_texture(const char* path, bool ok, const PngImage& image, std::string error);
// Reads, decodes and uploads the file at path. Any failure prints one line on standard error and
// ends the process with status 1.
GLuint load_png_texture(const char* path);
