// Temporary asset root for start-up on fixture assets.
#include "scene_fixture.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "app/start_up.h"
#include "gpu/graphics.h"
#include "gl_context.h"

namespace {

std::string root;

void remove_root() {
  unlink((root + "/shaders").c_str());
  unlink((root + "/data").c_str());
  rmdir(root.c_str());
}

}  // namespace

std::string scene_fixture_root() {
  if (!root.empty()) return root;
  char pattern[] = "/tmp/marrowick-scenes-XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("scene_fixture_root: mkdtemp");
    return root;
  }
  const std::string dir = pattern;
  const std::string source = MARROWICK_SOURCE_DIR;
  if (symlink((source + "/shaders").c_str(), (dir + "/shaders").c_str()) != 0 ||
      symlink((source + "/tests/fixtures/scenes/data").c_str(), (dir + "/data").c_str()) != 0) {
    std::perror("scene_fixture_root: symlink");
    return root;
  }
  root = dir;
  std::atexit(remove_root);
  return root;
}

GLFWwindow* started_scene_window() {
  static GLFWwindow* window = nullptr;
  static bool tried = false;
  if (tried) return window;
  tried = true;
  GLFWwindow* w = hidden_gl_window();
  const std::string fixture_root = scene_fixture_root();
  if (!w || fixture_root.empty()) return nullptr;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(fixture_root.c_str()) != 0) return nullptr;
  start_graphics_or_exit();
  if (chdir(cwd) != 0) return nullptr;
  window = w;
  return window;
}
