// The show's meshes. Units and axes are the scene's: y up; the first sequence's hall runs along +x,
// the second sequence's avenue along -z.
#include "show_meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "shapes.h"

namespace {

const double pi = std::acos(-1.0);

// A small deterministic hash in [0, 1), so that "random" variations are the same on every run.
double hash01(uint32_t n) {
  n = (n ^ 61u) ^ (n >> 16);
  n *= 9u;
  n ^= n >> 4;
  n *= 0x27d4eb2du;
  n ^= n >> 15;
  return (n & 0xffffffu) / 16777216.0;
}

// The distance from p to the nearest point of the line through the points, in order.
double distance_to_line(Vec3 p, const std::vector<Vec3>& line) {
  double nearest = length(p - line.front());
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Vec3 a = line[i], along = line[i + 1] - a;
    const double t = std::clamp(dot(p - a, along) / dot(along, along), 0.0, 1.0);
    nearest = std::min(nearest, length(p - (a + along * t)));
  }
  return nearest;
}

// ---- First sequence --------------------------------------------------------------------------

void add_column(MeshBuilder& m, double cx, double cz) {
  const double shaft = 0.42;
  // Plinth and capital in two steps each; their faces against the floor and ceiling are left out.
  // The plinth sinks into the floor below its bevelled seams and the capital rises into the
  // ceiling's coffers, so that neither shows a slit where it meets them.
  add_box(m, {cx - 0.62, floor_top - 0.08, cz - 0.62}, {cx + 0.62, floor_top + 0.28, cz + 0.62}, 2.0, {{0, -1, 0}});
  add_box(m, {cx - 0.52, floor_top + 0.28, cz - 0.52}, {cx + 0.52, floor_top + 0.42, cz + 0.52}, 2.0, {{0, -1, 0}});
  add_box(m, {cx - 0.52, ceiling_level - 0.42, cz - 0.52}, {cx + 0.52, ceiling_level - 0.28, cz + 0.52}, 2.0,
          {{0, 1, 0}});
  add_box(m, {cx - 0.62, ceiling_level - 0.28, cz - 0.62}, {cx + 0.62, ceiling_level + 0.26, cz + 0.62}, 2.0,
          {{0, 1, 0}});
  const std::vector<ProfileEdge> side = {{{shaft, floor_top + 0.42, 1, 0}, {shaft, ceiling_level - 0.42, 1, 0}}};
  sweep(m, frame_about_y({cx, 0, cz}), side, {12, 0.0, true, 1.0, 4.0});
}

// Walls and pilasters reach through the thickness of the floor and ceiling slabs, so that no slit
// opens where the tiles' bevelled edges dip below their top.
constexpr double wall_bottom = tile_underside;
constexpr double wall_top = ceiling_level + (floor_top - tile_underside);

// A wall from floor to ceiling along a line, facing `inward`, cut into bays of at most `bay` units.
void add_wall(MeshBuilder& m, Vec3 from, Vec3 to, Vec3 inward, double bay) {
  const Vec3 along = to - from;
  const int bays = static_cast<int>(std::ceil(length(along) / bay - 1e-9));
  const Vec3 u_axis = normalize(along) * 0.25, v_axis{0, 0.25, 0};
  for (int i = 0; i < bays; ++i) {
    const Vec3 a = from + along * (double(i) / bays), b = from + along * (double(i + 1) / bays);
    add_flat_quad(m, {a.x, wall_bottom, a.z}, {b.x, wall_bottom, b.z}, {b.x, wall_top, b.z}, {a.x, wall_top, a.z},
                  inward, u_axis, v_axis);
  }
}

// ---- Second sequence ------------------------------------------------------------------------

