// The desktop program's window (src/app/desktop/window_mode.cpp): full screen at 1280x720 on the
// primary monitor (the default), a resizable 1280x720 window (--window), or full screen at the
// monitor's current mode (--native). Whatever size the window's framebuffer gets, the show is drawn
// at it (letterboxed to 16:9).
#pragma once

struct GLFWwindow;

enum class WindowMode { full_screen, window, native };

// "--window" or "--native", or false for anything else.
bool parse_window_mode(const char* argument, WindowMode* mode);
// Opens the show's window; null when GLFW cannot (its error callback says why). what is set to the
// words for the message, for instance "the 1280x720 full-screen window".
GLFWwindow* open_show_window(WindowMode mode, const char** what);
// The show's key callback: Escape ends the show (on_key); F11, or Alt+Enter, takes the window into
// full screen at the monitor's current mode and back to the window it was.
void on_show_key(GLFWwindow* window, int key, int scancode, int action, int mods);
