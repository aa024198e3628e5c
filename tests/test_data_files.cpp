// The show's data files as the show reads them: eleven meshes with normals and texture coordinates in
// the accepted OBJ subset, six 8-bit pictures of the right kinds and sizes, a camera path long enough
// for the whole second sequence whose records give the views the flight intends, and generators that
// make exactly the committed files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "assets/camera_path.h"
#include "assets/file_bytes.h"
#include "assets/obj_mesh.h"
#include "assets/png_image.h"
#include "gpu/asset_manifest.h"
#include "child_process.h"
#include "flight.h"
#include "scene_geometry.h"
#include "temp_dir.h"
#include "show/second_timeline.h"

namespace {

// The files of the asset manifest of one kind, in its order: what graphics start-up loads.
std::vector<const char*> manifest_files(AssetKind kind) {
  std::vector<const char*> paths;
  for (const AssetFile& file : asset_manifest) {
    if (file.kind == kind) paths.push_back(file.path);
  }
  return paths;
}
const std::vector<const char*> mesh_files = manifest_files(AssetKind::mesh);

std::string file_text(const std::string& path) {
  std::string bytes, error;
  EXPECT_TRUE(read_file_bytes(path.c_str(), &bytes, &error)) << error;
  return bytes;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DataMeshes, EachIsATriangleListWithNormalsAndTextureCoordinates) {
  ASSERT_EQ(mesh_files.size(), 11u);
  for (const char* path : mesh_files) {
    SCOPED_TRACE(path);
    const std::string text = file_text(path);
    ASSERT_FALSE(text.empty());
    // Only the line kinds the reader knows, each short enough to be read in one piece, and every
    // face a triangle of position/texture/normal corners.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    int line_number = 0;
    for (const std::string& line : split_lines(text)) {
      ++line_number;
      ASSERT_LT(line.size(), 198u) << "line " << line_number;
      const std::string kind = line.substr(0, 2);
      ASSERT_TRUE(kind == "v " || kind == "vt" || kind == "vn" || kind == "f " || line[0] == '#')
          << "line " << line_number << ": " << line;
      if (kind == "f ") {
        int p[3], t[3], n[3];
        char rest[8] = "";
        ASSERT_EQ(std::sscanf(line.c_str(), "f %d/%d/%d %d/%d/%d %d/%d/%d%7s", &p[0], &t[0], &n[0], &p[1], &t[1], &n[1],
                              &p[2], &t[2], &n[2], rest),
                  9)
            << "line " << line_number << ": " << line;
      }
    }
    ObjData data;
    std::string error;
    ASSERT_TRUE(parse_obj_text(text, path, &data, &error)) << error;
    EXPECT_FALSE(data.normals.empty());
    EXPECT_FALSE(data.texcoords.empty());
    ASSERT_FALSE(data.faces.empty());
    Mesh* mesh = build_mesh(data, path, &error);
    ASSERT_NE(mesh, nullptr) << error;
    EXPECT_EQ(mesh->index_count, 3 * data.faces.size());
    for (uint32_t v = 0; v < mesh->index_count; ++v) {
      const float* n = &mesh->normals[3 * v];
      ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-3) << "vertex " << v;
      ASSERT_TRUE(std::isfinite(mesh->texcoords[2 * v]) && std::isfinite(mesh->texcoords[2 * v + 1]));
      // u within a few hundred repeats; v as well, plus the material's steps of 256 (at most 11 of them).
      ASSERT_LT(std::fabs(mesh->texcoords[2 * v]), 500.0f);
      ASSERT_LT(std::fabs(mesh->texcoords[2 * v + 1]), 500.0f + 11 * 256.0f);
    }
    free_mesh(mesh);

    // Every triangle has an area and runs counter-clockwise seen from the side its normals face.
    std::vector<Triangle> triangles;
    ASSERT_TRUE(read_mesh_triangles(path, &triangles, &error)) << error;
    for (size_t i = 0; i < triangles.size(); ++i) {
      const Triangle& t = triangles[i];
      const Vec facing = cross(t.b - t.a, t.c - t.a);
      ASSERT_GT(length(facing), 1e-7) << "triangle " << i << " has no area";
      const Vec f = normalize(facing);
      for (Vec n : {t.na, t.nb, t.nc}) ASSERT_GT(dot(f, n), 0.05) << "triangle " << i << " winds against its normals";
    }
  }
}

