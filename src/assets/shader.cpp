// Placeholder until the shader reader lands.
#include "assets/shader.h"
char* read_text_file(const char*) { return nullptr; }
GLuint compile_shader(GLenum, const char*) { return 0; }
GLuint load_shader(GLenum, const char*) { return 0; }
GLuint link_program(const GLuint*) { return 0; }
