// What every entry does between making its window and drawing: follow the window's framebuffer size,
// and graphics start-up, whose failure ends the process here, in the entry's room.
#pragma once

struct GLFWwindow;

// Follows the window's framebuffer size (GLFW's framebuffer-size callback) for the window pass.
void watch_window_framebuffer(GLFWwindow* window);

// init_graphics for an entry, and the show's projection into gpu.projection_matrix: a failure prints
// its one line on standard error and ends the process with status 1.
void start_graphics_or_exit();

// For the show (the program and its web edition, not the preview, which keeps the last good program):
// a shader that did not build at start-up stops it. What start-up printed for it on standard output
// comes first ("No shader for dinner", the driver's log); then the one line that names the file and
// says what is wrong, as report_stopping_error shows it, and the process ends with status 1.
void require_show_programs_or_exit();