// Each floor tile fills one cell of the 8 x 4 grid exactly, so that the 320 tiles join into one floor
// and one ceiling. The tile holds both: its floor panel, facing up, lies below the lowest camera, and
// its ceiling panel, facing down, lies above the highest one, at most 10 units over the floor, so that
// the tile drawn at height 0 shows both and the copy drawn at height 10 lies wholly above that
// ceiling. It stays small, since the first sequence draws it 960 times a frame.
TEST(DataMeshes, FloorTileFillsItsCellAndStaysLean) {
  std::vector<Triangle> triangles;
  std::string error;
  ASSERT_TRUE(read_mesh_triangles("data/floor.obj", &triangles, &error)) << error;
  EXPECT_LE(triangles.size(), 300u);
  Vec lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  double floor_highest = -1e9, ceiling_lowest = 1e9, ceiling_highest = -1e9;
  for (const Triangle& t : triangles) {
    const bool up = t.na.y > 0 && t.nb.y > 0 && t.nc.y > 0;
    const bool down = t.na.y < 0 && t.nb.y < 0 && t.nc.y < 0;
    ASSERT_TRUE(up || down) << "a triangle of the tile faces neither the floor's nor the ceiling's way";
    for (Vec p : {t.a, t.b, t.c}) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      if (up) floor_highest = std::max(floor_highest, p.y);
      if (down) ceiling_lowest = std::min(ceiling_lowest, p.y), ceiling_highest = std::max(ceiling_highest, p.y);
    }
  }
  EXPECT_DOUBLE_EQ(hi.x - lo.x, 8.0);
  EXPECT_DOUBLE_EQ(hi.z - lo.z, 4.0);
  EXPECT_LT(floor_highest, 1.12 - 1.0) << "floor too close to the lowest camera";
  EXPECT_GT(ceiling_lowest, 3.0029 + 3.0) << "ceiling too close to the highest camera";
  // The copy 10 units up: its floor above this ceiling, so that it never shows.
  EXPECT_LT(ceiling_highest, floor_highest + 10.0) << "the upper copy's floor would show through the ceiling";
  // Floor and ceiling are covered: a ray straight down from between them through any point of the
  // cell meets the floor, one straight up meets the ceiling.
  const TriangleTree tree = build_tree(triangles);
  for (double x = lo.x + 0.01; x < hi.x; x += 0.37)
    for (double z = lo.z + 0.01; z < hi.z; z += 0.23) {
      Hit hit;
      ASSERT_TRUE(first_hit(tree, {x, 2, z}, {0, -1, 0}, 100, &hit)) << x << ", " << z;
      EXPECT_GT(hit.distance, 2 - (1.12 - 1.0)) << x << ", " << z;
      ASSERT_TRUE(first_hit(tree, {x, 2, z}, {0, 1, 0}, 100, &hit)) << x << ", " << z;
      EXPECT_GT(hit.distance, 3.0029 + 3.0 - 2) << x << ", " << z;
    }
}

struct PictureFile {
  const char* path;
  bool overlay;  // RGBA laid over the picture, 1280x720 or 3840x2160; else a repeating RGBA scene texture (an atlas)
  uint32_t width = 0, height = 0;  // an overlay's
};
const PictureFile picture_files[] = {
    {"data/greys.png", false},
    {"data/cube.png", false},
    {"data/credits.png", true, 1280, 720},
    {"data/texts.png", true, 1280, 720},
    {"data/logo.png", true, 1280, 720},
    {"data/zero.png", true, 1280, 720},
    {"data/credits-2160.png", true, 3840, 2160},
    {"data/texts-2160.png", true, 3840, 2160},
    {"data/logo-2160.png", true, 3840, 2160},
    {"data/zero-2160.png", true, 3840, 2160},
};

bool power_of_two(uint32_t n) { return n >= 1 && (n & (n - 1)) == 0; }