// A road slab: top at road_top, 1 unit thick, its top cut into cells of at most 4 units so that the
// street lamps' pools of light (worked out a vertex) have vertices to work with.
void add_road(MeshBuilder& m, double x0, double x1, double z0, double z1) {
  const int nx = static_cast<int>(std::ceil((x1 - x0) / 4.0 - 1e-9));
  const int nz = static_cast<int>(std::ceil((z1 - z0) / 4.0 - 1e-9));
  const Vec3 u{0.125, 0, 0}, v{0, 0, -0.125};
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j) {
      const double xa = x0 + (x1 - x0) * i / nx, xb = x0 + (x1 - x0) * (i + 1) / nx;
      const double za = z0 + (z1 - z0) * j / nz, zb = z0 + (z1 - z0) * (j + 1) / nz;
      add_flat_quad(m, {xa, road_top, za}, {xa, road_top, zb}, {xb, road_top, zb}, {xb, road_top, za}, {0, 1, 0}, u, v);
    }
  const double bottom = road_top - 1.0;
  add_box(m, {x0, bottom, z0}, {x1, road_top, z1}, 8.0, {{0, 1, 0}, {0, -1, 0}});
}

// A road that bends along a line of points (x, z): its top a little below road_top, so that where it
// runs onto another road the other one shows.
void add_ribbon(MeshBuilder& m, const std::vector<Vec2>& line, double width) {
  const double top = road_top - 0.03, bottom = road_top - 1.0;
  std::vector<Vec3> left, right;
  for (size_t i = 0; i < line.size(); ++i) {
    const Vec2 a = line[i > 0 ? i - 1 : i], b = line[i + 1 < line.size() ? i + 1 : i];
    const Vec3 along = normalize({b.u - a.u, 0, b.v - a.v});
    const Vec3 side{along.z, 0, -along.x};
    const Vec3 centre{line[i].u, 0, line[i].v};
    left.push_back(centre - side * (0.5 * width));
    right.push_back(centre + side * (0.5 * width));
  }
  auto at = [](Vec3 p, double y) { return Vec3{p.x, y, p.z}; };
  const Vec3 u{0.125, 0, 0}, v{0, 0, -0.125};
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    add_flat_quad(m, at(left[i], top), at(right[i], top), at(right[i + 1], top), at(left[i + 1], top), {0, 1, 0}, u, v);
    for (auto edge : {std::pair<Vec3, Vec3>{left[i], left[i + 1]}, {right[i], right[i + 1]}}) {
      const Vec3 along = normalize(edge.second - edge.first);
      Vec3 out{along.z, 0, -along.x};
      const Vec3 middle{line[i].u, 0, line[i].v};
      if (dot(out, edge.first - middle) < 0) out = out * -1.0;
      add_flat_quad(m, at(edge.first, bottom), at(edge.second, bottom), at(edge.second, top), at(edge.first, top), out,
                    normalize(along) * 0.125, {0, 0.125, 0});
    }
  }
}

// A round plaza: a disc of `sides` sectors with a rim.
void add_plaza(MeshBuilder& m, double cx, double cz, double radius, int sides) {
  const Vec3 centre{cx, road_top, cz};
  for (int k = 0; k < sides; ++k) {
    const double a0 = 2 * pi * k / sides, a1 = 2 * pi * (k + 1) / sides;
    const Vec3 p0{cx + radius * std::cos(a0), road_top, cz + radius * std::sin(a0)};
    const Vec3 p1{cx + radius * std::cos(a1), road_top, cz + radius * std::sin(a1)};
    auto top = [](Vec3 p) { return Vertex{p, {p.x / 8.0, -p.z / 8.0}, {0, 1, 0}}; };
    add_triangle(m, top(centre), top(p0), top(p1));
  }
  const std::vector<ProfileEdge> rim = {{{radius, 0, 1, 0}, {radius, -1, 1, 0}}};
  sweep(m, frame_about_y({cx, road_top, cz}), rim, {sides, 0.0, false, sides / 4.0, 4.0});
}

void add_post(MeshBuilder& m, double x, double z, double height) {
  add_box(m, {x - 0.15, road_top, z - 0.15}, {x + 0.15, road_top + height, z + 0.15}, 2.0, {{0, -1, 0}});
  const int material = m.material;
  m.material = material_lamp;
  add_box(m, {x - 0.4, road_top + height, z - 0.4}, {x + 0.4, road_top + height + 0.25, z + 0.4}, 2.0);
  m.material = material;
}

