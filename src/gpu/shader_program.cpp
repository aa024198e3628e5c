// The shader builder. Start-up's diagnostics go to standard output with printf; a failed step hands
// back 0 and the caller carries on with it.
#include "gpu/shader_program.h"

#include <cstdio>
#include <cstdlib>

#include "assets/file_bytes.h"
#include "assets/shader_text.h"
#include "gpu/gl_platform.h"

namespace {

// deliberate: the show's own words, kept as they have always been printed.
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

// The one way from a shader file to a compiled shader, for start-up and the live reload alike: the
// file's bytes, as this platform's GL takes them, compiled. On failure name is 0 and error says what
// is wrong with the file: it cannot be opened or read, or is empty (no shader object is made for
// either), or it does not compile (object holds the failed shader, log the driver's log).
ShaderStep shader_from_file(GLenum type, const char* path, std::string* error) {
  std::string source;
  if (!read_file_bytes(path, &source, error)) return ShaderStep{};
  if (source.empty()) {
    *error = std::string(path) + ": is empty";
    return ShaderStep{};
  }
  const ShaderStep step = compile_shader_step(type, shader_text_for_gl(source).c_str());
  if (step.name == 0) *error = std::string(path) + ": does not compile\n" + shown_log(step);
  return step;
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
  std::string error;
  const ShaderStep step = shader_from_file(type, path, &error);
  if (step.name != 0) return step.name;
  if (step.object != 0) print_log(step);
  // deliberate: the show's own words for a shader it could not build, on standard output after the
  // driver's log, as it has always printed them; the line naming the file comes later, on standard error.
  std::printf("No shader for dinner\n");
  return 0;
}

GLuint link_program(const GLuint* shaders) {
  bool validated = false;
  const ShaderStep step = link_program_step(shaders, &validated);
  if (step.name == 0) print_log(step);
  return step.name;
}

GLuint build_program(const char* vertex_path, const char* fragment_path, std::string* error) {
  const ShaderStep vertex = shader_from_file(GL_VERTEX_SHADER, vertex_path, error);
  if (vertex.name == 0) {
    if (vertex.object != 0) glDeleteShader(vertex.object);
    return 0;
  }
  const ShaderStep fragment = shader_from_file(GL_FRAGMENT_SHADER, fragment_path, error);
  if (fragment.name == 0) {
    if (fragment.object != 0) glDeleteShader(fragment.object);
    glDeleteShader(vertex.name);
    return 0;
  }
  const GLuint shaders[2] = {vertex.name, fragment.name};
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
