// Shader sources as this platform's GL takes them.
#pragma once

#include <string>

// The text of a shader file (src/assets/desktop/: as it is; web/: its desktop header rewritten for
// GLSL ES 3.00).
std::string shader_text_for_gl(const std::string& text);
