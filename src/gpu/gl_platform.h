// Where the desktop's OpenGL 3.2 and the browser's WebGL 2 differ in what the show calls: each platform
// fills these in (src/gpu/desktop/, src/gpu/web/), and the code above never asks which one it runs on.
#pragma once

#include <GL/glew.h>

// Attaches a 2D texture as colour attachment 0 of the bound framebuffer.
void attach_colour_texture(GLuint texture);
// Storage of the render targets' depth renderbuffers.
GLenum depth_buffer_format();
// Called before a render target is bound for drawing: a platform that refuses to draw while one of
// the target textures is still bound to a texture unit lets go of them here.
void release_target_textures();
// The internal format of a texture made from a picture with that many channels: the same texels are
// sampled on every platform.
GLint texture_internal_format(int channels);
// glAttachShader as start-up's link step makes it, whatever the shader's name: the desktop GL takes 0
// (an error that the link's log then tells of); WebGL throws on it, which would end the page's program
// before the show could say which file failed, so the browser leaves 0 out.
void attach_shader(GLuint program, GLuint shader);
