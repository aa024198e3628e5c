// A hidden window with a current GL context, for tests that need the GL.
#pragma once

struct GLFWwindow;

// Creates (once per process) a hidden window of the given size with its context current and GLEW
// initialised. Returns null when there is no display; tests then fail with a clear message.
GLFWwindow* hidden_gl_window(int width = 1280, int height = 720);
