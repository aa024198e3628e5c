// OBJ writing with pooled vertex attributes and fixed four-decimal formatting.
#include "mesh_builder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstdio>
#include <cstdlib>

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 operator*(double s, Vec3 a) { return a * s; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
Vec3 normalize(Vec3 a) {
  const double l = length(a);
  return l > 0 ? a * (1.0 / l) : a;
}

namespace {

// Four decimals; a value that rounds to zero is written without a sign.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  if (std::string(text) == "-0.0000") return "0.0000";
  return text;
}

int pooled(std::vector<std::string>& lines, std::map<std::string, int>& index, const std::string& text) {
  auto found = index.find(text);
  if (found != index.end()) return found->second;
  lines.push_back(text);
  const int id = static_cast<int>(lines.size());
  index.emplace(text, id);
  return id;
}

void add_corner(MeshBuilder& mesh, const Vertex& v) {
  const Vec3 n = normalize(v.normal);
  mesh.faces.push_back(pooled(mesh.positions, mesh.position_index,
                              number(v.position.x) + " " + number(v.position.y) + " " + number(v.position.z)));
  mesh.faces.push_back(
      pooled(mesh.uvs, mesh.uv_index,
             number(v.uv.u + mesh.u_offset) + " " + number(v.uv.v + mesh.v_offset + mesh.material * material_v_step)));
  mesh.faces.push_back(pooled(mesh.normals, mesh.normal_index, number(n.x) + " " + number(n.y) + " " + number(n.z)));
  mesh.corners.push_back(v.position);
}

}  // namespace

void add_triangle(MeshBuilder& mesh, Vertex a, Vertex b, Vertex c) {
  const Vec3 facing = cross(b.position - a.position, c.position - a.position);
  if (length(facing) < 1e-12) return;  // degenerate: nothing to draw
  const Vec3 outward = a.normal + b.normal + c.normal;
  if (dot(facing, outward) < 0) std::swap(b, c);
  add_corner(mesh, a);
  add_corner(mesh, b);
  add_corner(mesh, c);
}

void add_quad(MeshBuilder& mesh, Vertex a, Vertex b, Vertex c, Vertex d) {
  add_triangle(mesh, a, b, c);
  add_triangle(mesh, a, c, d);
}

void add_flat_quad(MeshBuilder& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, Vec3 u_axis, Vec3 v_axis) {
  auto vertex = [&](Vec3 p) { return Vertex{p, {dot(p, u_axis), dot(p, v_axis)}, outward}; };
  add_quad(mesh, vertex(a), vertex(b), vertex(c), vertex(d));
}

void sort_triangles(MeshBuilder& mesh, const std::function<double(Vec3)>& key) {
  const size_t count = mesh.faces.size() / 9;
  std::vector<double> keys(count);
  for (size_t i = 0; i < count; ++i) {
    const Vec3* c = &mesh.corners[3 * i];
    keys[i] = key((c[0] + c[1] + c[2]) * (1.0 / 3.0));
  }
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<int> faces;
  std::vector<Vec3> corners;
  faces.reserve(mesh.faces.size());
  corners.reserve(mesh.corners.size());
  for (size_t i : order) {
    faces.insert(faces.end(), mesh.faces.begin() + 9 * i, mesh.faces.begin() + 9 * i + 9);
    corners.insert(corners.end(), mesh.corners.begin() + 3 * i, mesh.corners.begin() + 3 * i + 3);
  }
  mesh.faces = std::move(faces);
  mesh.corners = std::move(corners);
}

void keep_triangles(MeshBuilder& mesh, const std::vector<bool>& keep) {
  std::vector<int> faces;
  std::vector<Vec3> corners;
  for (size_t i = 0; i < keep.size() && 9 * i < mesh.faces.size(); ++i) {
    if (!keep[i]) continue;
    faces.insert(faces.end(), mesh.faces.begin() + 9 * i, mesh.faces.begin() + 9 * i + 9);
    corners.insert(corners.end(), mesh.corners.begin() + 3 * i, mesh.corners.begin() + 3 * i + 3);
  }
  // Each pool keeps the lines still used, in their order; the faces' 1-based indices follow them.
  auto repool = [&faces](std::vector<std::string>& lines, std::map<std::string, int>& index, int slot) {
    std::vector<int> renumbered(lines.size() + 1, 0);
    for (size_t f = slot; f < faces.size(); f += 3) renumbered[faces[f]] = 1;
    std::vector<std::string> kept;
    index.clear();
    for (size_t i = 1; i < renumbered.size(); ++i) {
      if (!renumbered[i]) continue;
      kept.push_back(lines[i - 1]);
      renumbered[i] = static_cast<int>(kept.size());
      index[kept.back()] = renumbered[i];
    }
    for (size_t f = slot; f < faces.size(); f += 3) faces[f] = renumbered[faces[f]];
    lines = std::move(kept);
  };
  repool(mesh.positions, mesh.position_index, 0);
  repool(mesh.uvs, mesh.uv_index, 1);
  repool(mesh.normals, mesh.normal_index, 2);
  mesh.faces = std::move(faces);
  mesh.corners = std::move(corners);
}

int triangle_count(const MeshBuilder& mesh) { return static_cast<int>(mesh.faces.size() / 9); }

bool write_obj(const MeshBuilder& mesh, const std::string& path, const std::string& title) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
    return false;
  }
  std::fprintf(file, "# %s\n# %d triangles, made by meshgen\n", title.c_str(), triangle_count(mesh));
  for (const std::string& p : mesh.positions) std::fprintf(file, "v %s\n", p.c_str());
  for (const std::string& t : mesh.uvs) std::fprintf(file, "vt %s\n", t.c_str());
  for (const std::string& n : mesh.normals) std::fprintf(file, "vn %s\n", n.c_str());
  for (size_t i = 0; i < mesh.faces.size(); i += 9) {
    const int* f = &mesh.faces[i];
    std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
  }
  const bool ok = std::fclose(file) == 0;
  if (!ok) std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
  return ok;
}
