// Boxes and swept profiles.
#include "shapes.h"

#include <cmath>

// The cross axes follow the cycle x, y, z, x, which keeps e1 x e2 = axis. Angle 0 of a sweep
// therefore points along +y here, +z in frame_about_y and +x in frame_about_z.
Frame frame_about_x(Vec3 c) { return {c, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }
Frame frame_about_y(Vec3 c) { return {c, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}; }
Frame frame_about_z(Vec3 c) { return {c, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}; }

// Consecutive points, the last and first included, must differ, since each normal is divided by
// its edge's length.
std::vector<ProfileEdge> polygon_profile(const std::vector<Vec2>& points) {
  std::vector<ProfileEdge> edges;
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2 p = points[i], q = points[(i + 1) % points.size()];
    // Counter-clockwise in (r, a): the outside lies to the right of the direction of travel.
    const double dr = q.u - p.u, da = q.v - p.v, l = std::sqrt(dr * dr + da * da);
    // The direction turned a quarter clockwise: an edge running up the axis, (dr, da) = (0, 1),
    // gets the normal (1, 0), away from the axis.
    const double nr = da / l, na = -dr / l;
    edges.push_back({{p.u, p.v, nr, na}, {q.u, q.v, nr, na}});
  }
  return edges;
}

std::vector<ProfileEdge> circle_profile(double r, double a, double radius, int steps) {
  std::vector<ProfileEdge> edges;
  const double pi = std::acos(-1.0);
  auto point = [&](int i) {
    const double phi = 2 * pi * i / steps;
    return ProfilePoint{r + radius * std::cos(phi), a + radius * std::sin(phi), std::cos(phi), std::sin(phi)};
  };
  // Neighbouring edges call point with the same index, so they share both position and normal
  // where they meet, which makes the section shade as round.
  for (int i = 0; i < steps; ++i) edges.push_back({point(i), point(i + 1)});
  return edges;
}

namespace {
Vec3 radial(const Frame& f, double angle) { return f.e1 * std::cos(angle) + f.e2 * std::sin(angle); }
}  // namespace

void sweep(MeshBuilder& mesh, const Frame& frame, const std::vector<ProfileEdge>& profile, const SweepStyle& style) {
  const double pi = std::acos(-1.0);
  // Length travelled along the profile so far. Each edge starts its v where the one before ended,
  // so the order of the edges decides the texture's layout.
  double v_start = 0;
  for (const ProfileEdge& edge : profile) {
    const double edge_length = std::hypot(edge.to.r - edge.from.r, edge.to.a - edge.from.a);
    const double v0 = style.v_offset + v_start / style.v_unit;
    const double v1 = style.v_offset + (v_start + edge_length) / style.v_unit;
    v_start += edge_length;
    for (int k = 0; k < style.sides; ++k) {
      const double t0 = style.start_angle + 2 * pi * k / style.sides;
      const double t1 = style.start_angle + 2 * pi * (k + 1) / style.sides;
      const double u0 = style.u_repeats * k / style.sides;
      // The last segment ends at u_repeats rather than going back to 0; otherwise the whole
      // texture would run backwards across that one segment.
      const double u1 = style.u_repeats * (k + 1) / style.sides;
      auto vertex = [&](const ProfilePoint& p, double angle, double u, double v) {
        const Vec3 out = radial(frame, angle);
        const Vec2 uv = style.plain ? style.plain_uv : Vec2{u, v};
        return Vertex{frame.centre + out * p.r + frame.axis * p.a, uv, out * p.nr + frame.axis * p.na};
      };
      Vertex a = vertex(edge.from, t0, u0, v0), b = vertex(edge.from, t1, u1, v0);
      Vertex c = vertex(edge.to, t1, u1, v1), d = vertex(edge.to, t0, u0, v1);
      if (!style.smooth) {
        // A flat side: one normal, the face's own, turned to the profile's outside.
        const Vec3 mid = radial(frame, 0.5 * (t0 + t1));
        // Only the sign of the dot product with this direction matters, so it need not be exactly
        // perpendicular to the face.
        const Vec3 intended = mid * edge.from.nr + frame.axis * edge.from.na;
        Vec3 n = normalize(cross(b.position - a.position, d.position - a.position));
        // When the edge starts on the axis (r = 0), a and b coincide and the first cross product
        // vanishes; the triangle b, c, d still has an area.
        if (length(n) == 0) n = normalize(cross(c.position - b.position, d.position - b.position));
        // The cross product's side depends on which way the profile runs. A rim going down from a
        // = 0 to -1 at constant r gives one pointing at the axis, which is turned here.
        if (dot(n, intended) < 0) n = n * -1.0;
        a.normal = b.normal = c.normal = d.normal = n;
      }
      add_quad(mesh, a, b, c, d);
    }
  }
}