// The two sizes of the hexagonal tiles: pointy-top, axis along z, circumradius 1.55 so that the
// honeycomb wall keeps thin gaps at its 2.78 by 2.4 spacing.
constexpr double hex_outer = 1.55;
constexpr double hex_depth = 0.45;  // half the depth along z

MeshBuilder hex_frame(const std::vector<Vec2>& profile, Material material) {
  MeshBuilder m;
  m.material = material;
  sweep(m, frame_about_z({0, 0, 0}), polygon_profile(profile), {6, pi / 2, false, 3.0, 1.5});
  return m;
}

}  // namespace

// The tile is drawn 960 times a frame, so it is kept to 30 triangles: a raised top with bevelled
// edges and, 10 units above it, the ceiling's panel with one coffer in its underside. Its sides are
// left out: inside the field tiles meet, and at the field's edges the hall's walls stand in front of
// them.
// The sequence draws each cell's tile twice, at heights 0 and 10. Holding the floor and the ceiling
// in the tile drawn first, floor first, makes that draw the one that shows: the copy drawn 10 units
// higher puts its floor just above that ceiling and its ceiling far above it, where every fragment
// fails the depth test before it is shaded. (A tile made of a top and its own underside would shade
// the hidden top of every ceiling tile before the underside covered it.)
MeshBuilder build_floor_tile() {
  MeshBuilder m;
  const double x0 = -4, x1 = 4, z0 = -2, z1 = 2;
  const double edge = floor_top - 0.05, bevel = 0.1;
  // The texture once per 4 x 4 units, each repeat on one half of the tile: its bevelled edges meet the
  // tile's own, and its inlaid cube sits in the middle of the half.
  const Vec3 u{0.25, 0, 0}, v{0, 0, -0.25};
  m.v_offset = 0.5;
  const double dh = floor_top - edge;
  // Top: a raised panel with bevelled edges, its top in two halves, one per repeat of the texture. The
  // right half's u runs 8 repeats on (the same texels): the scene shader tells the halves apart by it
  // and gives each its own stone. The long bevels, 0.1 wide, go with the left half.
  const double xa = x0 + bevel, xb = x1 - bevel, za = z0 + bevel, zb = z1 - bevel;
  const Vec3 right_u{0.25, 0, 0};
  add_flat_quad(m, {xa, floor_top, za}, {0, floor_top, za}, {0, floor_top, zb}, {xa, floor_top, zb}, {0, 1, 0}, u, v);
  add_flat_quad(m, {xa, floor_top, za}, {xa, floor_top, zb}, {x0, edge, z1}, {x0, edge, z0}, normalize({-dh, bevel, 0}),
                u, v);
  add_flat_quad(m, {xa, floor_top, zb}, {xb, floor_top, zb}, {x1, edge, z1}, {x0, edge, z1}, normalize({0, bevel, dh}),
                u, v);
  add_flat_quad(m, {xa, floor_top, za}, {x0, edge, z0}, {x1, edge, z0}, {xb, floor_top, za}, normalize({0, bevel, -dh}),
                u, v);
  m.u_offset = 8;
  add_flat_quad(m, {0, floor_top, za}, {xb, floor_top, za}, {xb, floor_top, zb}, {0, floor_top, zb}, {0, 1, 0}, right_u,
                v);
  add_flat_quad(m, {xb, floor_top, za}, {x1, edge, z0}, {x1, edge, z1}, {xb, floor_top, zb}, normalize({dh, bevel, 0}),
                right_u, v);
  m.u_offset = 0;
  // The ceiling's underside: a flat frame, sloped walls, a recessed panel.
  const double frame = 0.35, slope = 0.25, depth = 0.25, recess = ceiling_level + depth;
  const double fa = x0 + frame, fb = x1 - frame, ga = z0 + frame, gb = z1 - frame;
  const double ra = fa + slope, rb = fb - slope, sa = ga + slope, sb = gb - slope;
  const double y = ceiling_level;
  const Vec3 down{0, -1, 0};
  add_flat_quad(m, {x0, y, z0}, {x1, y, z0}, {fb, y, ga}, {fa, y, ga}, down, u, v);
  add_flat_quad(m, {x1, y, z0}, {x1, y, z1}, {fb, y, gb}, {fb, y, ga}, down, u, v);
  add_flat_quad(m, {x1, y, z1}, {x0, y, z1}, {fa, y, gb}, {fb, y, gb}, down, u, v);
  add_flat_quad(m, {x0, y, z1}, {x0, y, z0}, {fa, y, ga}, {fa, y, gb}, down, u, v);
  const double s = 1 / std::sqrt(2.0);
  add_flat_quad(m, {fa, y, ga}, {fb, y, ga}, {rb, recess, sa}, {ra, recess, sa}, {0, -s, s}, u, v);
  add_flat_quad(m, {fb, y, ga}, {fb, y, gb}, {rb, recess, sb}, {rb, recess, sa}, {-s, -s, 0}, u, v);
  add_flat_quad(m, {fb, y, gb}, {fa, y, gb}, {ra, recess, sb}, {rb, recess, sb}, {0, -s, -s}, u, v);
  add_flat_quad(m, {fa, y, gb}, {fa, y, ga}, {ra, recess, sa}, {ra, recess, sb}, {s, -s, 0}, u, v);
  add_flat_quad(m, {ra, recess, sa}, {rb, recess, sa}, {rb, recess, sb}, {ra, recess, sb}, down, u, v);
  return m;
}

