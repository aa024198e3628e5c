// The meshes and pictures of the asset manifest read and decoded on a thread of their own while the
// window and the GL context come up. Only reading and decoding run there (the readers need no GL);
// load_asset still uploads each of them, prints their warnings and reports a broken file at its own
// place in the load order, as if it had read the file itself.
#pragma once

#include <string>

#include "assets/png_image.h"

struct Mesh;

// Starts reading the manifest's meshes and pictures on another thread. Called at most once, before
// graphics start-up; where it is never called, load_asset reads every file itself.
void start_asset_prefetch();

// What the thread made of one file: a mesh, or a decoded picture; error is set when it failed.
struct PrefetchedMesh {
  Mesh* mesh = nullptr;
  std::string error;
};
struct PrefetchedPicture {
  bool ok = false;
  PngImage image;
  std::string error;
  // For a texture with mipmaps (AssetFile::mipmaps): its levels after the first, made here too.
  std::unique_ptr<MipLevel[]> mip_levels;
  int mip_level_count = 0;
};

// Waits for the thread and hands over what it read for path, once; false when no prefetch was
// started or it did not read that file (the caller then reads it itself).
bool take_prefetched_mesh(const char* path, PrefetchedMesh* mesh);
bool take_prefetched_picture(const char* path, PrefetchedPicture* picture);