// The pictures checked here are the ones start-up loads, no more and no fewer.
TEST(DataPictures, AreTheManifestsTextures) {
  std::vector<std::string> listed, loaded;
  for (const PictureFile& file : picture_files) listed.push_back(file.path);
  for (const char* path : manifest_files(AssetKind::texture)) loaded.push_back(path);
  std::sort(listed.begin(), listed.end());
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(listed, loaded);
}

TEST(DataPictures, EachIsAn8BitPngOfItsKind) {
  for (const PictureFile& file : picture_files) {
    SCOPED_TRACE(file.path);
    const std::string bytes = file_text(file.path);
    ASSERT_GT(bytes.size(), 33u);
    // The header as stored: 8 bits per sample, RGB or RGBA, not interlaced.
    EXPECT_EQ(static_cast<unsigned char>(bytes[24]), 8);
    EXPECT_EQ(static_cast<unsigned char>(bytes[25]), 6);
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 0);
    PngImage image;
    std::string error;
    ASSERT_TRUE(decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &image, &error))
        << error;
    EXPECT_EQ(image.warnings, "");
    if (file.overlay) {
      EXPECT_EQ(image.width, file.width);
      EXPECT_EQ(image.height, file.height);
      EXPECT_EQ(image.channels, 4);
    } else {
      // Rows of square repeats, each beside its average: as tall as half the width, or a whole number
      // of times that.
      EXPECT_TRUE(power_of_two(image.width) && power_of_two(image.height));
      EXPECT_EQ(image.height % (image.width / 2), 0u);
      EXPECT_EQ(image.channels, 4);
    }
  }
}

struct Decoded {
  PngImage image;
  int at(uint32_t x, uint32_t y, int c) const {  // y counted from the bottom row, as stored
    return image.pixels[(static_cast<size_t>(y) * image.width + x) * image.channels + c];
  }
};

Decoded decode(const char* path) {
  Decoded d;
  const std::string bytes = file_text(path);
  std::string error;
  EXPECT_TRUE(decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &d.image, &error))
      << error;
  return d;
}

// A scene texture is an atlas: rows of square repeats (the first row at the bottom), each repeat in
// the left half and its average filling the right half. A repeat shows no seam: across its
// wrap-around edges neighbouring texels differ no more than neighbouring texels do inside.
TEST(DataPictures, SceneTexturesAreRowsOfSeamlessRepeatsBesideTheirAverages) {
  for (const char* path : {"data/cube.png", "data/greys.png"}) {
    SCOPED_TRACE(path);
    const Decoded d = decode(path);
    const uint32_t n = d.image.width / 2;
    ASSERT_GT(n, 0u);
    for (uint32_t row = 0; row < d.image.height / n; ++row) {
      SCOPED_TRACE("row " + std::to_string(row));
      const uint32_t y0 = row * n;
      auto column_step = [&](uint32_t x0, uint32_t x1) {
        double sum = 0;
        for (uint32_t y = y0; y < y0 + n; ++y)
          for (int c = 0; c < 4; ++c) sum += std::abs(d.at(x0, y, c) - d.at(x1, y, c));
        return sum / (4.0 * n);
      };
      auto row_step = [&](uint32_t ya, uint32_t yb) {
        double sum = 0;
        for (uint32_t x = 0; x < n; ++x)
          for (int c = 0; c < 4; ++c) sum += std::abs(d.at(x, ya, c) - d.at(x, yb, c));
        return sum / (4.0 * n);
      };
      double inside_columns = 0, inside_rows = 0;
      for (uint32_t x = 0; x + 1 < n; ++x) inside_columns = std::max(inside_columns, column_step(x, x + 1));
      for (uint32_t y = y0; y + 1 < y0 + n; ++y) inside_rows = std::max(inside_rows, row_step(y, y + 1));
      EXPECT_LE(column_step(n - 1, 0), inside_columns);
      EXPECT_LE(row_step(y0 + n - 1, y0), inside_rows);
      // The right half: the repeat's average, texel for texel.
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (uint32_t y = y0; y < y0 + n; ++y)
          for (uint32_t x = 0; x < n; ++x) sum += d.at(x, y, c);
        const double average = sum / (double(n) * n);
        for (uint32_t y = y0; y < y0 + n; y += 7)
          for (uint32_t x = n; x < 2 * n; x += 7) ASSERT_NEAR(d.at(x, y, c), average, 1.0) << x << ", " << y;
      }
    }
  }
}

