// Where the content stands against the cameras, measured on the meshes as the show places them:
// no column stands in the way of a camera of the first sequence and each camera always sees a column;
// the five rings nest without touching at any phase; the flight of the second sequence never enters
// geometry and always has something in view, the slats while it watches them and the rings under the
// credits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/camera_path.h"
#include "assets/file_bytes.h"
#include "published_tables.h"
#include "scene_geometry.h"
#include "show/first_timeline.h"
#include "show/matrix.h"
#include "show/second_timeline.h"

namespace {

// The show's projection: 35 degrees vertically, aspect 1.777777.
const double tan_half_height = std::tan(0.30543261909900765);
const double tan_half_width = tan_half_height * 1.777777;
constexpr double near_plane = 0.1;
// The farthest a corner of the near plane lies from the eye.
const double near_corner =
    near_plane * std::sqrt(1 + tan_half_height * tan_half_height + tan_half_width * tan_half_width);

std::vector<Triangle> read(const std::string& path) {
  std::vector<Triangle> triangles;
  std::string error;
  EXPECT_TRUE(read_mesh_triangles(path, &triangles, &error)) << error;
  return triangles;
}

struct View {
  Vec eye, right, up, forward;
};

// A ray through the picture at (sx, sy), both from -1 to 1.
Vec ray(const View& v, double sx, double sy) {
  return v.forward + v.right * (sx * tan_half_width) + v.up * (sy * tan_half_height);
}

View first_sequence_view(int camera, double T) {
  const LookAtCamera c = first_sequence_camera(camera, T);
  float m[16];
  look_at(m, c.eye, c.target, c.up);
  return {{c.eye[0], c.eye[1], c.eye[2]}, {m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {-m[2], -m[6], -m[10]}};
}

// ---- First sequence --------------------------------------------------------------------------

// The columns mesh holds the columns and the hall's walls, which stand on the edges of the floor field
// (x = -4 and 156, z = 2 and -30) with pilasters; everything else belongs to a column.
bool on_a_wall(const Triangle& t) {
  for (Vec p : {t.a, t.b, t.c}) {
    const bool wall = p.x < -3.6 || p.x > 155.6 || p.z > 1.6 || p.z < -29.6;
    if (!wall) return false;
  }
  return true;
}

enum Surface { floor_surface = 1, ceiling_surface = 2, column_surface = 3, wall_surface = 4 };

// The first sequence's scene: the floor tile at its 160 places twice (at heights 0 and 10) and the
// columns mesh, each triangle tagged with the surface it belongs to. The tile holds a floor panel
// facing up and a ceiling panel facing down.
TriangleTree first_sequence_scene() {
  std::vector<Triangle> scene;
  const std::vector<Triangle> tile = read("data/floor.obj");
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 20; ++i)
      for (int layer = 0; layer < 2; ++layer)
        for (Triangle t : tile) {
          const Vec offset{8.0 * i, 10.0 * layer, -4.0 * j};
          t.a = t.a + offset, t.b = t.b + offset, t.c = t.c + offset;
          t.tag = t.na.y > 0 ? floor_surface : ceiling_surface;
          scene.push_back(t);
        }
  for (Triangle t : read("data/columns.obj")) {
    t.tag = on_a_wall(t) ? wall_surface : column_surface;
    scene.push_back(t);
  }
  return build_tree(scene);
}

// Over the whole sequence, every 0.1 s, each camera's picture is sampled with a 32 x 18 grid of rays.
// No column comes near a camera or fills much of its picture; every camera always sees the floor and
// some columns; camera 0, the only one that looks up, always sees the ceiling too. The shares of
// the picture are printed for the record.
TEST(FirstSequence, CamerasSeeFloorAndColumnsAndNoColumnIsInTheWay) {
  const TriangleTree scene = first_sequence_scene();
  std::vector<Triangle> columns_only;
  for (const Triangle& t : scene.triangles)
    if (t.tag == column_surface) columns_only.push_back(t);
  const TriangleTree columns = build_tree(columns_only);
  ASSERT_FALSE(columns.triangles.empty());

  struct Range {
    double least = 1, most = 0;
    void add(double v) { least = std::min(least, v), most = std::max(most, v); }
  };
  double closest[3] = {1e9, 1e9, 1e9};
  Range share[3][5], near_column[3];
  for (int step = 0; step <= 967; ++step) {
    const double T = step * 0.1;
    for (int camera = 0; camera < 3; ++camera) {
      const View v = first_sequence_view(camera, T);
      closest[camera] = std::min(closest[camera], nearest_distance(columns, v.eye));
      int count[5] = {0, 0, 0, 0, 0}, near = 0;
      for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 18; ++j) {
          Hit hit;
          if (!first_hit(scene, v.eye, ray(v, (i + 0.5) / 16 - 1, (j + 0.5) / 9 - 1), 1500, &hit)) {
            ++count[0];
            continue;
          }
          ++count[hit.tag];
          if (hit.tag == column_surface && hit.distance < 2.5) ++near;
        }
      for (int k = 0; k < 5; ++k) share[camera][k].add(count[k] / 576.0);
      near_column[camera].add(near / 576.0);
    }
  }
  const char* names[5] = {"nothing", "floor", "ceiling", "columns", "walls"};
  for (int camera = 0; camera < 3; ++camera) {
    std::printf("camera %d: nearest column %.2f units away; share of the picture:", camera, closest[camera]);
    for (int k = 0; k < 5; ++k)
      std::printf(" %s %.0f-%.0f%%", names[k], 100 * share[camera][k].least, 100 * share[camera][k].most);
    std::printf("\n");
    EXPECT_GT(closest[camera], 1.5) << "camera " << camera;
    EXPECT_LT(near_column[camera].most, 0.25) << "camera " << camera;
    EXPECT_GT(share[camera][column_surface].least, 0.005) << "camera " << camera << " loses the columns";
    EXPECT_GT(share[camera][floor_surface].least, 0.1) << "camera " << camera << " loses the floor";
    EXPECT_EQ(share[camera][0].most, 0.0) << "camera " << camera << " looks out of the hall";
  }
  EXPECT_GT(share[0][ceiling_surface].least, 0.1) << "camera 0 loses the ceiling";
}

