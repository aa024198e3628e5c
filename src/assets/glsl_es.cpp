// Desktop GLSL 1.50 header to GLSL ES 3.00 header.
#include "assets/glsl_es.h"

namespace {

bool starts_directive(std::string_view line, std::string_view directive) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i, directive.size()) == directive;
}

}  // namespace

std::string glsl_es_from_desktop(std::string_view text) {
  // High precision everywhere, as on the desktop; "#line 1" puts the desktop file's first line next.
  std::string out =
      "#version 300 es\n"
      "precision highp float;\n"
      "precision highp int;\n"
      "precision highp sampler2D;\n"
      "#line 1\n";
  out.reserve(out.size() + text.size() + 1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // Emptied rather than removed, so that every later line keeps its number.
    const bool drop =
        starts_directive(line, "#version") || (starts_directive(line, "#extension") &&
                                               line.find("GL_ARB_explicit_attrib_location") != std::string_view::npos);
    if (!drop) out.append(line);
    if (!last) out.push_back('\n');
    start = end + 1;
  }
  return out;
}
