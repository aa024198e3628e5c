// The show's meshes and textures read and decoded on a thread of their own while the window and the
// GL context come up. Only reading and decoding run there; graphics start-up still uploads every
// asset, prints every message and stops on a broken file at its own place in the load order.
#pragma once

#include <string>

#include "assets/png_texture.h"

struct Mesh;

// Starts reading the files of the load table on another thread. Called at most once, before
// init_graphics; a program that never calls it has init_graphics read every file itself.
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
};

// Waits for the thread and hands over what it read for path, once; false when no prefetch was
// started or it did not read that file (the caller then reads it itself).
bool take_prefetched_mesh(const char* path, PrefetchedMesh* mesh);
bool take_prefetched_picture(const char* path, PrefetchedPicture* picture);
