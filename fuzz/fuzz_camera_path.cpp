// Camera path reader from the text of a file: every input either fills the table with finite records
// and a count from 1 to its capacity, or fails with one line naming the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "assets/camera_path.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

CameraPath table;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error = "unset";
  std::string warning = "unset";
  const bool ok = parse_camera_path(text, "fuzz.txt", &table, &error, &warning);
  check(warning.empty() || (warning.rfind("fuzz.txt: ", 0) == 0 && warning.find('\n') == std::string::npos));
  if (!ok) {
    check(error.rfind("fuzz.txt", 0) == 0 && error.find('\n') == std::string::npos);
    return 0;
  }
  check(table.count >= 1 && table.count <= camera_path_capacity);
  for (int i = 0; i < table.count; ++i) {
    const CameraKey& k = table.keys[i];
    check(std::isfinite(k.pos_x) && std::isfinite(k.pos_y) && std::isfinite(k.pos_z) && std::isfinite(k.rot_x) &&
          std::isfinite(k.rot_y) && std::isfinite(k.rot_z));
  }
  return 0;
}
