// Text files and shader programs: source files under shaders/ become linked GL programs.
// Failures print their line on standard output and hand back 0.
#pragma once

#include <GL/glew.h>

// The whole file as a zero-terminated text from malloc (the caller frees it), or null when the file
// cannot be opened or is empty.
char* read_text_file(const char* path);
// The text as this platform's GL takes it (src/assets/desktop/ or web/): takes over text (from malloc,
// or null) and hands back a text from malloc, or null.
char* shader_text_for_gl(char* text);
GLuint compile_shader(GLenum type, const char* source);
GLuint load_shader(GLenum type, const char* path);
// shaders[0] is the vertex shader, shaders[1] the fragment shader.
GLuint link_program(const GLuint* shaders);
