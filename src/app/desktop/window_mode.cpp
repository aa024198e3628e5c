// The desktop's window modes and the full-screen toggle.
#include "app/window_mode.h"

#include <algorithm>
#include <cstring>

#include <GLFW/glfw3.h>

#include "app/frame_loop.h"

namespace {

// Where the window was before it went full screen, to go back to.
struct WindowedPlace {
  int x = -1, y = -1, width = 1280, height = 720;
} windowed_place;

// Full screen on the monitor that shows most of the window, at that monitor's current mode: no mode
// switch, as fast as a resize.
void enter_full_screen(GLFWwindow* window) {
  glfwGetWindowPos(window, &windowed_place.x, &windowed_place.y);
  glfwGetWindowSize(window, &windowed_place.width, &windowed_place.height);
  GLFWmonitor* chosen = glfwGetPrimaryMonitor();
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  long most = 0;
  for (int i = 0; i < count; ++i) {
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitors[i], &mx, &my);
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (!mode) continue;
    const long overlap_x = std::max(
        0, std::min(windowed_place.x + windowed_place.width, mx + mode->width) - std::max(windowed_place.x, mx));
    const long overlap_y = std::max(
        0, std::min(windowed_place.y + windowed_place.height, my + mode->height) - std::max(windowed_place.y, my));
    if (overlap_x * overlap_y > most) {
      most = overlap_x * overlap_y;
      chosen = monitors[i];
    }
  }
  const GLFWvidmode* mode = chosen ? glfwGetVideoMode(chosen) : nullptr;
  if (!mode) return;
  glfwSetWindowMonitor(window, chosen, 0, 0, mode->width, mode->height, mode->refreshRate);
}

void leave_full_screen(GLFWwindow* window) {
  glfwSetWindowMonitor(window, nullptr, windowed_place.x < 0 ? 64 : windowed_place.x,
                       windowed_place.y < 0 ? 64 : windowed_place.y, windowed_place.width, windowed_place.height, 0);
}

}  // namespace

bool parse_window_mode(const char* argument, WindowMode* mode) {
  if (std::strcmp(argument, "--window") == 0) {
    *mode = WindowMode::window;
    return true;
  }
  if (std::strcmp(argument, "--native") == 0) {
    *mode = WindowMode::native;
    return true;
  }
  return false;
}

GLFWwindow* open_show_window(WindowMode mode, const char** what) {
  GLFWmonitor* primary = glfwGetPrimaryMonitor();
  switch (mode) {
    case WindowMode::window:
      *what = "the 1280x720 window";
      // On a monitor whose desktop is scaled (a high-DPI screen), the window is 1280x720 at that scale;
      // its framebuffer has the real pixels, and the show is drawn at them.
      glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
      glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
      return glfwCreateWindow(1280, 720, "Marrowick", nullptr, nullptr);
    case WindowMode::native: {
      *what = "the full-screen window at the monitor's mode";
      const GLFWvidmode* current = primary ? glfwGetVideoMode(primary) : nullptr;
      if (!current) return nullptr;
      // The mode the monitor has, asked for exactly: GLFW then switches nothing.
      glfwWindowHint(GLFW_RED_BITS, current->redBits);
      glfwWindowHint(GLFW_GREEN_BITS, current->greenBits);
      glfwWindowHint(GLFW_BLUE_BITS, current->blueBits);
      glfwWindowHint(GLFW_REFRESH_RATE, current->refreshRate);
      return glfwCreateWindow(current->width, current->height, "Marrowick", primary, nullptr);
    }
    case WindowMode::full_screen: break;
  }
  *what = "the 1280x720 full-screen window";
  return glfwCreateWindow(1280, 720, "Marrowick", primary, nullptr);
}

void on_show_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
  on_key(window, key, scancode, action, mods);
  if (action != GLFW_PRESS) return;
  if (key == GLFW_KEY_F11 || (key == GLFW_KEY_ENTER && (mods & GLFW_MOD_ALT))) {
    if (glfwGetWindowMonitor(window)) {
      leave_full_screen(window);
    } else {
      enter_full_screen(window);
    }
  }
}
