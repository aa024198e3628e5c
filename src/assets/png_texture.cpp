// Placeholder until the PNG reader lands.
#include "assets/png_texture.h"
GLuint load_png_texture(const char*) { return 0; }
