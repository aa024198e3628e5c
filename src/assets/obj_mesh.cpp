// OBJ reader, with no GL (the upload is gpu/uploads.h's). The file is read at once but handled
// exactly as reading it line by line with fgets into a 200-byte buffer would: in pieces of at most 199
// characters (a longer line is split, and each piece is classified on its own by its first two
// characters), tokens split at spaces and line feeds only, numbers converted as atof does and rounded
// to float, indices as atoi does.
// deliberate: the 200-byte pieces and the lenient numbers are how the show's meshes have always been
// read, and they stay so, so that a mesh gives the triangles it always gave.
#include "assets/obj_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/file_bytes.h"
#include "assets/text_numbers.h"

namespace {

constexpr size_t piece_length = 199;

// Splits tokens at spaces and line feeds; a run of them counts as one.
struct Tokens {
  const char* p;
  const char* end;

  explicit Tokens(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}

  bool next(std::string_view* token) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    if (p == end) return false;
    const char* start = p;
    while (p < end && *p != ' ' && *p != '\n') ++p;
    *token = std::string_view(start, static_cast<size_t>(p - start));
    return true;
  }
};

const char* read_floats(std::string_view line, int count, std::vector<float>* array) {
  Tokens tokens(line);
  std::string_view token;
  tokens.next(&token);  // the keyword
  float values[3];
  for (int i = 0; i < count; ++i) {
    if (!tokens.next(&token)) return count == 3 ? "needs three numbers" : "needs two numbers";
    values[i] = static_cast<float>(token_to_double(token));
    if (!std::isfinite(values[i])) return "holds a number that is not finite";
  }
  array->insert(array->end(), values, values + count);
  return nullptr;
}

// A corner p, p/t, p/t/n or p//n. Each part is read as atoi reads it; atoi stops before any '/', so
// the next part starts after the first '/' at or beyond where the number ended.
void read_corner(std::string_view token, ObjFace* face, int corner) {
  const char* p = token.data();
  const char* const end = p + token.size();
  int32_t* const parts[3] = {&face->position[corner], &face->texcoord[corner], &face->normal[corner]};
  *parts[1] = 0;
  *parts[2] = 0;
  for (int part = 0; part < 3; ++part) {
    *parts[part] = read_int_prefix(&p, end);
    while (p < end && *p != '/') ++p;
    if (p == end) return;
    ++p;
  }
}

// What is wrong with one index of a corner, as a message.
std::string index_problem(const char* kind, const char* plural, int corner, int32_t index, size_t count) {
  char text[160];
  if (count == 0) {
    std::snprintf(text, sizeof text, "corner %d refers to %s %d, but the file has no %s", corner + 1, kind,
                  static_cast<int>(index), plural);
  } else if (index == 0) {
    std::snprintf(text, sizeof text, "corner %d gives no %s index, but the file has %s", corner + 1, kind, plural);
  } else {
    std::snprintf(text, sizeof text, "%s index %d of corner %d is outside 1..%zu", kind, static_cast<int>(index),
                  corner + 1, count);
  }
  return text;
}

bool in_range(int32_t index, size_t count) { return index >= 1 && static_cast<size_t>(index) <= count; }

}  // namespace

const char* read_vec3_line(std::string_view line, std::vector<float>* array) { return read_floats(line, 3, array); }

const char* read_vec2_line(std::string_view line, std::vector<float>* array) { return read_floats(line, 2, array); }

const char* read_face_line(std::string_view line, std::vector<ObjFace>* faces) {
  Tokens tokens(line);
  std::string_view token;
  tokens.next(&token);  // the keyword
  ObjFace face;
  for (int corner = 0; corner < 3; ++corner) {
    if (!tokens.next(&token)) return "needs three corners";
    read_corner(token, &face, corner);
  }
  faces->push_back(face);
  return nullptr;
}

bool parse_obj_text(std::string_view text, const char* path, ObjData* data, std::string* error) {
  // A zero byte ends the piece it is in, as it ends a line read with fgets.
  const bool has_zero = std::memchr(text.data(), '\0', text.size()) != nullptr;
  const char* const begin = text.data();
  const size_t size = text.size();
  size_t pos = 0;
  uint32_t line = 1;
  while (pos < size) {
    const size_t limit = std::min(size - pos, piece_length);
    const char* newline = static_cast<const char*>(std::memchr(begin + pos, '\n', limit));
    const size_t length = newline ? static_cast<size_t>(newline - (begin + pos)) + 1 : limit;
    std::string_view piece(begin + pos, length);
    pos += length;
    if (has_zero) piece = piece.substr(0, piece.find('\0'));

    const char c0 = piece.size() > 0 ? piece[0] : '\0';
    const char c1 = piece.size() > 1 ? piece[1] : '\0';
    const char* kind = nullptr;
    const char* problem = nullptr;
    if (c0 == 'v') {
      if (c1 == ' ') {
        kind = "position";
        problem = read_vec3_line(piece, &data->positions);
      } else if (c1 == 't') {
        kind = "texture coordinate";
        problem = read_vec2_line(piece, &data->texcoords);
      } else if (c1 == 'n') {
        kind = "normal";
        problem = read_vec3_line(piece, &data->normals);
      }
    } else if (c0 == 'f' && c1 == ' ') {
      kind = "face";
      problem = read_face_line(piece, &data->faces);
      if (!problem) data->face_lines.push_back(line);
    }
    if (problem) {
      *error = std::string(path) + ":" + std::to_string(line) + ": " + kind + " " + problem;
      return false;
    }
    if (newline) ++line;
  }
  return true;
}

