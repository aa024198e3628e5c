// The one shader builder: GLSL sources become compiled shaders and linked, validated programs. A shader
// file is read with read_file_bytes and compiled the same way for everyone. Start-up (load_shader,
// link_program) prints its diagnostics on standard output and carries on with 0; the preview's live
// reload (build_program) gets the failure back as a text that names the file, keeping its last good
// program. compile_shader is for sources that are part of a tool's own code.
#pragma once

#include <string>

#include <GL/glew.h>

// What one compile or link step gave: the name of the built object, or 0. When an object was made but
// failed, object holds it (still allocated) and log the driver's log (log_lost when there was no memory
// to fetch it).
struct ShaderStep {
  GLuint name = 0;
  GLuint object = 0;
  std::string log;
  bool log_lost = false;
};

// glCreateShader, the source, the compile; on failure the shader's log. A null source makes no object.
ShaderStep compile_shader_step(GLenum type, const char* source);
// glCreateProgram, both shaders attached (whatever their names), the link and, when it links, the
// validation; on failure the program's log. validated tells which of the two failed.
ShaderStep link_program_step(const GLuint* shaders, bool* validated);

// Start-up's steps. Each failure prints the log and one newline (or the out-of-memory line) and hands
// back 0; load_shader adds "No shader for dinner", also for a file that cannot be read or is empty,
// for which it makes no shader object. Nothing is deleted.
GLuint compile_shader(GLenum type, const char* source);
GLuint load_shader(GLenum type, const char* path);
// shaders[0] is the vertex shader, shaders[1] the fragment shader.
GLuint link_program(const GLuint* shaders);

// Both files of a program read, compiled, linked and validated; every object that failed is deleted,
// and the shaders once the program holds them. 0 with error set to the file (or the pair) and what
// failed: "cannot open: ...", "cannot read: ...", "is empty", or "does not compile", "does not link" or
// "does not validate" and, on the lines after, the driver's log.
GLuint build_program(const char* vertex_path, const char* fragment_path, std::string* error);