// zero.png leaves the middle of the picture clear and darkens only towards the edges; the three text
// overlays carry the same frame and add opaque text. The opening's texts also veil the whole picture.
TEST(DataPictures, OverlaysAreMostlyClearWithTheSameFrame) {
  const Decoded zero = decode("data/zero.png");
  ASSERT_EQ(zero.image.width, 1280u);
  double mean_alpha = 0;
  int middle_max = 0;
  for (uint32_t y = 0; y < 720; ++y)
    for (uint32_t x = 0; x < 1280; ++x) {
      const int a = zero.at(x, y, 3);
      mean_alpha += a / 255.0;
      if (x >= 320 && x < 960 && y >= 180 && y < 540) middle_max = std::max(middle_max, a);
    }
  mean_alpha /= 1280.0 * 720.0;
  EXPECT_LT(mean_alpha, 0.15);
  EXPECT_GT(mean_alpha, 0.01) << "no frame at all";
  EXPECT_LE(middle_max, 10);
  for (const char* path : {"data/texts.png", "data/logo.png", "data/credits.png"}) {
    SCOPED_TRACE(path);
    const Decoded d = decode(path);
    ASSERT_EQ(d.image.width, 1280u);
    int opaque = 0;
    for (uint32_t y = 0; y < 720; ++y)
      for (uint32_t x = 0; x < 1280; ++x) {
        if (d.at(x, y, 3) >= 250) ++opaque;
      }
    EXPECT_GT(opaque, 2000) << "no text";
    // The corners, away from the text, match zero.png; under the opening's veil they are black and
    // darker still.
    const bool veiled = std::string(path) == "data/texts.png";
    for (uint32_t y : {0u, 40u, 680u, 719u})
      for (uint32_t x : {0u, 36u, 1243u, 1279u}) {
        if (!veiled) {
          for (int c = 0; c < 4; ++c) EXPECT_EQ(d.at(x, y, c), zero.at(x, y, c)) << x << ", " << y;
        } else if (zero.at(x, y, 0) == 0) {
          for (int c = 0; c < 3; ++c) EXPECT_EQ(d.at(x, y, c), 0) << x << ", " << y;
          EXPECT_GT(d.at(x, y, 3), zero.at(x, y, 3) + 60) << x << ", " << y;
        }
      }
    if (veiled) {
      // The middle of the picture, where zero.png is clear, lies under about half a veil.
      EXPECT_GE(d.at(200, 360, 3), 100);
      EXPECT_LE(d.at(200, 360, 3), 160);
    }
  }
}

// Each 3840x2160 overlay is its 1280x720 one drawn three times as large: averaged over 3x3 texels it
// gives the 1280x720 picture back (colour weighed by alpha), bar the edges of the letters.
TEST(DataPictures, LargeOverlaysAreTheOverlaysThreeTimesAsLarge) {
  for (const char* name : {"zero", "texts", "logo", "credits"}) {
    SCOPED_TRACE(name);
    const Decoded small = decode((std::string("data/") + name + ".png").c_str());
    const Decoded large = decode((std::string("data/") + name + "-2160.png").c_str());
    ASSERT_EQ(small.image.width, 1280u);
    ASSERT_EQ(large.image.width, 3840u);
    double alpha_difference = 0, colour_difference = 0;
    long far = 0;
    for (uint32_t y = 0; y < 720; ++y)
      for (uint32_t x = 0; x < 1280; ++x) {
        double alpha = 0, grey = 0;
        for (uint32_t j = 0; j < 3; ++j)
          for (uint32_t i = 0; i < 3; ++i) {
            const int a = large.at(3 * x + i, 3 * y + j, 3);
            alpha += a / 9.0;
            grey += a * (large.at(3 * x + i, 3 * y + j, 0) + large.at(3 * x + i, 3 * y + j, 1)) / (9.0 * 2 * 255);
          }
        const double small_grey = small.at(x, y, 3) * (small.at(x, y, 0) + small.at(x, y, 1)) / (2.0 * 255);
        alpha_difference += std::abs(alpha - small.at(x, y, 3));
        colour_difference += std::abs(grey - small_grey);
        if (std::abs(alpha - small.at(x, y, 3)) > 48) ++far;
      }
    alpha_difference /= 1280.0 * 720;
    colour_difference /= 1280.0 * 720;
    EXPECT_LT(alpha_difference, 1.5);
    EXPECT_LT(colour_difference, 1.5);
    EXPECT_LT(far, 1280 * 720 / 200) << "texels far from the 1280x720 overlay's";
    std::printf("%-8s mean alpha difference %.2f, colour %.2f, %ld texels off by more than 48\n", name,
                alpha_difference, colour_difference, far);
  }
}