// The honeycomb wall's tiles stand close but apart: seen along z, no two of their hexagons overlap.
TEST(Hexagons, WallTilesDoNotOverlap) {
  double radius = 0;
  for (const char* path : {"data/hexagon.obj", "data/hexagon2.obj"})
    for (const Triangle& t : read(path))
      for (Vec p : {t.a, t.b, t.c}) radius = std::max(radius, std::hypot(p.x, p.y));
  const double pi = std::acos(-1.0);
  // Pointy-top hexagons: corners at 90 degrees and every 60 from there.
  auto corners = [&](const HexagonTile& tile) {
    std::vector<Vec> c;
    for (int k = 0; k < 6; ++k)
      c.push_back(
          {tile.a + radius * std::cos(pi / 2 + k * pi / 3), tile.c + radius * std::sin(pi / 2 + k * pi / 3), 0});
    return c;
  };
  double smallest_gap = 1e9;
  for (int i = 0; i < hexagon_tile_count; ++i)
    for (int j = i + 1; j < hexagon_tile_count; ++j) {
      if (hexagon_tiles[i].b != hexagon_tiles[j].b) continue;
      // Separating axes: the edge normals of both hexagons (the same six directions).
      const std::vector<Vec> p = corners(hexagon_tiles[i]), q = corners(hexagon_tiles[j]);
      double gap = -1e9;
      for (int k = 0; k < 6; ++k) {
        const Vec axis{std::cos(k * pi / 3), std::sin(k * pi / 3), 0};
        double p_lo = 1e9, p_hi = -1e9, q_lo = 1e9, q_hi = -1e9;
        for (const Vec& v : p) p_lo = std::min(p_lo, dot(v, axis)), p_hi = std::max(p_hi, dot(v, axis));
        for (const Vec& v : q) q_lo = std::min(q_lo, dot(v, axis)), q_hi = std::max(q_hi, dot(v, axis));
        gap = std::max(gap, std::max(q_lo - p_hi, p_lo - q_hi));
      }
      smallest_gap = std::min(smallest_gap, gap);
      EXPECT_GT(gap, 0.0) << "tiles " << i << " and " << j << " overlap";
    }
  std::printf("hexagon circumradius %.3f, smallest gap between wall tiles %.3f units\n", radius, smallest_gap);
}

// ---- Second sequence ------------------------------------------------------------------------

struct Rings {
  TriangleTree tree[5];
  Rings() {
    for (int r = 0; r < 5; ++r) tree[r] = build_tree(read("data/ring" + std::to_string(r + 1) + ".obj"));
  }
};

