// Live reload: the inotify watch and the rebuilds, through the readers' own parse and upload steps,
// so that what the preview shows after a save is what the show would load.
#include "live_reload.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <GL/glew.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "gpu/graphics.h"
#include "assets/camera_path.h"
#include "assets/obj_mesh.h"
#include "assets/png_image.h"
#include "gpu/shader_program.h"
#include "gpu/uploads.h"

namespace {

std::string reload_program(GLuint* program, const char* vertex_path, const char* fragment_path) {
  std::string error;
  const GLuint rebuilt = build_program(vertex_path, fragment_path, &error);
  if (!rebuilt) return error;
  // The old program goes only once its replacement exists, so a failed build returns above with
  // *program untouched. OpenGL ignores a 0 here, which covers a start-up that left no program.
  glDeleteProgram(*program);
  *program = rebuilt;
  return "";
}

std::string reload_mesh(const char* path, Mesh** mesh) {
  std::string error;
  Mesh* rebuilt = read_obj_mesh(path, &error);
  if (!rebuilt) return error;
  upload_mesh(rebuilt);
  delete_mesh(*mesh);
  *mesh = rebuilt;
  return "";
}

std::string reload_texture(const char* path, GLuint* texture) {
  std::string error;
  PngImage image;
  if (!read_png_image(path, &image, &error)) {
    // The panel names the file on libpng's line too.
    return error.compare(0, 13, "libpng error:") == 0 ? std::string(path) + ": " + error : error;
  }
  // Selects unit 0 first, so a bind made during the upload does not depend on which unit was last
  // active.
  glActiveTexture(GL_TEXTURE0);
  GLuint rebuilt = 0;
  if (!upload_png_texture(image, path, &rebuilt, &error)) return error;
  glDeleteTextures(1, texture);
  *texture = rebuilt;
  return "";
}

std::string reload_camera_path(const char* path) {
  std::string error, warning;
  // Read aside, so that a broken file leaves the table as it was.
  auto table = std::make_unique<CameraPath>();
  if (!read_camera_path(path, table.get(), &error, &warning)) return error;
  camera_path = *table;
  return "";
}

}  // namespace

const WatchedFile* watched_file(const std::string& path) { return asset_file(path); }

bool asset_watch_start(AssetWatch* watch, std::string* error) {
  // Without IN_NONBLOCK the read in asset_watch_changes would stop the preview's frame loop until
  // somebody saved a file.
  watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch->fd < 0) {
    *error = std::string("cannot watch the asset files: ") + std::strerror(errno);
    return false;
  }
  // Whole directories: an editor's rename puts a new file under the old name, which a watch on the
  // old file would never see.
  const uint32_t events = IN_CLOSE_WRITE | IN_MOVED_TO;
  // Both names are relative to the working directory, so any change to the asset root has to come
  // before this call.
  watch->shaders_watch = inotify_add_watch(watch->fd, "shaders", events);
  watch->data_watch = inotify_add_watch(watch->fd, "data", events);
  if (watch->shaders_watch < 0 || watch->data_watch < 0) {
    *error = std::string("cannot watch shaders/ and data/: ") + std::strerror(errno);
    // Called after the message is built, because close may change errno. It also puts fd back to
    // -1, on which asset_watch_changes returns an empty list.
    asset_watch_stop(watch);
    return false;
  }
  return true;
}

std::vector<std::string> asset_watch_changes(AssetWatch* watch) {
  std::vector<std::string> changed;
  if (watch->fd < 0) return changed;
  // Events are read in place through a cast pointer, hence the alignment. The size leaves ample
  // room for an event with the longest file name, and read hands over whole events only.
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(watch->fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // len counts the name with its padding of zero bytes, so the step is the header plus len.
      // Moving on before the check below keeps a skipped event from being read again forever.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Events without a name, such as a queue overflow, point to no file and would otherwise be
      // taken for one in data/.
      if (event->len == 0) continue;
      const char* folder = event->wd == watch->shaders_watch ? "shaders/" : "data/";
      const std::string path = folder + std::string(event->name);
      bool seen = false;
      // One save can raise several events; keeping the first of each path makes the caller rebuild
      // once per call.
      for (const std::string& earlier : changed) seen = seen || earlier == path;
      if (!seen) changed.push_back(path);
    }
  }
  return changed;
}

void asset_watch_stop(AssetWatch* watch) {
  // Closing the descriptor drops both watches with it, and the reset to -1 makes a second stop
  // harmless.
  if (watch->fd >= 0) close(watch->fd);
  *watch = AssetWatch{};
}

std::string reload_file(const WatchedFile& file) {
  switch (file.kind) {
    case AssetKind::scene_program:
    case AssetKind::composite_program: {
      const char *vertex_path = nullptr, *fragment_path = nullptr;
      program_files(file.kind, &vertex_path, &fragment_path);
      return reload_program(program_of(file.kind), vertex_path, fragment_path);
    }
    case AssetKind::mesh: return reload_mesh(file.path, file.mesh);
    case AssetKind::texture: return reload_texture(file.path, file.texture);
    case AssetKind::camera_path: return reload_camera_path(file.path);
  }
  return "";
}

std::string reload_error_key(const WatchedFile& file) {
  if (file.kind != AssetKind::scene_program && file.kind != AssetKind::composite_program) return file.path;
  const char *vertex_path = nullptr, *fragment_path = nullptr;
  program_files(file.kind, &vertex_path, &fragment_path);
  // For example "shaders/post.vs + shaders/post.fs". The preview's note_startup_programs writes
  // its keys by hand in this form; if the two differed, a start-up error would stay on screen
  // after the reload that cured it.
  return std::string(vertex_path) + " + " + fragment_path;
}