CameraPath path_table;  // too large for the stack of a test

const CameraPath& read_path() {
  static bool read = false;
  if (!read) {
    std::string error, warning;
    EXPECT_TRUE(
        parse_camera_path(file_text("data/cameraposrot.txt"), "data/cameraposrot.txt", &path_table, &error, &warning))
        << error;
    EXPECT_EQ(warning, "");
    read = true;
  }
  return path_table;
}

TEST(DataCameraPath, HoldsTheWholeFlightInPlainLines) {
  const std::string text = file_text("data/cameraposrot.txt");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  int line_number = 0;
  for (const std::string& line : split_lines(text)) {
    ++line_number;
    ASSERT_LT(line.size() + 1, 299u) << "line " << line_number;
    ASSERT_EQ(std::count(line.begin(), line.end(), ' '), 5) << "line " << line_number;
    ASSERT_EQ(line.find("  "), std::string::npos) << "line " << line_number;
  }
  const CameraPath& path = read_path();
  EXPECT_GE(path.count, camera_record_index(58.499) + 1);
  EXPECT_EQ(path.count, flight_record_count);
}

// The stored records give the views the flight intends: the view matrix that the show builds from
// each record looks from the intended eye along the intended direction with the intended up.
// Tolerance: the angles are written with 6 decimals (5e-7 rad) and read into single precision
// (half a unit in the last place is below 2.4e-7 for angles under 4 rad); the show's sines, cosines
// and products in single precision add a few 1e-7. 1e-5 rad is far below one pixel (8e-4 rad).
// The eye is compared to 1e-3 units: single precision at 500 units is 3e-5.
TEST(DataCameraPath, RecordsGiveTheViewsTheFlightIntends) {
  const CameraPath& path = read_path();
  double worst_angle = 0, worst_eye = 0;
  for (int i = 0; i < path.count; ++i) {
    float cam[16];
    path_camera_view(path.keys[i], cam);
    const Vec right{cam[0], cam[4], cam[8]}, up{cam[1], cam[5], cam[9]}, back{cam[2], cam[6], cam[10]};
    const Vec t{cam[12], cam[13], cam[14]};
    const Vec eye = (right * t.x + up * t.y + back * t.z) * -1.0;
    const FlightPose pose = flight_pose_of_record(i);
    const Vec forward{pose.forward.x, pose.forward.y, pose.forward.z};
    const Vec intended_up{pose.up.x, pose.up.y, pose.up.z};
    const double forward_error = length(back * -1.0 - forward);
    const double up_error = length(up - intended_up);
    const double eye_error = length(eye - Vec{pose.eye.x, pose.eye.y, pose.eye.z});
    worst_angle = std::max({worst_angle, forward_error, up_error});
    worst_eye = std::max(worst_eye, eye_error);
    ASSERT_LT(forward_error, 1e-5) << "record " << i;
    ASSERT_LT(up_error, 1e-5) << "record " << i;
    ASSERT_LT(eye_error, 1e-3) << "record " << i;
  }
  std::printf("worst direction error %.3g rad, worst eye error %.3g units\n", worst_angle, worst_eye);
}

