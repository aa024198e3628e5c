// Uploads of what the readers give (meshes and pictures) to the GPU, and the loaders that read a file
// and upload it. Failures come back to the caller as one line; nothing here ends the process.
#pragma once

#include <string>

#include <GL/glew.h>

struct Mesh;
struct PngImage;
struct MipLevel;

// Creates the mesh's vertex array and buffers; leaves no vertex array bound.
void upload_mesh(Mesh* mesh);
// Binds the mesh's vertex array and draws its indices as triangles.
void draw_mesh(const Mesh* mesh);
// Deletes the mesh's GL objects and frees the record with its arrays.
void delete_mesh(Mesh* mesh);

// A new texture from the picture; it stays bound to GL_TEXTURE_2D of the active unit. False, with
// error naming the file at path, when the picture is larger than the GL's largest texture.
// With levels (made beforehand from the picture, halved_levels), the texture gets them as its mipmaps
// and is filtered through them when drawn smaller than its size.
bool upload_png_texture(const PngImage& image, const char* path, GLuint* texture, std::string* error,
                        const MipLevel* levels = nullptr, int level_count = 0);

// read_obj_mesh and upload_mesh: the mesh, or null with error set.
Mesh* load_obj_mesh(const char* path, std::string* error);
// read_png_image and upload_png_texture. libpng's warnings are printed on standard error as they come,
// ahead of any error; false with error set.
bool load_png_texture(const char* path, GLuint* texture, std::string* error);
// Makes the texture's mipmaps with the GL and has it filtered through them when drawn smaller than
// its size (slower than levels made on the start-up thread: about 50 ms a 3840x2160 picture on llvmpipe).
void add_mipmaps(GLuint texture);
