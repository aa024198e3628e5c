// The show's shaders are written for desktop GLSL 1.50; WebGL 2 takes GLSL ES 3.00. The two differ in
// what the show's files use only by their header, which this turns from one into the other.
#pragma once

#include <string>
#include <string_view>

// The text with its #version line replaced by "#version 300 es" as the very first line, followed by
// default precisions; a GL_ARB_explicit_attrib_location #extension line (part of ES 3.00) is dropped.
// Line numbers in the compiler's messages stay those of the desktop file.
std::string glsl_es_from_desktop(std::string_view text);