// No cut and no jerk: from one record to the next the eye moves less than a unit, its velocity and
// the view change only a little, and the changes themselves change gently. Bounds per record of
// 1/25 s: a step under 25 units/s; a velocity change under 15.6 units/s^2 (a turn of radius 30 at
// 20 units/s needs 13); a change of that under 62 units/s^3; the view turning under 1 rad/s, and
// its turn rate changing under 2.5 rad/s^2.
TEST(DataCameraPath, FlightIsSmooth) {
  const CameraPath& path = read_path();
  std::vector<Vec> eyes, forwards, ups;
  for (int i = 0; i < path.count; ++i) {
    float cam[16];
    path_camera_view(path.keys[i], cam);
    const Vec right{cam[0], cam[4], cam[8]}, up{cam[1], cam[5], cam[9]}, back{cam[2], cam[6], cam[10]};
    const Vec t{cam[12], cam[13], cam[14]};
    eyes.push_back((right * t.x + up * t.y + back * t.z) * -1.0);
    forwards.push_back(back * -1.0);
    ups.push_back(up);
  }
  double max_step = 0, max_acceleration = 0, max_jerk = 0, max_turn = 0, max_turn_change = 0;
  for (size_t i = 1; i < eyes.size(); ++i) {
    max_step = std::max(max_step, length(eyes[i] - eyes[i - 1]));
    max_turn = std::max({max_turn, length(forwards[i] - forwards[i - 1]), length(ups[i] - ups[i - 1])});
    if (i + 1 < eyes.size()) {
      max_acceleration = std::max(max_acceleration, length(eyes[i + 1] - eyes[i] * 2.0 + eyes[i - 1]));
      if (i + 2 < eyes.size())
        max_jerk = std::max(max_jerk, length(eyes[i + 2] - eyes[i + 1] * 3.0 + eyes[i] * 3.0 - eyes[i - 1]));
      max_turn_change = std::max({max_turn_change, length(forwards[i + 1] - forwards[i] * 2.0 + forwards[i - 1]),
                                  length(ups[i + 1] - ups[i] * 2.0 + ups[i - 1])});
    }
  }
  std::printf(
      "per record: step %.3f, velocity change %.4f and its change %.4f, view turn %.4f and its "
      "change %.5f\n",
      max_step, max_acceleration, max_jerk, max_turn, max_turn_change);
  EXPECT_LT(max_step, 1.0);
  EXPECT_LT(max_acceleration, 0.025);
  EXPECT_LT(max_jerk, 0.004);
  EXPECT_LT(max_turn, 0.04);
  EXPECT_LT(max_turn_change, 0.004);
}

// The generators make exactly the committed files, the same on every run.
TEST(DataGenerators, MakeTheCommittedFilesAgain) {
  const std::string binary_dir = MARROWICK_BINARY_DIR;
  const std::string meshgen = binary_dir + "/tools/meshgen/meshgen";
  const std::string texgen = binary_dir + "/tools/texgen/texgen";
  const std::string pathgen = binary_dir + "/tools/pathgen/pathgen";
  std::ifstream texgen_file(texgen);
  ASSERT_TRUE(texgen_file.good()) << texgen << " is not built (it needs FreeType)";
  for (int run = 0; run < 2; ++run) {
    const TempDir folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string out = folder.path;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{meshgen, out}, {texgen, out}, {pathgen, out + "/cameraposrot.txt"}}) {
      const ChildResult result = run_command(command, 120.0);
      ASSERT_TRUE(result.exited && result.status == 0) << command[0] << ": " << result.err;
    }
    std::vector<std::string> names;
    for (const char* m : mesh_files) names.push_back(std::string(m).substr(5));
    for (const PictureFile& p : picture_files) names.push_back(std::string(p.path).substr(5));
    names.push_back("cameraposrot.txt");
    for (const std::string& name : names) {
      SCOPED_TRACE(name + ", run " + std::to_string(run + 1));
      const std::string made = file_text(out + "/" + name);
      EXPECT_FALSE(made.empty());
      EXPECT_TRUE(made == file_text("data/" + name)) << "differs from data/" << name;
    }
  }
}

