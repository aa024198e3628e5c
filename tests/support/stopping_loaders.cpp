// The readers and uploads with the entries' way of ending on a failure.
#include "stopping_loaders.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/camera_path.h"
#include "gpu/uploads.h"

namespace {

[[noreturn]] void stop(const std::string& error) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", error.c_str());
  std::exit(1);
}

}  // namespace

Mesh* load_obj_mesh_or_stop(const char* path) {
  std::string error;
  Mesh* mesh = load_obj_mesh(path, &error);
  if (!mesh) stop(error);
  return mesh;
}

unsigned load_png_texture_or_stop(const char* path) {
  std::string error;
  GLuint texture = 0;
  if (!load_png_texture(path, &texture, &error)) stop(error);
  return texture;
}

void load_camera_path_or_stop() {
  std::string error, warning;
  const bool read = read_camera_path(camera_path_file, &camera_path, &error, &warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  if (!read) stop(error);
}

std::string exactly(const std::string& text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::string("^$.*+?()[]{}|\\").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}
