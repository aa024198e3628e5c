// Shader texts on the desktop: the files are written in the GLSL that OpenGL 3.2 takes, and go to the
// compiler as they are.
#include "assets/shader_text.h"

std::string shader_text_for_gl(const std::string& text) { return text; }
