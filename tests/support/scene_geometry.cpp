// Triangle trees, ray casts and nearest distances for the data-file tests.
#include "scene_geometry.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "assets/obj_mesh.h"

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec normalize(Vec a) { return a * (1.0 / length(a)); }

bool read_mesh_triangles(const std::string& path, std::vector<Triangle>* triangles, std::string* error) {
  Mesh* mesh = read_obj_mesh(path.c_str(), error);
  if (!mesh) return false;
  triangles->clear();
  for (uint32_t v = 0; v + 2 < mesh->index_count; v += 3) {
    auto position = [&](uint32_t i) {
      return Vec{mesh->positions[3 * i], mesh->positions[3 * i + 1], mesh->positions[3 * i + 2]};
    };
    auto normal = [&](uint32_t i) {
      return Vec{mesh->normals[3 * i], mesh->normals[3 * i + 1], mesh->normals[3 * i + 2]};
    };
    triangles->push_back({position(v), position(v + 1), position(v + 2), normal(v), normal(v + 1), normal(v + 2), 0});
  }
  free_mesh(mesh);
  return true;
}

namespace {

Vec vmin(Vec a, Vec b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec vmax(Vec a, Vec b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
double axis(Vec v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

int build_node(TriangleTree& tree, int first, int count) {
  const int index = static_cast<int>(tree.nodes.size());
  tree.nodes.push_back({});
  Vec lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  Vec clo = lo, chi = hi;
  for (int i = first; i < first + count; ++i) {
    const Triangle& t = tree.triangles[i];
    lo = vmin(lo, vmin(t.a, vmin(t.b, t.c)));
    hi = vmax(hi, vmax(t.a, vmax(t.b, t.c)));
    const Vec centre = (t.a + t.b + t.c) * (1.0 / 3);
    clo = vmin(clo, centre);
    chi = vmax(chi, centre);
  }
  tree.nodes[index].lo = lo;
  tree.nodes[index].hi = hi;
  if (count <= 4) {
    tree.nodes[index].first = first;
    tree.nodes[index].count = count;
    return index;
  }
  const Vec extent = chi - clo;
  const int a = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
  const int half = count / 2;
  std::nth_element(
      tree.triangles.begin() + first, tree.triangles.begin() + first + half, tree.triangles.begin() + first + count,
      [a](const Triangle& p, const Triangle& q) { return axis(p.a + p.b + p.c, a) < axis(q.a + q.b + q.c, a); });
  const int left = build_node(tree, first, half);
  const int right = build_node(tree, first + half, count - half);
  tree.nodes[index].count = 0;
  tree.nodes[index].left = left;
  tree.nodes[index].right = right;
  return index;
}

bool ray_box(Vec o, Vec inv, Vec lo, Vec hi, double max_distance) {
  double t0 = 0, t1 = max_distance;
  for (int a = 0; a < 3; ++a) {
    const double ta = (axis(lo, a) - axis(o, a)) * axis(inv, a);
    const double tb = (axis(hi, a) - axis(o, a)) * axis(inv, a);
    t0 = std::max(t0, std::min(ta, tb));
    t1 = std::min(t1, std::max(ta, tb));
  }
  return t0 <= t1;
}

bool ray_triangle(Vec o, Vec d, const Triangle& t, double* s) {
  const Vec e1 = t.b - t.a, e2 = t.c - t.a;
  const Vec p = cross(d, e2);
  const double det = dot(e1, p);
  if (std::fabs(det) < 1e-14) return false;
  const double inv = 1.0 / det;
  const Vec q = o - t.a;
  const double u = dot(q, p) * inv;
  if (u < 0 || u > 1) return false;
  const Vec r = cross(q, e1);
  const double v = dot(d, r) * inv;
  if (v < 0 || u + v > 1) return false;
  *s = dot(e2, r) * inv;
  return true;
}

double box_distance(Vec p, Vec lo, Vec hi) {
  const double dx = std::max({lo.x - p.x, 0.0, p.x - hi.x});
  const double dy = std::max({lo.y - p.y, 0.0, p.y - hi.y});
  const double dz = std::max({lo.z - p.z, 0.0, p.z - hi.z});
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Closest point of a triangle to p (the region method).
double point_triangle_distance(Vec p, const Triangle& t) {
  const Vec a = t.a, b = t.b, c = t.c;
  const Vec ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return length(p - a);
  const Vec bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return length(p - b);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return length(p - (a + ab * (d1 / (d1 - d3))));
  const Vec cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return length(p - c);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return length(p - (a + ac * (d2 / (d2 - d6))));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
  const double denom = 1.0 / (va + vb + vc);
  return length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

}  // namespace

TriangleTree build_tree(std::vector<Triangle> triangles) {
  TriangleTree tree;
  tree.triangles = std::move(triangles);
  if (!tree.triangles.empty()) build_node(tree, 0, static_cast<int>(tree.triangles.size()));
  return tree;
}

bool first_hit(const TriangleTree& tree, Vec o, Vec d, double max_distance, Hit* hit) {
  if (tree.nodes.empty()) return false;
  const Vec inv{1.0 / d.x, 1.0 / d.y, 1.0 / d.z};
  double best = max_distance;
  int tag = 0;
  bool found = false;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const TriangleTree::Node& node = tree.nodes[stack.back()];
    stack.pop_back();
    if (!ray_box(o, inv, node.lo, node.hi, best)) continue;
    if (node.count == 0) {
      stack.push_back(node.left);
      stack.push_back(node.right);
      continue;
    }
    for (int i = node.first; i < node.first + node.count; ++i) {
      double s;
      if (ray_triangle(o, d, tree.triangles[i], &s) && s > 0 && s < best) {
        best = s;
        tag = tree.triangles[i].tag;
        found = true;
      }
    }
  }
  if (found) *hit = {best, tag};
  return found;
}

double nearest_distance(const TriangleTree& tree, Vec p) {
  double best = std::numeric_limits<double>::infinity();
  if (tree.nodes.empty()) return best;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const TriangleTree::Node& node = tree.nodes[stack.back()];
    stack.pop_back();
    if (box_distance(p, node.lo, node.hi) >= best) continue;
    if (node.count == 0) {
      stack.push_back(node.left);
      stack.push_back(node.right);
      continue;
    }
    for (int i = node.first; i < node.first + node.count; ++i)
      best = std::min(best, point_triangle_distance(p, tree.triangles[i]));
  }
  return best;
}

Placed place(const TriangleTree& tree, const float m[16]) {
  // Linear part L (column-major m), translation t; the inverse is L^-1 (p - t).
  const double l[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
  const double det = l[0][0] * (l[1][1] * l[2][2] - l[1][2] * l[2][1]) -
                     l[0][1] * (l[1][0] * l[2][2] - l[1][2] * l[2][0]) +
                     l[0][2] * (l[1][0] * l[2][1] - l[1][1] * l[2][0]);
  Placed placed{&tree, {}, std::cbrt(det)};
  double* inv = placed.inverse;
  inv[0] = (l[1][1] * l[2][2] - l[1][2] * l[2][1]) / det;
  inv[1] = (l[0][2] * l[2][1] - l[0][1] * l[2][2]) / det;
  inv[2] = (l[0][1] * l[1][2] - l[0][2] * l[1][1]) / det;
  inv[3] = (l[1][2] * l[2][0] - l[1][0] * l[2][2]) / det;
  inv[4] = (l[0][0] * l[2][2] - l[0][2] * l[2][0]) / det;
  inv[5] = (l[0][2] * l[1][0] - l[0][0] * l[1][2]) / det;
  inv[6] = (l[1][0] * l[2][1] - l[1][1] * l[2][0]) / det;
  inv[7] = (l[0][1] * l[2][0] - l[0][0] * l[2][1]) / det;
  inv[8] = (l[0][0] * l[1][1] - l[0][1] * l[1][0]) / det;
  inv[9] = m[12];
  inv[10] = m[13];
  inv[11] = m[14];
  return placed;
}

namespace {
Vec apply_linear(const double* inv, Vec v) {
  return {inv[0] * v.x + inv[1] * v.y + inv[2] * v.z, inv[3] * v.x + inv[4] * v.y + inv[5] * v.z,
          inv[6] * v.x + inv[7] * v.y + inv[8] * v.z};
}
Vec to_local(const Placed& placed, Vec p) {
  return apply_linear(placed.inverse, p - Vec{placed.inverse[9], placed.inverse[10], placed.inverse[11]});
}
}  // namespace

bool first_hit(const Placed& placed, Vec origin, Vec direction, double max_distance, Hit* hit) {
  // The direction is carried unnormalised, so distances along the ray keep their world meaning.
  return first_hit(*placed.tree, to_local(placed, origin), apply_linear(placed.inverse, direction), max_distance, hit);
}

double nearest_distance(const Placed& placed, Vec p) {
  return nearest_distance(*placed.tree, to_local(placed, p)) * placed.scale;
}
