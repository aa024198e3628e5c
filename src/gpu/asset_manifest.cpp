// The asset manifest and start-up's way of loading it.
#include "gpu/asset_manifest.h"

#include <cstdio>

#include "assets/camera_path.h"
#include "gpu/asset_prefetch.h"
#include "gpu/graphics.h"
#include "gpu/shader_program.h"
#include "gpu/uploads.h"

const AssetFile asset_manifest[asset_file_count] = {
    {"shaders/hex.vs", AssetKind::scene_program, 0, nullptr, nullptr},
    {"shaders/hex.fs", AssetKind::scene_program, 1, nullptr, nullptr},
    {"shaders/post.vs", AssetKind::composite_program, 0, nullptr, nullptr},
    {"shaders/post.fs", AssetKind::composite_program, 1, nullptr, nullptr},
    {"data/hexagon.obj", AssetKind::mesh, 0, &gpu.mesh_hexagon, nullptr},
    {"data/hexagon2.obj", AssetKind::mesh, 0, &gpu.mesh_hexagon2, nullptr},
    {"data/mozgo_lecek.obj", AssetKind::mesh, 0, &gpu.mesh_slats, nullptr},
    {"data/crossroad.obj", AssetKind::mesh, 0, &gpu.mesh_crossroad, nullptr},
    {"data/ring1.obj", AssetKind::mesh, 0, &gpu.mesh_ring1, nullptr},
    {"data/ring2.obj", AssetKind::mesh, 0, &gpu.mesh_ring2, nullptr},
    {"data/ring3.obj", AssetKind::mesh, 0, &gpu.mesh_ring3, nullptr},
    {"data/ring4.obj", AssetKind::mesh, 0, &gpu.mesh_ring4, nullptr},
    {"data/ring5.obj", AssetKind::mesh, 0, &gpu.mesh_ring5, nullptr},
    {"data/floor.obj", AssetKind::mesh, 0, &gpu.mesh_floor, nullptr},
    {"data/columns.obj", AssetKind::mesh, 0, &gpu.mesh_columns, nullptr},
    {"data/greys.png", AssetKind::texture, 0, nullptr, &gpu.tex_greys},
    {"data/cube.png", AssetKind::texture, 0, nullptr, &gpu.tex_cube},
    {"data/credits.png", AssetKind::texture, 0, nullptr, &gpu.tex_credits},
    {"data/texts.png", AssetKind::texture, 0, nullptr, &gpu.tex_texts},
    {"data/logo.png", AssetKind::texture, 0, nullptr, &gpu.tex_logo},
    {"data/zero.png", AssetKind::texture, 0, nullptr, &gpu.tex_zero},
    {"data/credits-2160.png", AssetKind::texture, 0, nullptr, &gpu.tex_credits_2160, true},
    {"data/texts-2160.png", AssetKind::texture, 0, nullptr, &gpu.tex_texts_2160, true},
    {"data/logo-2160.png", AssetKind::texture, 0, nullptr, &gpu.tex_logo_2160, true},
    {"data/zero-2160.png", AssetKind::texture, 0, nullptr, &gpu.tex_zero_2160, true},
    {camera_path_file, AssetKind::camera_path, 0, nullptr, nullptr},
};

const AssetFile* asset_file(const std::string& path) {
  for (const AssetFile& file : asset_manifest) {
    if (path == file.path) return &file;
  }
  return nullptr;
}

void program_files(AssetKind program, const char** vertex_path, const char** fragment_path) {
  for (const AssetFile& file : asset_manifest) {
    if (file.kind != program) continue;
    *(file.shader_slot == 0 ? vertex_path : fragment_path) = file.path;
  }
}

GLuint* program_of(AssetKind program) {
  return program == AssetKind::scene_program ? &gpu.scene_program : &gpu.composite_program;
}

GLuint* shaders_of(AssetKind program) {
  return program == AssetKind::scene_program ? gpu.scene_shaders : gpu.composite_shaders;
}

bool load_asset(const AssetFile& file, std::string* error) {
  switch (file.kind) {
    case AssetKind::scene_program:
    case AssetKind::composite_program: {
      GLuint* shaders = shaders_of(file.kind);
      shaders[file.shader_slot] = load_shader(file.shader_slot == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, file.path);
      if (file.shader_slot == 1) *program_of(file.kind) = link_program(shaders);
      return true;
    }
    case AssetKind::mesh: {
      // Read already by the start-up thread, when the entry started one.
      PrefetchedMesh read;
      if (!take_prefetched_mesh(file.path, &read)) return (*file.mesh = load_obj_mesh(file.path, error)) != nullptr;
      if (!read.mesh) {
        *error = read.error;
        return false;
      }
      upload_mesh(read.mesh);
      *file.mesh = read.mesh;
      return true;
    }
    case AssetKind::texture: {
      PrefetchedPicture read;
      if (!take_prefetched_picture(file.path, &read)) {
        if (!load_png_texture(file.path, file.texture, error)) return false;
        if (file.mipmaps) add_mipmaps(*file.texture);
        return true;
      }
      std::fputs(read.image.warnings.c_str(), stderr);
      if (!read.ok) {
        *error = read.error;
        return false;
      }
      // The mipmaps, where it has them, were made on the start-up thread as well.
      return upload_png_texture(read.image, file.path, file.texture, error, read.mip_levels.get(),
                                read.mip_level_count);
    }
    case AssetKind::camera_path: {
      std::string warning;
      const bool read = read_camera_path(file.path, &camera_path, error, &warning);
      if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
      return read;
    }
  }
  return false;
}

bool load_assets(std::string* error) {
  for (const AssetFile& file : asset_manifest) {
    if (!load_asset(file, error)) return false;
  }
  return true;
}
