// Shader texts in the browser: WebGL 2 takes GLSL ES 3.00, so the desktop header is rewritten.
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/glsl_es.h"
#include "assets/text_file.h"

char* shader_text_for_gl(char* text) {
  if (!text) return nullptr;
  const std::string es = glsl_es_from_desktop(text);
  std::free(text);
  char* copy = static_cast<char*>(std::malloc(es.size() + 1));
  if (copy) std::memcpy(copy, es.c_str(), es.size() + 1);
  return copy;
}
