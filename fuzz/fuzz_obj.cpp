// OBJ reader from the text of a file up to build_mesh: every input either builds a mesh whose arrays
// hold 3 vertices a face, or fails with one line naming the file and, for a bad line, its number.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "assets/obj_mesh.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool one_line_naming_the_file(const std::string& error) {
  return error.rfind("fuzz.obj:", 0) == 0 && error.find('\n') == std::string::npos && error.size() > 9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ObjData parsed;
  std::string error;
  if (!parse_obj_text(text, "fuzz.obj", &parsed, &error)) {
    check(one_line_naming_the_file(error));
    return 0;
  }
  check(parsed.positions.size() % 3 == 0 && parsed.normals.size() % 3 == 0 && parsed.texcoords.size() % 2 == 0);
  check(parsed.face_lines.size() == parsed.faces.size());
  Mesh* mesh = build_mesh(parsed, "fuzz.obj", &error);
  if (!mesh) {
    check(one_line_naming_the_file(error));
    return 0;
  }
  const uint32_t n = static_cast<uint32_t>(parsed.faces.size());
  check(mesh->index_count == 3 * n && mesh->position_count == 9 * n && mesh->normal_count == 9 * n &&
        mesh->colour_count == 12 * n && mesh->texcoord_count == 6 * n);
  // Every value is read, so that a short or uninitialised array shows up under the sanitizers.
  float sum = 0.0f;
  for (uint32_t i = 0; i < mesh->position_count; ++i) sum += mesh->positions[i] + mesh->normals[i];
  for (uint32_t i = 0; i < mesh->texcoord_count; ++i) sum += mesh->texcoords[i];
  for (uint32_t i = 0; i < mesh->colour_count; ++i) sum += mesh->colours[i];
  for (uint32_t i = 0; i < mesh->index_count; ++i) check(mesh->indices[i] == i);
  volatile float keep = sum;
  (void)keep;
  free_mesh(mesh);
  return 0;
}
