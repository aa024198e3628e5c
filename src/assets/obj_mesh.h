// OBJ meshes: a small subset of Wavefront OBJ read into a de-indexed triangle list in GPU memory.
#pragma once

#include <cstdint>

#include <GL/glew.h>

// Vertex input locations of every mesh.
enum MeshAttribute { MESH_POSITION = 0, MESH_NORMAL = 1, MESH_COLOUR = 2, MESH_TEXCOORD = 3 };

struct Mesh {
  float* positions;   // 3 per vertex
  float* normals;     // 3 per vertex
  float* colours;     // 4 per vertex
  float* texcoords;   // 2 per vertex
  uint32_t* indices;  // 1 per vertex: 0, 1, 2, ...
  uint32_t position_count;  // counts are numbers of floats (or indices), not of vertices
  uint32_t normal_count;
  uint32_t colour_count;
  uint32_t texcoord_count;
  uint32_t index_count;
  GLuint vertex_array;
  GLuint buffers[5];  // position, normal, colour, texture coordinate, index
};

// Reads, builds and uploads the mesh at path. A file that cannot be read or holds an error prints one
// line naming the file, the line and the problem on standard error and ends the process with status 1.
Mesh* load_obj_mesh(const char* path);
void draw_mesh(const Mesh* mesh);
