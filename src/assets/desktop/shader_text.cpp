// Shader texts on the desktop: the files are written in the GLSL that OpenGL 3.2 takes, and go to the
// compiler as they are.
#include "assets/text_file.h"

char* shader_text_for_gl(char* text) { return text; }
