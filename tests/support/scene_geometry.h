// Geometry checks for the show's data files: meshes read with the show's own OBJ reader into
// triangle sets with a bounding-volume tree, placed by a model matrix, for ray casts and nearest
// distances in double precision.
#pragma once

#include <string>
#include <vector>

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b);
Vec operator-(Vec a, Vec b);
Vec operator*(Vec a, double s);
double dot(Vec a, Vec b);
Vec cross(Vec a, Vec b);
double length(Vec a);
Vec normalize(Vec a);

struct Triangle {
  Vec a, b, c;
  Vec na, nb, nc;  // corner normals as stored
  int tag = 0;     // free for the caller (for instance: wall or column)
};

// The triangles of an OBJ file, read with read_obj_mesh. On failure returns false
// and sets error to the readers' message.
bool read_mesh_triangles(const std::string& path, std::vector<Triangle>* triangles, std::string* error);

struct TriangleTree {
  std::vector<Triangle> triangles;
  struct Node {
    Vec lo, hi;
    int first, count;  // leaf: triangles [first, first + count); inner: count 0
    int left, right;   // inner: the children
  };
  std::vector<Node> nodes;
};
TriangleTree build_tree(std::vector<Triangle> triangles);

struct Hit {
  double distance;  // along the ray, in units of the direction's length
  int tag;
};
// The first hit of the ray origin + s * direction with 0 < s < max_distance, if any.
bool first_hit(const TriangleTree& tree, Vec origin, Vec direction, double max_distance, Hit* hit);
// The distance from p to the nearest point of any triangle.
double nearest_distance(const TriangleTree& tree, Vec p);

// A mesh placed in the scene by a single-precision model matrix (column-major, as the show builds
// it): a rotation or a uniform scale and a translation.
struct Placed {
  const TriangleTree* tree;
  double inverse[12];  // the model's inverse: 3x3 linear part (row-major) and translation
  double scale;        // the model's uniform scale
};
Placed place(const TriangleTree& tree, const float model[16]);
bool first_hit(const Placed& placed, Vec origin, Vec direction, double max_distance, Hit* hit);
double nearest_distance(const Placed& placed, Vec p);
