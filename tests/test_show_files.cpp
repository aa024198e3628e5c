// The show's own data files pass the readers' rules: every mesh, picture and the camera path that
// graphics start-up loads reads without error (decoding steps only; no GL).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/camera_path.h"
#include "assets/file_bytes.h"
#include "assets/obj_mesh.h"
#include "assets/png_image.h"
#include "gpu/asset_manifest.h"

namespace {

// The files of the manifest of one kind.
std::vector<const char*> manifest_files(AssetKind kind) {
  std::vector<const char*> paths;
  for (const AssetFile& file : asset_manifest) {
    if (file.kind == kind) paths.push_back(file.path);
  }
  return paths;
}

}  // namespace

TEST(ShowFiles, MeshesBuild) {
  const std::vector<const char*> paths = manifest_files(AssetKind::mesh);
  ASSERT_EQ(paths.size(), 11u);
  for (const char* path : paths) {
    std::string text, error;
    ObjData data;
    ASSERT_TRUE(read_file_bytes(path, &text, &error)) << error;
    ASSERT_TRUE(parse_obj_text(text, path, &data, &error)) << error;
    Mesh* mesh = build_mesh(data, path, &error);
    ASSERT_NE(mesh, nullptr) << error;
    EXPECT_GT(mesh->index_count, 0u) << path;
    free_mesh(mesh);
  }
}

TEST(ShowFiles, PicturesDecode) {
  const std::vector<const char*> paths = manifest_files(AssetKind::texture);
  ASSERT_EQ(paths.size(), 10u);  // two scene textures, four overlays and their 3840x2160 editions
  for (const char* path : paths) {
    std::string bytes, error;
    PngImage image;
    ASSERT_TRUE(read_file_bytes(path, &bytes, &error)) << error;
    ASSERT_TRUE(decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &image, &error))
        << path << ": " << error;
    EXPECT_EQ(image.warnings, "") << path;
    EXPECT_GT(image.width, 0u) << path;
  }
}

TEST(ShowFiles, CameraPathCoversTheSecondSequence) {
  static CameraPath table;
  std::string text, error, warning;
  ASSERT_TRUE(read_file_bytes("data/cameraposrot.txt", &text, &error)) << error;
  ASSERT_TRUE(parse_camera_path(text, "data/cameraposrot.txt", &table, &error, &warning)) << error;
  EXPECT_EQ(warning, "");
  // The second sequence reaches record 1462.
  EXPECT_GE(table.count, 1463);
}