namespace {
// The normals are fixed per face, so lo must not exceed hi on any axis. A null `plain` selects
// projected texture coordinates.
void box_faces(MeshBuilder& mesh, Vec3 lo, Vec3 hi, double unit, const Vec2* plain, const std::vector<Vec3>& skip) {
  const double s = 1.0 / unit;
  // The comparison is exact, so a skip entry that isn't a unit axis direction matches no face.
  auto skipped = [&](Vec3 n) {
    for (const Vec3& k : skip)
      if (k.x == n.x && k.y == n.y && k.z == n.z) return true;
    return false;
  };
  struct Face {
    Vec3 n, a, b, c, d, u, v;
  };
  // In each row u x v points along n, so the texture is not mirrored when seen from outside. The
  // projection uses world positions: with unit 2, x = 4 on the +z face gives u = 2, and boxes side
  // by side continue one pattern.
  const Face faces[6] = {
      {{1, 0, 0},
       {hi.x, lo.y, lo.z},
       {hi.x, hi.y, lo.z},
       {hi.x, hi.y, hi.z},
       {hi.x, lo.y, hi.z},
       {0, 0, -s},
       {0, s, 0}},
      {{-1, 0, 0},
       {lo.x, lo.y, lo.z},
       {lo.x, lo.y, hi.z},
       {lo.x, hi.y, hi.z},
       {lo.x, hi.y, lo.z},
       {0, 0, s},
       {0, s, 0}},
      {{0, 1, 0},
       {lo.x, hi.y, lo.z},
       {lo.x, hi.y, hi.z},
       {hi.x, hi.y, hi.z},
       {hi.x, hi.y, lo.z},
       {s, 0, 0},
       {0, 0, -s}},
      {{0, -1, 0},
       {lo.x, lo.y, lo.z},
       {hi.x, lo.y, lo.z},
       {hi.x, lo.y, hi.z},
       {lo.x, lo.y, hi.z},
       {s, 0, 0},
       {0, 0, s}},
      {{0, 0, 1}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {s, 0, 0}, {0, s, 0}},
      {{0, 0, -1},
       {lo.x, lo.y, lo.z},
       {lo.x, hi.y, lo.z},
       {hi.x, hi.y, lo.z},
       {hi.x, lo.y, lo.z},
       {-s, 0, 0},
       {0, s, 0}},
  };
  for (const Face& f : faces) {
    if (skipped(f.n)) continue;
    if (plain) {
      auto vertex = [&](Vec3 p) { return Vertex{p, *plain, f.n}; };
      add_quad(mesh, vertex(f.a), vertex(f.b), vertex(f.c), vertex(f.d));
    } else {
      add_flat_quad(mesh, f.a, f.b, f.c, f.d, f.n, f.u, f.v);
    }
  }
}
}  // namespace

void add_box(MeshBuilder& mesh, Vec3 lo, Vec3 hi, double unit, const std::vector<Vec3>& skip) {
  box_faces(mesh, lo, hi, unit, nullptr, skip);
}

void add_plain_box(MeshBuilder& mesh, Vec3 lo, Vec3 hi, Vec2 uv, const std::vector<Vec3>& skip) {
  // The unit has no effect on a plain box, but it must not be zero because box_faces divides by it
  // first.
  box_faces(mesh, lo, hi, 1.0, &uv, skip);
}
