// Shader texts in the browser: WebGL 2 takes GLSL ES 3.00, so the desktop header is rewritten.
#include "assets/shader_text.h"

#include "assets/glsl_es.h"

std::string shader_text_for_gl(const std::string& text) { return glsl_es_from_desktop(text); }
