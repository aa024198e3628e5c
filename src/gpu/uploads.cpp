// The GPU side of the readers' results: vertex arrays and buffers for meshes, textures for pictures.
#include "gpu/uploads.h"

#include <cstdio>
#include <cstdlib>

#include "assets/obj_mesh.h"
#include "assets/png_image.h"
#include "gpu/gl_platform.h"

void upload_mesh(Mesh* mesh) {
  glGenVertexArrays(1, &mesh->vertex_array);
  glBindVertexArray(mesh->vertex_array);
  glGenBuffers(5, mesh->buffers);

  glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->position_count) * 4, mesh->positions, GL_DYNAMIC_DRAW);
  glVertexAttribPointer(MESH_POSITION, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(MESH_POSITION);

  glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[1]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->normal_count) * 4, mesh->normals, GL_STATIC_DRAW);
  glVertexAttribPointer(MESH_NORMAL, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(MESH_NORMAL);

  glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[2]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->colour_count) * 4, mesh->colours, GL_STATIC_DRAW);
  glVertexAttribPointer(MESH_COLOUR, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(MESH_COLOUR);

  glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[3]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->texcoord_count) * 4, mesh->texcoords, GL_STATIC_DRAW);
  glVertexAttribPointer(MESH_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glEnableVertexAttribArray(MESH_TEXCOORD);

  // The element array binding becomes part of the vertex array's state.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->buffers[4]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->index_count) * 4, mesh->indices, GL_STATIC_DRAW);

  glBindVertexArray(0);
}

void draw_mesh(const Mesh* mesh) {
  glBindVertexArray(mesh->vertex_array);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->index_count), GL_UNSIGNED_INT, nullptr);
}

void delete_mesh(Mesh* mesh) {
  if (!mesh) return;
  glDeleteVertexArrays(1, &mesh->vertex_array);
  glDeleteBuffers(5, mesh->buffers);
  free_mesh(mesh);
}

bool upload_png_texture(const PngImage& image, const char* path, GLuint* texture, std::string* error,
                        const MipLevel* levels, int level_count) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (image.width > static_cast<uint32_t>(largest) || image.height > static_cast<uint32_t>(largest)) {
    *error = std::string(path) + ": a picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " is larger than the largest texture (" + std::to_string(largest) + ")";
    return false;
  }
  GLenum format = GL_RED;
  if (image.channels == 2) format = GL_RG;
  if (image.channels == 3) format = GL_RGB;
  if (image.channels == 4) format = GL_RGBA;

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Told before the first level, so that the driver makes room for the whole chain at once.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows are packed without padding, whatever the width.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, texture_internal_format(image.channels), static_cast<GLsizei>(image.width),
               static_cast<GLsizei>(image.height), 0, format, GL_UNSIGNED_BYTE, image.pixels.get());
  for (int i = 0; i < level_count; ++i) {
    glTexImage2D(GL_TEXTURE_2D, i + 1, texture_internal_format(image.channels), static_cast<GLsizei>(levels[i].width),
                 static_cast<GLsizei>(levels[i].height), 0, format, GL_UNSIGNED_BYTE, levels[i].pixels.get());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  *texture = name;
  return true;
}

Mesh* load_obj_mesh(const char* path, std::string* error) {
  Mesh* mesh = read_obj_mesh(path, error);
  if (mesh) upload_mesh(mesh);
  return mesh;
}

bool load_png_texture(const char* path, GLuint* texture, std::string* error) {
  PngImage image;
  const bool read = read_png_image(path, &image, error);
  std::fputs(image.warnings.c_str(), stderr);
  return read && upload_png_texture(image, path, texture, error);
}

void add_mipmaps(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}
