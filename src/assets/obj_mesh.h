// OBJ meshes: a small subset of Wavefront OBJ read into a de-indexed triangle list of plain arrays.
// Every step reports its errors to its caller and needs no GL; the upload to the GPU and draw_mesh are
// the gpu room's (gpu/uploads.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Vertex input locations of every mesh.
enum MeshAttribute { MESH_POSITION = 0, MESH_NORMAL = 1, MESH_COLOUR = 2, MESH_TEXCOORD = 3 };

struct Mesh {
  float* positions;         // 3 per vertex
  float* normals;           // 3 per vertex
  float* colours;           // 4 per vertex
  float* texcoords;         // 2 per vertex
  uint32_t* indices;        // 1 per vertex: 0, 1, 2, ...
  uint32_t position_count;  // counts are numbers of floats (or indices), not of vertices
  uint32_t normal_count;
  uint32_t colour_count;
  uint32_t texcoord_count;
  uint32_t index_count;
  // GL names, given by the upload (0 until then).
  uint32_t vertex_array;
  uint32_t buffers[5];  // position, normal, colour, texture coordinate, index
};

// One triangle's indices as written in the file (1-based), grouped by kind. 0 stands for an index
// that the corner does not give (p, p/t or p//n), which is never a valid index.
struct ObjFace {
  int32_t position[3];
  int32_t texcoord[3];
  int32_t normal[3];
};

// What a file holds, in file order.
struct ObjData {
  std::vector<float> positions;  // x, y, z of each "v " line
  std::vector<float> texcoords;  // u, v of each "vt" line
  std::vector<float> normals;    // x, y, z of each "vn" line
  std::vector<ObjFace> faces;
  std::vector<uint32_t> face_lines;  // line number of each face, for messages
};

// Each returns null on success or what is wrong with the line. A line's first token (its keyword)
// is skipped; tokens are separated by spaces and line feeds only.
const char* read_vec3_line(std::string_view line, std::vector<float>* array);
const char* read_vec2_line(std::string_view line, std::vector<float>* array);
const char* read_face_line(std::string_view line, std::vector<ObjFace>* faces);

// Parses a whole file's text. On failure sets error to "<path>:<line>: <problem>".
bool parse_obj_text(std::string_view text, const char* path, ObjData* data, std::string* error);

// The triangle list of the parsed file, or null with error set when an index is outside its array
// or missing where the file's normals or texture coordinates need it. Normals and texture
// coordinates of a file that has none are zero.
Mesh* build_mesh(const ObjData& data, const char* path, std::string* error);

// Reads the file at path and builds its mesh, or returns null with error set to one line naming the
// file, the line where there is one, and the problem.
Mesh* read_obj_mesh(const char* path, std::string* error);

// Frees the record and its arrays (not its GL objects); for programs that read meshes without
// keeping them.
void free_mesh(Mesh* mesh);
