// Reading and decoding of the manifest's meshes and pictures on a thread started before the window.
#include "gpu/asset_prefetch.h"

#include <future>
#include <string>
#include <vector>

#include "assets/obj_mesh.h"
#include "gpu/asset_manifest.h"

namespace {

struct Prefetched {
  std::vector<PrefetchedMesh> meshes;       // by manifest index
  std::vector<PrefetchedPicture> pictures;  // by manifest index
  std::vector<bool> taken;                  // by manifest index

  Prefetched() = default;
  Prefetched(Prefetched&&) = default;
  Prefetched& operator=(Prefetched&&) = default;
  // The meshes never handed over (start-up stopped at a broken file before them) are freed here.
  ~Prefetched() {
    for (size_t i = 0; i < meshes.size() && i < taken.size(); ++i)
      if (!taken[i]) free_mesh(meshes[i].mesh);
  }
};

// The thread's result. A future made by std::async waits for its thread when it is destroyed, so the
// process may end on any path while the thread still reads.
std::future<Prefetched> pending;
Prefetched done;
bool have_done = false;

Prefetched read_all() {
  Prefetched p;
  p.meshes.resize(asset_file_count);
  p.pictures.resize(asset_file_count);
  p.taken.assign(asset_file_count, false);
  // The pictures decode on threads of their own beside the meshes: the 3840x2160 overlays would
  // otherwise hold start-up for as long as all the rest.
  std::vector<std::future<void>> pictures;
  for (int i = 0; i < asset_file_count; ++i) {
    const AssetFile& file = asset_manifest[i];
    if (file.kind == AssetKind::texture) {
      PrefetchedPicture* picture = &p.pictures[i];
      pictures.push_back(std::async(std::launch::async, [picture, path = file.path, mipmaps = file.mipmaps] {
        picture->ok = read_png_image(path, &picture->image, &picture->error);
        if (picture->ok && mipmaps) picture->mip_levels = halved_levels(picture->image, &picture->mip_level_count);
      }));
    }
  }
  for (int i = 0; i < asset_file_count; ++i) {
    const AssetFile& file = asset_manifest[i];
    if (file.kind == AssetKind::mesh) {
      p.meshes[i].mesh = read_obj_mesh(file.path, &p.meshes[i].error);
    } else if (file.kind != AssetKind::texture) {
      p.taken[i] = true;  // read by load_asset itself
    }
  }
  for (std::future<void>& picture : pictures) picture.get();
  return p;
}

// The manifest index of path, once the thread has finished, when it read that file and it has not
// been handed over yet; else -1.
int untaken_index(const char* path) {
  if (!have_done) {
    if (!pending.valid()) return -1;
    done = pending.get();
    have_done = true;
  }
  const AssetFile* file = asset_file(path);
  if (!file) return -1;
  const int i = static_cast<int>(file - asset_manifest);
  if (done.taken[i]) return -1;
  done.taken[i] = true;
  return i;
}

}  // namespace

void start_asset_prefetch() {
  if (pending.valid() || have_done) return;
  pending = std::async(std::launch::async, read_all);
}

bool take_prefetched_mesh(const char* path, PrefetchedMesh* mesh) {
  const int i = untaken_index(path);
  if (i < 0) return false;
  *mesh = std::move(done.meshes[i]);
  return true;
}

bool take_prefetched_picture(const char* path, PrefetchedPicture* picture) {
  const int i = untaken_index(path);
  if (i < 0) return false;
  *picture = std::move(done.pictures[i]);
  return true;
}
