// Text files and shader programs. Every diagnostic goes to standard output with printf; a failed
// step hands back 0 and the caller carries on with it.
#include "assets/shader.h"

#include <cstdio>
#include <cstdlib>

namespace {

void print_out_of_memory() { std::printf("No have enough memory for error message (except this one)\n"); }

}  // namespace

char* read_text_file(const char* path) {
  FILE* file = std::fopen(path, "rt");
  if (!file) return nullptr;
  char* text = nullptr;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    std::rewind(file);
    if (length > 0) {
      text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
      if (text) {
        // The zero goes after the bytes actually delivered: a text-mode read may deliver fewer.
        const size_t read = std::fread(text, 1, static_cast<size_t>(length), file);
        text[read] = '\0';
      }
    }
  }
  std::fclose(file);
  return text;
}

GLuint compile_shader(GLenum type, const char* source) {
  // A missing text would hand the GL a null string; no shader object is made for it.
  if (!source) return 0;
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != 0) return shader;

  GLint length = 0;
  GLsizei written = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  char* log = static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
  if (!log) {
    print_out_of_memory();
    return 0;
  }
  log[0] = '\0';
  if (length > 0) glGetShaderInfoLog(shader, length, &written, log);
  std::printf("%s\n", log);
  std::free(log);
  return 0;
}

GLuint load_shader(GLenum type, const char* path) {
  char* text = shader_text_for_gl(read_text_file(path));
  const GLuint shader = compile_shader(type, text);
  if (shader == 0) std::printf("No shader for dinner\n");
  std::free(text);
  return shader;
}

GLuint link_program(const GLuint* shaders) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, shaders[0]);
  glAttachShader(program, shaders[1]);
  glLinkProgram(program);
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status != 0) {
    // Validation runs once, against the GL state of start-up.
    glValidateProgram(program);
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    if (status != 0) return program;
  }

  GLint length = 0;
  GLsizei written = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  char* log = static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
  if (!log) {
    print_out_of_memory();
    return 0;
  }
  log[0] = '\0';
  if (length > 0) glGetProgramInfoLog(program, length, &written, log);
  std::printf("%s\n", log);
  std::free(log);
  return 0;
}
