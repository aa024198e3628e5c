// Reading and decoding of the meshes and textures on a thread started before the window is made.
#include "app/asset_prefetch.h"

#include <cstring>
#include <future>
#include <vector>

#include "assets/obj_mesh.h"

namespace {

// The order matters: a path's index here is also its index in the meshes and mesh_taken vectors of
// Prefetched.
const char* const mesh_files[] = {"data/hexagon.obj", "data/hexagon2.obj", "data/mozgo_lecek.obj",
                                  "data/crossroad.obj", "data/ring1.obj", "data/ring2.obj",
                                  "data/ring3.obj", "data/ring4.obj", "data/ring5.obj",
                                  "data/floor.obj", "data/columns.obj"};
const char* const picture_files[] = {"data/greys.png", "data/cube.png", "data/credits.png",
                                     "data/texts.png", "data/logo.png", "data/zero.png"};

struct Prefetched {
  std::vector<PrefetchedMesh> meshes;
  std::vector<PrefetchedPicture> pictures;
  std::vector<bool> mesh_taken, picture_taken;
};

// The thread's result; a future made by std::async waits for its thread when it is destroyed, so the
// process can end on any path while the thread still runs.
std::future<Prefetched> pending;
// Filled by ready() on the caller's thread; the reading thread writes only its own local result,
// so no lock is needed.
Prefetched done;
bool have_done = false;

// Runs on the reading thread. A file that fails does not stop the rest: its error is stored in its
// slot, which keeps the vectors in step with the tables.
Prefetched read_all() {
  Prefetched p;
  for (const char* path : mesh_files) {
    PrefetchedMesh m;
    m.mesh = read_obj_mesh(path, &m.error);
    p.meshes.push_back(std::move(m));
  }
  for (const char* path : picture_files) {
    PrefetchedPicture picture;
    picture.ok = read_png_file(path, &picture.image, &picture.error);
    p.pictures.push_back(std::move(picture));
  }
  p.mesh_taken.assign(p.meshes.size(), false);
  p.picture_taken.assign(p.pictures.size(), false);
  return p;
}

// The first call blocks until every file is read. get() leaves the future invalid, so have_done is
// what tells later calls that the result is there.
bool ready() {
  if (have_done) return true;
  if (!pending.valid()) return false;
  done = pending.get();
  have_done = true;
  return true;
}

// Compares the text, not the pointers; n is deduced from the table, and -1 means the path is not
// listed.
template <size_t n>
int index_of(const char* const (&files)[n], const char* path) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(files[i], path) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

void start_asset_prefetch() {
  if (pending.valid() || have_done) return;
  pending = std::async(std::launch::async, read_all);
}

// The index is tested first, so an unlisted path returns at once without waiting for the thread.
bool take_prefetched_mesh(const char* path, PrefetchedMesh* mesh) {
  const int i = index_of(mesh_files, path);
  if (i < 0 || !ready() || done.mesh_taken[i]) return false;
  done.mesh_taken[i] = true;
  *mesh = std::move(done.meshes[i]);
  return true;
}

// True means handed over, not decoded: a broken picture arrives with ok false and its error.
bool take_prefetched_picture(const char* path, PrefetchedPicture* picture) {
  const int i = index_of(picture_files, path);
  if (i < 0 || !ready() || done.picture_taken[i]) return false;
  done.picture_taken[i] = true;
  *picture = std::move(done.pictures[i]);
  return true;
}
