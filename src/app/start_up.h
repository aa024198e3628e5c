// What every entry does between making its window and drawing: follow the window's framebuffer size,
// and graphics start-up, whose failure ends the process here, in the entry's room.
#pragma once

struct GLFWwindow;

// Follows the window's framebuffer size (GLFW's framebuffer-size callback) for the window pass.
void watch_window_framebuffer(GLFWwindow* window);

// init_graphics for an entry: a failure prints its one line on standard error and ends the process
// with status 1.
void start_graphics_or_exit();
