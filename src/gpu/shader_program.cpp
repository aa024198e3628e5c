// The shader builder. Start-up's diagnostics go to standard output with printf; a failed step hands
// back 0 and the caller carries on with it.
#include "gpu/shader_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/file_bytes.h"
#include "assets/text_file.h"
#include "gpu/gl_platform.h"

namespace {

void print_out_of_memory() { std::printf("No have enough memory for error message (except this one)\n"); }

// The log of a shader or a program, fetched into a block of exactly the length that the GL reports.
template <typename GetLength, typename GetLog>
void fetch_log(GLuint object, GetLength get_length, GetLog get_log, ShaderStep* step) {
  GLint length = 0;
  GLsizei written = 0;
  get_length(object, GL_INFO_LOG_LENGTH, &length);
  char* log = static_cast<char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
  if (!log) {
    step->log_lost = true;
    return;
  }
  log[0] = '\0';
  if (length > 0) get_log(object, length, &written, log);
  step->log = log;
  std::free(log);
}

void print_log(const ShaderStep& step) {
  if (step.log_lost) {
    print_out_of_memory();
  } else {
    std::printf("%s\n", step.log.c_str());
  }
}

std::string shown_log(const ShaderStep& step) {
  return step.log_lost ? std::string("(no memory for the driver's log)") : step.log;
}

}  // namespace

ShaderStep compile_shader_step(GLenum type, const char* source) {
  ShaderStep step;
  // A missing text would hand the GL a null string; no shader object is made for it.
  if (!source) return step;
  step.object = glCreateShader(type);
  if (step.object == 0) return step;
  glShaderSource(step.object, 1, &source, nullptr);
  glCompileShader(step.object);
  GLint status = 0;
  glGetShaderiv(step.object, GL_COMPILE_STATUS, &status);
  if (status != 0) {
    step.name = step.object;
    return step;
  }
  fetch_log(step.object, glGetShaderiv, glGetShaderInfoLog, &step);
  return step;
}

ShaderStep link_program_step(const GLuint* shaders, bool* validated) {
  ShaderStep step;
  *validated = false;
  step.object = glCreateProgram();
  attach_shader(step.object, shaders[0]);
  attach_shader(step.object, shaders[1]);
  glLinkProgram(step.object);
  GLint status = 0;
  glGetProgramiv(step.object, GL_LINK_STATUS, &status);
  if (status != 0) {
    // Validation runs once, against the GL state of the moment.
    *validated = true;
    glValidateProgram(step.object);
    glGetProgramiv(step.object, GL_VALIDATE_STATUS, &status);
    if (status != 0) {
      step.name = step.object;
      return step;
    }
  }
  fetch_log(step.object, glGetProgramiv, glGetProgramInfoLog, &step);
  return step;
}

GLuint compile_shader(GLenum type, const char* source) {
  const ShaderStep step = compile_shader_step(type, source);
  if (step.name == 0 && step.object != 0) print_log(step);
  return step.name;
}

GLuint load_shader(GLenum type, const char* path) {
  char* text = shader_text_for_gl(read_text_file(path));
  const GLuint shader = compile_shader(type, text);
  if (shader == 0) std::printf("No shader for dinner\n");
  std::free(text);
  return shader;
}

GLuint link_program(const GLuint* shaders) {
  bool validated = false;
  const ShaderStep step = link_program_step(shaders, &validated);
  if (step.name == 0) print_log(step);
  return step.name;
}

namespace {

// A compiled shader from a file, or 0 with error set to the file and the driver's log.
GLuint build_shader(GLenum type, const char* path, std::string* error) {
  std::string source;
  if (!read_file_bytes(path, &source, error)) return 0;
  char* text = static_cast<char*>(std::malloc(source.size() + 1));
  if (text) std::memcpy(text, source.c_str(), source.size() + 1);
  text = shader_text_for_gl(text);
  const ShaderStep step = compile_shader_step(type, text);
  std::free(text);
  if (step.name != 0) return step.name;
  *error = std::string(path) + ": does not compile\n" + shown_log(step);
  if (step.object != 0) glDeleteShader(step.object);
  return 0;
}

}  // namespace

GLuint build_program(const char* vertex_path, const char* fragment_path, std::string* error) {
  GLuint shaders[2] = {build_shader(GL_VERTEX_SHADER, vertex_path, error), 0};
  if (!shaders[0]) return 0;
  shaders[1] = build_shader(GL_FRAGMENT_SHADER, fragment_path, error);
  if (!shaders[1]) {
    glDeleteShader(shaders[0]);
    return 0;
  }
  bool validated = false;
  const ShaderStep step = link_program_step(shaders, &validated);
  // The program keeps what it needs of its shaders.
  glDeleteShader(shaders[0]);
  glDeleteShader(shaders[1]);
  if (step.name != 0) return step.name;
  *error = std::string(vertex_path) + " + " + fragment_path + ": " +
           (validated ? "does not validate" : "does not link") + "\n" + shown_log(step);
  glDeleteProgram(step.object);
  return 0;
}