MeshBuilder build_columns() {
  MeshBuilder m;
  // A close colonnade beside the low camera, so that a column is always in its steep view.
  for (int k = 0; k <= 58; ++k) add_column(m, k * 8.0 / 3.0, -4.0);
  // Two open rows on the far side of the other two cameras.
  for (int i = 0; i <= 18; ++i) add_column(m, 4.0 + 8.0 * i, -20.0);
  for (int i = 0; i <= 19; ++i) add_column(m, 8.0 * i, -26.0);
  // The hall's walls along the edges of the floor field, with pilasters on the tile seams.
  const double x0 = -4, x1 = 156, z0 = -30, z1 = 2;
  add_wall(m, {x0, 0, z1}, {x1, 0, z1}, {0, 0, -1}, 8.0);
  add_wall(m, {x0, 0, z0}, {x1, 0, z0}, {0, 0, 1}, 8.0);
  add_wall(m, {x0, 0, z0}, {x0, 0, z1}, {1, 0, 0}, 8.0);
  add_wall(m, {x1, 0, z0}, {x1, 0, z1}, {-1, 0, 0}, 8.0);
  for (int i = 0; i <= 18; ++i) {
    const double x = 4.0 + 8.0 * i;
    add_box(m, {x - 0.35, wall_bottom, z1 - 0.3}, {x + 0.35, wall_top, z1}, 2.0, {{0, 0, 1}, {0, 1, 0}, {0, -1, 0}});
    add_box(m, {x - 0.35, wall_bottom, z0}, {x + 0.35, wall_top, z0 + 0.3}, 2.0, {{0, 0, -1}, {0, 1, 0}, {0, -1, 0}});
  }
  // Nearest the cameras first: they all travel along x about this line, so faces closer to it hide
  // farther ones (a shaft's near side its far side, the columns the walls).
  sort_triangles(m, [](Vec3 p) { return std::hypot(p.y - 2.4, p.z + 10.8); });
  return m;
}

// Whether a tower standing on the ground at (x, z) with half-width w would come near the flight:
// the avenue and the crossing street, the turn after the last gate, and the plaza of the rings.
bool near_flight(double x, double z, double w) {
  if (x + w > -40 && x - w < 30 && z - w < 60 && z + w > -560) return true;     // the avenue
  if (std::fabs(z) < 24 + w && std::fabs(x) < 110 + w) return true;             // the crossing street
  if (z + w > -520 && z - w < -420 && x + w > -170 && x - w < 30) return true;  // the turn
  return std::hypot(x + 166, z + 390.5) < 100 + w;                              // the plaza and the orbit
}

