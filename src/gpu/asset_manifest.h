// The asset manifest: every file that start-up loads, in its load order, and the object it becomes.
// Start-up, the preview's live reload, the start-up benchmark and the tests all go by this one list.
#pragma once

#include <string>

#include <GL/glew.h>

struct Mesh;

enum class AssetKind { scene_program, composite_program, mesh, texture, camera_path };

struct AssetFile {
  const char* path;  // relative to the working directory
  AssetKind kind;
  int shader_slot;  // shaders: 0 the program's vertex shader, 1 its fragment shader
  Mesh** mesh;      // meshes: where gpu keeps it
  GLuint* texture;  // textures: where gpu keeps it
  // Textures: filtered down through mipmaps of their own (the 3840x2160 overlays, which larger
  // pictures than 720 lines show at less than their size); every other texture has none.
  bool mipmaps = false;
};

constexpr int asset_file_count = 26;
extern const AssetFile asset_manifest[asset_file_count];

// The manifest's entry for a path ("shaders/post.fs", "data/floor.obj"), or null for a file that
// start-up does not load (the music among them).
const AssetFile* asset_file(const std::string& path);
// The two shader files of a program (AssetKind::scene_program or composite_program), vertex first.
void program_files(AssetKind program, const char** vertex_path, const char** fragment_path);
// The program's GL name and its shader pair in gpu.
GLuint* program_of(AssetKind program);
GLuint* shaders_of(AssetKind program);

// Loads one file as start-up does, into its place in gpu (the camera path into camera_path). A shader
// is compiled into its slot, and the second of a program's pair links the program; their failures
// print on standard output and leave 0, as start-up goes on with them. A mesh, texture or camera path
// that cannot be read or holds an error returns false with error set to its one line (a camera path's
// warning and libpng's warnings are printed on standard error as they come).
bool load_asset(const AssetFile& file, std::string* error);
// Every file of the manifest in order, stopping at the first that fails.
bool load_assets(std::string* error);