// The nearest and farthest any point of a ring lies from its own origin. Turning about the origin
// keeps both; pulsing scales both.
void radial_extent(const TriangleTree& tree, double* inner, double* outer) {
  *inner = nearest_distance(tree, {0, 0, 0});
  *outer = 0;
  for (const Triangle& t : tree.triangles)
    for (Vec p : {t.a, t.b, t.c}) *outer = std::max(*outer, length(p));
}

// Each ring lies in a shell round the common centre; the shells, scaled by each ring's pulse at the
// same moment, stay apart and in order (ring 4 innermost, then 3, 5, 2 and 1), so no two rings can
// touch. Checked every millisecond over the whole sequence, which covers more than nine periods.
TEST(Rings, NestWithoutTouchingAtAnyPhase) {
  const Rings rings;
  double inner[5], outer[5];
  for (int r = 0; r < 5; ++r) radial_extent(rings.tree[r], &inner[r], &outer[r]);
  const int order[5] = {4, 3, 5, 2, 1};
  double smallest_gap = 1e9, smallest_scale = 1e9, largest_scale = 0;
  for (int ms = 0; ms <= 58500; ++ms) {
    const double t = ms / 1000.0;
    double scale[5];
    for (int r = 0; r < 5; ++r) {
      float model[16];
      ring_model(r + 1, t, model);
      // The linear part is a rotation or a uniform scale; its first column's length is the scale.
      scale[r] = std::sqrt(double(model[0]) * model[0] + double(model[1]) * model[1] + double(model[2]) * model[2]);
      smallest_scale = std::min(smallest_scale, scale[r]);
      largest_scale = std::max(largest_scale, scale[r]);
    }
    for (int k = 0; k + 1 < 5; ++k) {
      const int a = order[k] - 1, b = order[k + 1] - 1;
      const double gap = scale[b] * inner[b] - scale[a] * outer[a];
      smallest_gap = std::min(smallest_gap, gap);
      ASSERT_GT(gap, 0.05) << "rings " << order[k] << " and " << order[k + 1] << " touch at t = " << t;
    }
  }
  EXPECT_NEAR(smallest_scale, 0.5, 1e-3);
  EXPECT_NEAR(largest_scale, 1.0, 1e-3);
  std::printf("smallest gap between neighbouring rings: %.3f units\n", smallest_gap);
}

// The second sequence's scene at time t, placed as the show places it.
struct PathScene {
  TriangleTree crossroad, hexagon, hexagon2, slats;
  Rings rings;
  PathScene()
      : crossroad(build_tree(read("data/crossroad.obj"))),
        hexagon(build_tree(read("data/hexagon.obj"))),
        hexagon2(build_tree(read("data/hexagon2.obj"))),
        slats(build_tree(read("data/mozgo_lecek.obj"))) {
    for (Triangle& t : slats.triangles) t.tag = 1;
    for (int r = 0; r < 5; ++r)
      for (Triangle& t : rings.tree[r].triangles) t.tag = 2;
  }
  std::vector<Placed> at(double t) const {
    std::vector<Placed> placed;
    float m[16];
    mat4_identity(m);
    placed.push_back(place(crossroad, m));
    for (const HexagonTile& tile : hexagon_tiles) {
      mat4_translation(m, tile.a, tile.c, -tile.b);
      placed.push_back(place(tile.second_mesh ? hexagon2 : hexagon, m));
    }
    mat4_translation(m, slat_offset(t), 0, 0);
    placed.push_back(place(slats, m));
    for (int r = 0; r < 5; ++r) {
      ring_model(r + 1, t, m);
      placed.push_back(place(rings.tree[r], m));
    }
    return placed;
  }
};

CameraPath path_table;

View record_view(int index) {
  float cam[16];
  path_camera_view(path_table.keys[index], cam);
  const Vec right{cam[0], cam[4], cam[8]}, up{cam[1], cam[5], cam[9]}, back{cam[2], cam[6], cam[10]};
  const Vec t{cam[12], cam[13], cam[14]};
  return {(right * t.x + up * t.y + back * t.z) * -1.0, right, up, back * -1.0};
}

class Flight : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string bytes, error, warning;
    ASSERT_TRUE(read_file_bytes("data/cameraposrot.txt", &bytes, &error)) << error;
    ASSERT_TRUE(parse_camera_path(bytes, "data/cameraposrot.txt", &path_table, &error, &warning)) << error;
    scene = new PathScene;
  }
  static void TearDownTestSuite() { delete scene; }
  static PathScene* scene;
  static constexpr int last_record = 1462;  // the last one the show reaches
};
PathScene* Flight::scene = nullptr;

