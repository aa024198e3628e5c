// Building triangle meshes in double precision and writing them as OBJ files with fixed formatting,
// so that the same mesh always gives the same bytes.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct Vec2 {
  double u, v;
};

struct Vec3 {
  double x, y, z;
};

Vec3 operator+(Vec3 a, Vec3 b);
Vec3 operator-(Vec3 a, Vec3 b);
Vec3 operator*(Vec3 a, double s);
Vec3 operator*(double s, Vec3 a);
double dot(Vec3 a, Vec3 b);
Vec3 cross(Vec3 a, Vec3 b);
double length(Vec3 a);
Vec3 normalize(Vec3 a);

struct Vertex {
  Vec3 position;
  Vec2 uv;
  Vec3 normal;
};

// Positions, texture coordinates and normals are pooled by their written text, so vertices that
// print alike share one line of the file.
struct MeshBuilder {
  std::vector<std::string> positions, uvs, normals;
  std::map<std::string, int> position_index, uv_index, normal_index;
  std::vector<int> faces;  // 9 per triangle: p, t, n of each corner, 1-based
  // Every triangle in world space, for checks made before writing.
  std::vector<Vec3> corners;
  // The material of the triangles added from now on: written as material_v_step times it added to
  // every v. The texture repeats, so the offset samples the same texels, and the scene shader reads
  // the material back from v.
  int material = 0;
  // Added to every u from now on, to tell apart parts of a mesh that share texels; and to every v, to
  // move where the texture's repeats fall.
  double u_offset = 0;
  double v_offset = 0;
};
constexpr double material_v_step = 256.0;

// Adds one triangle. The corners are reordered, if needed, so that they run counter-clockwise seen
// from the side the normals point to (the outside).
void add_triangle(MeshBuilder& mesh, Vertex a, Vertex b, Vertex c);
// A planar quad a, b, c, d (in order round its edge) as two triangles.
void add_quad(MeshBuilder& mesh, Vertex a, Vertex b, Vertex c, Vertex d);
// A planar quad with one flat normal; the texture coordinates come from projecting each corner on
// u_axis and v_axis (world units per texture repeat folded into the axes' lengths).
void add_flat_quad(MeshBuilder& mesh, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 outward, Vec3 u_axis, Vec3 v_axis);

// Puts the triangles in the order of `key` at each triangle's centre, smallest first; triangles with
// equal keys keep their order. A depth-tested mesh drawn nearest first leaves the hidden surfaces
// behind to fail the depth test before they are shaded.
void sort_triangles(MeshBuilder& mesh, const std::function<double(Vec3)>& key);

// Keeps the triangles whose flag is set, in their order, and the pooled lines that they still use.
void keep_triangles(MeshBuilder& mesh, const std::vector<bool>& keep);

int triangle_count(const MeshBuilder& mesh);
// Writes the OBJ file; returns false (after a message naming the file) when it cannot be written.
bool write_obj(const MeshBuilder& mesh, const std::string& path, const std::string& title);
