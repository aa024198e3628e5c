// PNG textures: a PNG file becomes an upright GL 2D texture (top row of the picture at t = 1).
#pragma once

#include <GL/glew.h>

GLuint load_png_texture(const char* path);