// The eye keeps well clear of every surface at every record, moving parts included, so that the near
// plane never cuts into anything.
TEST_F(Flight, NeverEntersGeometry) {
  double closest = 1e9;
  int closest_record = 0;
  for (int i = 0; i <= last_record; ++i) {
    const double t = i / 25.0;
    const View v = record_view(i);
    for (const Placed& p : scene->at(t)) {
      const double d = nearest_distance(p, v.eye);
      if (d < closest) closest = d, closest_record = i;
    }
  }
  std::printf("closest approach %.3f units at record %d (the near plane's corners are %.3f from the eye)\n", closest,
              closest_record, near_corner);
  EXPECT_GT(closest, 0.5);
}

// Every fifth record, of a 16 x 9 grid of rays at least a third meet something within the fog's
// reach; while the camera watches the slats they are in view, and under the credits the rings stand
// in the right part of the picture, clear of the text on the left. From 53.8 s the eye climbs out of
// the city with the view tipped down onto it, so that the show ends dark: the scene's light goes out
// as the eye rises from 13 to 31 units (shaders/hex.vs), higher than it flies anywhere before; in the
// last tenth of a second it is above 31, looks steeply down, and every ray meets the city, so that no
// sky is left in the picture.
TEST_F(Flight, AlwaysHasSomethingInViewAndEndsClimbingOutOfTheCity) {
  constexpr double climb_start = 53.8;                // tools/pathgen/flight.cpp
  constexpr double dark_from = 13.0, dark_at = 31.0;  // shaders/hex.vs
  double emptiest = 1;
  int emptiest_record = 0;
  double last_filled = 1;
  for (int i = 0; i <= last_record; i += 5) {
    const double t = i / 25.0;
    const View v = record_view(i);
    const std::vector<Placed> placed = scene->at(t);
    int hits = 0, slat_hits = 0, ring_hits = 0, ring_hits_left = 0;
    for (int a = 0; a < 16; ++a)
      for (int b = 0; b < 9; ++b) {
        const double sx = (a + 0.5) / 8 - 1, sy = (b + 0.5) / 4.5 - 1;
        const Vec d = ray(v, sx, sy);
        Hit best{1e9, -1};
        for (const Placed& p : placed) {
          Hit h;
          if (first_hit(p, v.eye, d, std::min(best.distance, 400.0), &h)) best = h;
        }
        if (best.tag < 0) continue;
        ++hits;
        if (best.tag == 1) ++slat_hits;
        if (best.tag == 2) {
          ++ring_hits;
          if (sx < -0.3) ++ring_hits_left;
        }
      }
    const double filled = hits / 144.0;
    last_filled = filled;
    if (t >= climb_start) continue;
    EXPECT_LT(v.eye.y, dark_from) << "record " << i << ": the city's light fades this high";
    if (filled < emptiest) emptiest = filled, emptiest_record = i;
    EXPECT_GE(filled, 1.0 / 3) << "record " << i;
    if (t < 8.0) {
      EXPECT_GE(slat_hits, 10) << "record " << i << ": the slats are out of view";
    }
    if (t > published_credits_after) {
      // The rings' centre stands right of the middle of the picture and the rings are seen.
      const Vec to_centre = Vec{published_ring_centre[0], published_ring_centre[1], published_ring_centre[2]} - v.eye;
      const double depth = dot(to_centre, v.forward);
      const double cx = dot(to_centre, v.right) / (depth * tan_half_width);
      const double cy = dot(to_centre, v.up) / (depth * tan_half_height);
      EXPECT_TRUE(cx > 0.1 && cx < 0.7 && std::fabs(cy) < 0.5)
          << "record " << i << ": the rings' centre is at " << cx << ", " << cy;
      EXPECT_GE(ring_hits, 1) << "record " << i << ": the rings are out of view";
      EXPECT_EQ(ring_hits_left, 0) << "record " << i << ": the rings run into the credits";
    }
  }
  std::printf("emptiest view: %.0f%% of the rays meet something, at record %d\n", 100 * emptiest, emptiest_record);
  EXPECT_EQ(last_filled, 1.0) << "the view in the show's last tenth of a second shows some sky";
  EXPECT_LT(record_view(last_record).forward.y, -0.7) << "the last view does not look down";
  EXPECT_GT(record_view(last_record).eye.y, dark_at) << "the last view is not high enough to be dark";
}

}  // namespace