MeshBuilder build_crossroad() {
  MeshBuilder m;
  m.material = material_road;
  // The avenue along -z, the cross street at the origin, the south street after the last gate and
  // the round plaza under the rings: causeways high above the ground.
  add_road(m, -17, 7, -540, 40);
  add_road(m, -80, -17, -8, 8);
  add_road(m, 7, 80, -8, 8);
  // The road of the turn after the last gate, under the flight, on to the plaza.
  const std::vector<Vec2> turn = {{-9.6, -466},   {-12, -484},    {-20, -497},    {-32, -505.5},
                                  {-48.5, -509},  {-65, -507.5},  {-80, -502},    {-94, -495},
                                  {-106, -485.5}, {-116, -475.5}, {-124, -466.5}, {-131, -457},
                                  {-138, -448},   {-145, -440},   {-152, -432},   {-158, -426}};
  add_ribbon(m, turn, 14);
  add_plaza(m, -166, -390.5, 40, 32);
  // Piers under the causeways, down to the ground.
  m.material = material_plain;
  const double pier_top = road_top - 1.0;
  for (double z = 28; z > -540; z -= 40)
    for (double x : {-14.0, 4.0})
      add_box(m, {x - 1.2, ground_level, z - 1.2}, {x + 1.2, pier_top, z + 1.2}, 8.0, {{0, 1, 0}, {0, -1, 0}});
  for (size_t i = 2; i + 2 < turn.size(); i += 3)
    add_box(m, {turn[i].u - 1.2, ground_level, turn[i].v - 1.2}, {turn[i].u + 1.2, pier_top, turn[i].v + 1.2}, 8.0,
            {{0, 1, 0}, {0, -1, 0}});
  for (int k = 0; k < 6; ++k) {
    const double a = 2 * pi * k / 6 + pi / 6;
    const double x = -166 + 28 * std::cos(a), z = -390.5 + 28 * std::sin(a);
    add_box(m, {x - 1.6, ground_level, z - 1.6}, {x + 1.6, pier_top, z + 1.6}, 8.0, {{0, 1, 0}, {0, -1, 0}});
  }
  // The ground, in cells of 50 units; its texture, one block between lit streets, once per 24 units.
  m.material = material_ground;
  for (double x = -450; x < 250; x += 50)
    for (double z = -750; z < 150; z += 50)
      add_flat_quad(m, {x, ground_level, z}, {x, ground_level, z + 50}, {x + 50, ground_level, z + 50},
                    {x + 50, ground_level, z}, {0, 1, 0}, {1.0 / 24, 0, 0}, {0, 0, -1.0 / 24});
  // Towers of many heights on the ground, away from the flight.
  m.material = material_facade;
  for (int i = 0; i < 28; ++i)
    for (int j = 0; j < 38; ++j) {
      const unsigned cell = static_cast<unsigned>(i * 64 + j);
      if (hash01(cell * 7 + 1) > 0.55) continue;
      const double w = 3 + 4 * hash01(cell * 7 + 2), d = 3 + 4 * hash01(cell * 7 + 3);
      const double x = -430 + 24 * i + 12 * hash01(cell * 7 + 4);
      const double z = -740 + 24 * j + 12 * hash01(cell * 7 + 5);
      if (near_flight(x, z, std::max(w, d))) continue;
      // Taller further from the avenue, so that the skyline rises behind the nearer blocks. The
      // facades repeat the texture every 12 units: finer panels shimmer when seen from afar.
      const double away = std::min(1.0, std::fabs(x + 5) / 250.0);
      const double top = -12 + (50 + 40 * away) * std::pow(hash01(cell * 7 + 6), 1.6);
      add_box(m, {x - w, ground_level, z - d}, {x + w, top, z + d}, 12.0, {{0, -1, 0}});
    }
  // The slats' track across the crossing.
  m.material = material_plain;
  for (double z : {-4.4, 3.9}) add_box(m, {-80, road_top, z}, {80, road_top + 0.2, z + 0.5}, 4.0, {{0, -1, 0}});
  // Kerbs along the avenue, open at the crossing and, on the left, where the road of the turn leaves;
  // each with a light strip along its top.
  using Stretch = std::pair<double, double>;
  for (double x : {-17.0, 6.7}) {
    const std::vector<Stretch> stretches =
        x < 0 ? std::vector<Stretch>{{8, 40}, {-462, -8}, {-540, -505}} : std::vector<Stretch>{{8, 40}, {-540, -8}};
    for (auto [z0, z1] : stretches) {
      add_box(m, {x, road_top, z0}, {x + 0.3, road_top + 0.35, z1}, 4.0, {{0, -1, 0}});
      m.material = material_strip;
      add_plain_box(m, {x + 0.09, road_top + 0.35, z0}, {x + 0.21, road_top + 0.41, z1}, greys_white, {{0, -1, 0}});
      m.material = material_plain;
    }
  }
  // Lamp posts along both sides of the avenue.
  for (double z = 36; z > -540; z -= 24) {
    if (std::fabs(z) < 10) continue;
    if (z > -505 && z < -462) continue;  // the turn's junction
    add_post(m, -16.2, z, 5.0);
    add_post(m, 6.2, z, 5.0);
  }
  // Pylons holding the single gates, with arms to the hexagon's flat sides and a light on top.
  for (double z : {-144.0, -240.0, -336.0, -450.0}) {
    for (double side : {-1.0, 1.0}) {
      const double x = -9.6 + side * 1.9;
      add_box(m, {x - 0.2, road_top, z - 0.2}, {x + 0.2, 7.6, z + 0.2}, 2.0, {{0, -1, 0}, {0, 1, 0}});
      m.material = material_beacon;
      add_plain_box(m, {x - 0.2, 7.6, z - 0.2}, {x + 0.2, 7.75, z + 0.2}, greys_white, {{0, -1, 0}});
      m.material = material_plain;
      const double inner = -9.6 + side * 1.3, outer = x - side * 0.2;
      add_box(m, {std::min(inner, outer), 7.05, z - 0.12}, {std::max(inner, outer), 7.35, z + 0.12}, 2.0);
    }
  }
  // A light ring round the plaza's edge.
  const std::vector<ProfileEdge> strip = {{{39.3, 0, -1, 0}, {39.3, 0.06, -1, 0}},
                                          {{39.3, 0.06, 0, 1}, {39.75, 0.06, 0, 1}},
                                          {{39.75, 0.06, 1, 0}, {39.75, 0, 1, 0}}};
  SweepStyle light{64, 0.0, true, 1.0, 1.0};
  light.plain = true;
  light.plain_uv = greys_white;
  m.material = material_strip;
  sweep(m, frame_about_y({-166, road_top, -390.5}), strip, light);
  // Nearest the flight first, so that the roads and the near blocks hide what lies beyond them before
  // it is shaded. The line follows the camera: down the avenue, the turn, and round the rings.
  std::vector<Vec3> flight = {{3.0, 1.2, 36.0},     {0.6, 2.9, 24.0},      {-2.8, 5.0, 12.0},
                              {-8.4, 6.8, -7.0},    {-9.6, 7.2, -22.0},    {-9.6, 7.3, -468.0},
                              {-16.5, 7.6, -493.0}, {-36.0, 8.0, -507.0},  {-62.0, 8.6, -508.0},
                              {-92.0, 9.3, -496.0}, {-120.0, 9.9, -471.0}, {-142.0, 10.3, -443.0}};
  for (int step = 0; step <= 18; ++step) {
    const double a = (-90.0 - 15.0 * step) * pi / 180.0;
    flight.push_back({-166.0 + 30.0 * std::cos(a), 10.4 - 0.125 * step, -390.5 + 30.0 * std::sin(a)});
  }
  sort_triangles(m, [&flight](Vec3 p) { return distance_to_line(p, flight); });
  return m;
}

