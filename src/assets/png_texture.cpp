// PNG textures: the upload of a decoded picture and the loader that reads, decodes and uploads a
// file. Decoding itself is the platform's (src/assets/desktop/ with libpng, src/assets/web/ with
// stb_image).
#include "assets/png_texture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/file_bytes.h"

GLuint upload_png_texture(const PngImage& image) {
  GLenum format = GL_RED;
  if (image.channels == 2) format = GL_RG;
  if (image.channels == 3) format = GL_RGB;
  if (image.channels == 4) format = GL_RGBA;

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows are packed without padding, whatever the width.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, texture_internal_format(image.channels), static_cast<GLsizei>(image.width),
               static_cast<GLsizei>(image.height), 0, format, GL_UNSIGNED_BYTE, image.pixels.get());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return texture;
}

bool read_png_file(const char* path, PngImage* image, std::string* error) {
  std::string bytes;
  if (!read_file_bytes(path, &bytes, error)) return false;
  if (decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, error)) return true;
  // libpng's own line is kept as it is; the problems found here name the file.
  if (error->compare(0, 13, "libpng error:") != 0) *error = std::string(path) + ": " + *error;
  return false;
}

GLuint finish_png_texture(const char* path, bool ok, const PngImage& image, std::string error) {
  std::fputs(image.warnings.c_str(), stderr);
  if (ok) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (image.width > static_cast<uint32_t>(largest) || image.height > static_cast<uint32_t>(largest)) {
      error = std::string(path) + ": a picture of " + std::to_string(image.width) + "x" +
              std::to_string(image.height) + " is larger than the largest texture (" + std::to_string(largest) + ")";
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return upload_png_texture(image);
}

GLuint load_png_texture(const char* path) {
  std::string error;
  PngImage image;
  const bool ok = read_png_file(path, &image, &error);
  return finish_png_texture(path, ok, image, error);
}
