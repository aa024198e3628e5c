// Start-up steps shared by the entries: the show, its web edition, the tools and the benchmarks.
#include "app/start_up.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/entry_platform.h"
#include "gpu/graphics.h"
#include "show/matrix.h"

#include <GLFW/glfw3.h>

namespace {

void on_framebuffer_size(GLFWwindow* /*window*/, int width, int height) { set_window_framebuffer_size(width, height); }

}  // namespace

void watch_window_framebuffer(GLFWwindow* window) {
  int width = render_width, height = render_height;
  glfwGetFramebufferSize(window, &width, &height);
  set_window_framebuffer_size(width, height);
  glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
}

namespace {

[[noreturn]] void stop_start_up(const std::string& error) {
  // What start-up printed on standard output comes first.
  std::fflush(stdout);
  report_stopping_error(error.c_str());
  std::exit(1);
}

}  // namespace

void start_graphics_or_exit() {
  std::string error;
  if (!init_graphics(&error)) stop_start_up(error);
  build_projection_matrix(gpu.projection_matrix);
}

void require_show_programs_or_exit() {
  std::string error;
  if (!start_up_programs_built(&error)) stop_start_up(error);
}