bool hide_crossroad_triangles(MeshBuilder& crossroad, const HiddenList& hidden) {
  if (triangle_count(crossroad) != hidden.triangles) return false;
  std::vector<bool> keep(hidden.triangles, true);
  for (const auto& range : hidden.ranges)
    for (int i = range.first; i <= range.second; ++i) keep[i] = false;
  keep_triangles(crossroad, keep);
  return true;
}

MeshBuilder build_hexagon() {
  const double r = hex_outer, inner = 1.18, c = 0.06, d = hex_depth;
  return hex_frame({{inner, -d}, {r - c, -d}, {r, -d + c}, {r, d - c}, {r - c, d}, {inner, d}}, material_gate);
}

MeshBuilder build_hexagon2() {
  const double r = hex_outer, c = 0.12, d = hex_depth;
  return hex_frame({{1.25, -d}, {r - c, -d}, {r, -d + c}, {r, d - c}, {r - c, d}, {1.0, d}, {1.0, 0.2}, {1.25, 0.2}},
                   material_gate_lip);
}

MeshBuilder build_slats() {
  MeshBuilder m;
  m.material = material_slats;
  // Two rows of boards standing across the street at the crossing, like fences with gaps, seen
  // face on from the avenue. The stretch is long enough to fill the view from the start of the flight
  // until the camera has left the crossing, while it slides 10 units a second towards -x.
  for (int row = 0; row < 2; ++row) {
    const double z = row == 0 ? 4.15 : -4.15;
    const double pitch = row == 0 ? 1.6 : 2.2;
    for (int k = 0; - 60.0 + pitch * k <= 200.0; ++k) {
      const double x = -60.0 + pitch * k + (row == 0 ? 0.0 : 0.7);
      const double wave = 0.5 + 0.5 * std::sin(0.19 * x + row * 1.7);
      const double h = (row == 0 ? 1.8 : 3.0) + 1.8 * wave + 0.5 * hash01(static_cast<uint32_t>(k * 2 + row));
      const double half = row == 0 ? 0.42 : 0.6;
      add_box(m, {x - half, road_top + 0.2, z - 0.09}, {x + half, road_top + 0.2 + h, z + 0.09}, 2.0, {{0, -1, 0}});
    }
  }
  return m;
}