// The committed crossroad is the whole one that meshgen --keep-hidden writes, less exactly the
// triangles that tools/meshgen/crossroad_hidden.txt lists, the others corner for corner in their order.
TEST(DataGenerators, CrossroadLeavesOutOnlyTheListedTriangles) {
  const TempDir folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string meshgen = std::string(MARROWICK_BINARY_DIR) + "/tools/meshgen/meshgen";
  const ChildResult result = run_command({meshgen, "--keep-hidden", folder.path}, 120.0);
  ASSERT_TRUE(result.exited && result.status == 0) << result.err;
  std::string error;
  Mesh* whole = read_obj_mesh((folder.path + "/crossroad.obj").c_str(), &error);
  ASSERT_NE(whole, nullptr) << error;
  Mesh* committed = read_obj_mesh("data/crossroad.obj", &error);
  ASSERT_NE(committed, nullptr) << error;
  const std::string list = file_text(MARROWICK_SOURCE_DIR "/tools/meshgen/crossroad_hidden.txt");
  // The list's ranges, "FIRST LAST" one a line after its "triangles N" line, which is the whole mesh's count.
  std::vector<bool> hidden(whole->index_count / 3, false);
  std::istringstream lines(list);
  std::string line;
  int listed = 0, count = 0;
  while (std::getline(lines, line)) {
    int first = 0, last = 0;
    if (std::sscanf(line.c_str(), "triangles %d", &count) == 1) continue;
    if (std::sscanf(line.c_str(), "%d %d", &first, &last) != 2) continue;
    ASSERT_TRUE(0 <= first && first <= last && last < static_cast<int>(hidden.size())) << line;
    for (int i = first; i <= last; ++i) hidden[i] = true;
    listed += last - first + 1;
  }
  EXPECT_GT(listed, 0);
  EXPECT_EQ(count, static_cast<int>(whole->index_count / 3));
  ASSERT_EQ(committed->index_count / 3 + listed, whole->index_count / 3);
  // Each kept triangle of the whole mesh, in order, is the committed mesh's next one, attribute for attribute.
  uint32_t next = 0;
  for (uint32_t t = 0; t < whole->index_count / 3; ++t) {
    if (hidden[t]) continue;
    for (uint32_t c = 3 * t; c < 3 * t + 3; ++c, ++next) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(whole->positions[3 * c + k], committed->positions[3 * next + k]) << "triangle " << t;
        ASSERT_EQ(whole->normals[3 * c + k], committed->normals[3 * next + k]) << "triangle " << t;
      }
      for (int k = 0; k < 2; ++k)
        ASSERT_EQ(whole->texcoords[2 * c + k], committed->texcoords[2 * next + k]) << "triangle " << t;
    }
  }
  free_mesh(whole);
  free_mesh(committed);
}

// A damaged hidden list stops meshgen with the list's name, the line and what is wrong with it, and
// it writes no mesh.
TEST(DataGenerators, MeshgenNamesTheLineOfADamagedHiddenList) {
  const struct {
    const char* text;
    const char* error;  // after "meshgen: LIST"
  } cases[] = {
      {"# no count\n23 24\n", ":2: expected \"triangles N\" before the ranges, found \"23 24\""},
      {"triangles 9436\n23 24\n28\n", ":3: expected \"FIRST LAST\", found \"28\""},
      {"triangles 9436\n23 24\n20 21\n", ":3: the range starting at 20 does not follow the one before it"},
      {"triangles 9436\n9435 9436\n", ":2: the range 9435 to 9436 is not within the 9436 triangles"},
      {"# only a comment\n", ":0: no \"triangles N\" line"},
  };
  const std::string meshgen = std::string(MARROWICK_BINARY_DIR) + "/tools/meshgen/meshgen";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TempDir folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string list = folder.path + "/hidden.txt";
    std::ofstream(list) << c.text;
    const ChildResult result = run_command({meshgen, "--hidden-list", list, folder.path}, 120.0);
    EXPECT_TRUE(result.exited && result.status == 1);
    EXPECT_EQ(result.err, "meshgen: " + list + c.error + "\n");
    EXPECT_FALSE(std::ifstream(folder.path + "/crossroad.obj").good());
  }
}

}  // namespace
