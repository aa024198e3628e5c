// A working directory for start-up on small fixture assets: the show's real shaders/ beside the
// distinct-colour fixture scenes of tests/fixtures/scenes/data.
#pragma once

#include <string>

struct GLFWwindow;

// Creates (once per process) a temporary directory holding links "shaders" and "data", and returns its
// path. Start-up run there reads the real shaders and the fixture meshes, textures and camera path.
std::string scene_fixture_root();
// A hidden window whose start-up (init_graphics) ran once in scene_fixture_root(); null when there
// is no display or the root could not be made.
GLFWwindow* started_scene_window();