// The rings sample a band of greys.png's concrete once round their section (v from 0.78 to 0.97 of a
// repeat), under their brass material.
SweepStyle ring_style(int sides, double u_repeats, double section_length) {
  SweepStyle style{sides, 0, true, u_repeats, section_length / 0.19};
  style.v_offset = 0.78;
  return style;
}

MeshBuilder build_ring(int number) {
  MeshBuilder m;
  m.material = material_ring;
  const Vec3 origin{0, 0, 0};
  switch (number) {
    case 1:  // a round tube lying across x: turning about z makes it tumble
      sweep(m, frame_about_x(origin), circle_profile(6.9, 0, 0.35, 12), ring_style(72, 18, 2 * pi * 0.35));
      break;
    case 2:  // a wide flat band lying across y: turning about x makes it tumble
      sweep(m, frame_about_y(origin), polygon_profile({{5.29, -0.5}, {5.51, -0.5}, {5.51, 0.5}, {5.29, 0.5}}),
            ring_style(72, 14, 2.44));
      break;
    case 3:  // a square band facing z
      sweep(m, frame_about_z(origin), polygon_profile({{2.35, -0.25}, {2.65, -0.25}, {2.65, 0.25}, {2.35, 0.25}}),
            ring_style(48, 8, 1.6));
      break;
    case 4:  // a thin tube facing x, the innermost
      sweep(m, frame_about_x(origin), circle_profile(1.1, 0, 0.16, 10), ring_style(40, 4, 2 * pi * 0.16));
      break;
    default: {  // ring 5: a tube of hexagonal section facing y
      std::vector<Vec2> section;
      for (int i = 0; i < 6; ++i)
        section.push_back({4.0 + 0.28 * std::cos(pi / 6 + i * pi / 3), 0.28 * std::sin(pi / 6 + i * pi / 3)});
      sweep(m, frame_about_y(origin), polygon_profile(section), ring_style(64, 12, 6 * 0.28));
      break;
    }
  }
  return m;
}