Mesh* build_mesh(const ObjData& data, const char* path, std::string* error) {
  const size_t face_count = data.faces.size();
  // Counts are 32-bit numbers of floats: 12 per face for the colours is the largest.
  if (face_count > UINT32_MAX / 12) {
    *error = std::string(path) + ": too many faces";
    return nullptr;
  }
  const size_t position_total = data.positions.size() / 3;
  const size_t texcoord_total = data.texcoords.size() / 2;
  const size_t normal_total = data.normals.size() / 3;
  const bool has_texcoords = texcoord_total > 0;
  const bool has_normals = normal_total > 0;
  for (size_t f = 0; f < face_count; ++f) {
    const ObjFace& face = data.faces[f];
    for (int c = 0; c < 3; ++c) {
      std::string problem;
      if (!in_range(face.position[c], position_total)) {
        problem = index_problem("position", "positions", c, face.position[c], position_total);
      } else if (has_texcoords && !in_range(face.texcoord[c], texcoord_total)) {
        problem = index_problem("texture coordinate", "texture coordinates", c, face.texcoord[c], texcoord_total);
      } else if (has_normals && !in_range(face.normal[c], normal_total)) {
        problem = index_problem("normal", "normals", c, face.normal[c], normal_total);
      }
      if (!problem.empty()) {
        *error = std::string(path) + ":" + std::to_string(data.face_lines[f]) + ": " + problem;
        return nullptr;
      }
    }
  }

  const uint32_t n = static_cast<uint32_t>(face_count);
  Mesh* mesh = static_cast<Mesh*>(std::calloc(1, sizeof(Mesh)));
  if (!mesh) {
    *error = std::string(path) + ": not enough memory for the mesh";
    return nullptr;
  }
  mesh->position_count = 9 * n;
  mesh->normal_count = 9 * n;
  mesh->colour_count = 12 * n;
  mesh->texcoord_count = 6 * n;
  mesh->index_count = 3 * n;
  if (n > 0) {
    mesh->positions = static_cast<float*>(std::malloc(sizeof(float) * mesh->position_count));
    mesh->colours = static_cast<float*>(std::malloc(sizeof(float) * mesh->colour_count));
    mesh->indices = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * mesh->index_count));
    // Arrays that the file gives nothing for stay zero.
    mesh->normals = static_cast<float*>(has_normals ? std::malloc(sizeof(float) * mesh->normal_count)
                                                    : std::calloc(mesh->normal_count, sizeof(float)));
    mesh->texcoords = static_cast<float*>(has_texcoords ? std::malloc(sizeof(float) * mesh->texcoord_count)
                                                        : std::calloc(mesh->texcoord_count, sizeof(float)));
    if (!mesh->positions || !mesh->colours || !mesh->indices || !mesh->normals || !mesh->texcoords) {
      free_mesh(mesh);
      *error = std::string(path) + ": not enough memory for the mesh";
      return nullptr;
    }
  }

  const float* positions = data.positions.data();
  const float* texcoords = data.texcoords.data();
  const float* normals = data.normals.data();
  for (uint32_t f = 0; f < n; ++f) {
    const ObjFace& face = data.faces[f];
    for (uint32_t c = 0; c < 3; ++c) {
      const uint32_t v = 3 * f + c;
      std::memcpy(mesh->positions + 3 * v, positions + 3 * (face.position[c] - 1), 3 * sizeof(float));
      float* colour = mesh->colours + 4 * v;
      colour[0] = 0.6f;
      colour[1] = 0.6f;
      colour[2] = 0.6f;
      colour[3] = 1.0f;
      mesh->indices[v] = v;
      if (has_normals) std::memcpy(mesh->normals + 3 * v, normals + 3 * (face.normal[c] - 1), 3 * sizeof(float));
      if (has_texcoords) {
        std::memcpy(mesh->texcoords + 2 * v, texcoords + 2 * (face.texcoord[c] - 1), 2 * sizeof(float));
      }
    }
  }
  return mesh;
}

Mesh* read_obj_mesh(const char* path, std::string* error) {
  std::string text;
  if (!read_file_bytes(path, &text, error)) return nullptr;
  ObjData data;
  if (!parse_obj_text(text, path, &data, error)) return nullptr;
  return build_mesh(data, path, error);
}

void free_mesh(Mesh* mesh) {
  if (!mesh) return;
  std::free(mesh->positions);
  std::free(mesh->normals);
  std::free(mesh->colours);
  std::free(mesh->texcoords);
  std::free(mesh->indices);
  std::free(mesh);
}
