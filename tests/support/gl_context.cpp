// Hidden GL window shared by the GL tests of one test program.
#include "gl_context.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

GLFWwindow* hidden_gl_window(int width, int height) {
  static GLFWwindow* window = nullptr;
  if (window) return window;
  // A busy virtual display now and then refuses a connection; a few tries ride that out.
  bool initialised = false;
  for (int attempt = 0; attempt < 5 && !initialised; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    initialised = glfwInit();
  }
  if (!initialised) {
    std::fprintf(stderr, "hidden_gl_window: glfwInit failed (no display?)\n");
    return nullptr;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  window = glfwCreateWindow(width, height, "Marrowick test", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "hidden_gl_window: cannot create a %dx%d window\n", width, height);
    return nullptr;
  }
  glfwMakeContextCurrent(window);
  glewExperimental = GL_TRUE;
  if (glewInit() != GLEW_OK) {
    std::fprintf(stderr, "hidden_gl_window: glewInit failed\n");
    return nullptr;
  }
  return window;
}
