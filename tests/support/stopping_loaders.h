// The loaders as the entries use them at start-up: a failure prints its one line on standard error and
// ends the process with status 1, so that a test (in a death test's process) sees what the show would do.
#pragma once

#include <string>

struct Mesh;

Mesh* load_obj_mesh_or_stop(const char* path);
unsigned load_png_texture_or_stop(const char* path);
// Fills camera_path from "data/cameraposrot.txt" in the working directory; a warning is printed on
// standard error and loading goes on.
void load_camera_path_or_stop();

// A death test's pattern for standard error that matches exactly text: every character that a regular
// expression treats specially is escaped, for GoogleTest's POSIX expressions and its Windows ones alike.
std::string exactly(const std::string& text);
