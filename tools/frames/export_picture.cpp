// The video export's own framebuffers and the supersampling filter.
#include "export_picture.h"

#include <algorithm>

#include "gpu/graphics.h"
#include "gpu/shader_program.h"

namespace {

// Desktop GLSL only: the frame renderer runs on the desktop. Drawn with the screen quad; one pass
// filters along one axis, weighing the source texels within two output pixels of the pixel's centre.
const char* const filter_vertex_source = R"(#version 150
#extension GL_ARB_explicit_attrib_location : require
layout(location = 0) in vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }
)";

const char* const filter_fragment_source = R"(#version 150
uniform sampler2D source;
uniform int factor;  // source texels to one output pixel along the axis
uniform int axis;    // 0: across, 1: down
out vec4 frag_colour;

// Mitchell-Netravali, B = C = 1/3: little ringing, little blur.
float mitchell(float x) {
  x = abs(x);
  if (x < 1.0) return (7.0 * x * x * x - 12.0 * x * x + 16.0 / 3.0) / 6.0;
  if (x < 2.0) return (-7.0 / 3.0 * x * x * x + 12.0 * x * x - 20.0 * x + 32.0 / 3.0) / 6.0;
  return 0.0;
}

void main() {
  ivec2 size = textureSize(source, 0);
  ivec2 here = ivec2(gl_FragCoord.xy);
  float n = float(factor);
  float centre = (axis == 0 ? gl_FragCoord.x : gl_FragCoord.y) * n;
  int first = int(floor(centre)) - 2 * factor;
  int last_texel = (axis == 0 ? size.x : size.y) - 1;
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  for (int k = 0; k < 4 * factor; ++k) {
    int i = first + k;
    float w = mitchell((float(i) + 0.5 - centre) / n);
    int at = clamp(i, 0, last_texel);
    sum += w * texelFetch(source, axis == 0 ? ivec2(at, here.y) : ivec2(here.x, at), 0).rgb;
    weights += w;
  }
  frag_colour = vec4(sum / weights, 1.0);
}
)";

bool make_target(int width, int height, GLuint* framebuffer, GLuint* texture) {
  glGenFramebuffers(1, framebuffer);
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

GLuint build_filter(std::string* error) {
  const ShaderStep vertex = compile_shader_step(GL_VERTEX_SHADER, filter_vertex_source);
  const ShaderStep fragment = compile_shader_step(GL_FRAGMENT_SHADER, filter_fragment_source);
  if (!vertex.name || !fragment.name) {
    *error = "the supersampling filter does not compile: " + vertex.log + fragment.log;
    return 0;
  }
  const GLuint shaders[2] = {vertex.name, fragment.name};
  bool validated = false;
  const ShaderStep program = link_program_step(shaders, &validated);
  glDeleteShader(vertex.name);
  glDeleteShader(fragment.name);
  if (!program.name) *error = "the supersampling filter does not link: " + program.log;
  return program.name;
}

void filter_pass(const ExportPicture& picture, GLuint source, GLuint framebuffer, int width, int height, int axis) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glUniform1i(glGetUniformLocation(picture.program, "axis"), axis);
  draw_fullscreen_quad();
}

}  // namespace

bool create_export_picture(int width, int height, int supersample, ExportPicture* picture, std::string* error) {
  *picture = ExportPicture{};
  picture->width = width;
  picture->height = height;
  picture->supersample = supersample;
  const int drawn_width = width * supersample, drawn_height = height * supersample;
  GLint largest_texture = 0, largest_renderbuffer = 0, viewport_limit[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest_texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest_renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport_limit);
  const int limit =
      std::min(std::min(largest_texture, largest_renderbuffer), std::min(viewport_limit[0], viewport_limit[1]));
  if (drawn_width > limit || drawn_height > limit) {
    *error = "a picture of " + std::to_string(drawn_width) + "x" + std::to_string(drawn_height) +
             " is larger than this GL draws (" + std::to_string(limit) + " pixels a side); ask for less supersampling";
    return false;
  }
  bool complete = make_target(drawn_width, drawn_height, &picture->drawn_framebuffer, &picture->drawn_texture);
  if (supersample > 1) {
    complete = complete && make_target(width, drawn_height, &picture->across_framebuffer, &picture->across_texture);
    complete = complete && make_target(width, height, &picture->final_framebuffer, &picture->final_texture);
    picture->program = complete ? build_filter(error) : 0;
    if (complete && !picture->program) return false;
    if (picture->program) {
      glUseProgram(picture->program);
      glUniform1i(glGetUniformLocation(picture->program, "source"), 0);
      glUniform1i(glGetUniformLocation(picture->program, "factor"), supersample);
    }
  }
  if (!complete) {
    *error = "the GL cannot draw into a picture of " + std::to_string(drawn_width) + "x" + std::to_string(drawn_height);
    return false;
  }
  set_picture_framebuffer(picture->drawn_framebuffer, drawn_width, drawn_height);
  return true;
}

void finish_export_frame(const ExportPicture& picture) {
  GLuint finished = picture.drawn_framebuffer;
  if (picture.supersample > 1) {
    // The composite program keeps its uniforms while this one draws: the show's next frame sets what it uses.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glUseProgram(picture.program);
    filter_pass(picture, picture.drawn_texture, picture.across_framebuffer, picture.width,
                picture.height * picture.supersample, 0);
    filter_pass(picture, picture.across_texture, picture.final_framebuffer, picture.width, picture.height, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(static_cast<GLuint>(program));
    finished = picture.final_framebuffer;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, finished);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void destroy_export_picture(ExportPicture* picture, int window_width, int window_height) {
  set_picture_framebuffer(0, window_width, window_height);
  const GLuint framebuffers[3] = {picture->drawn_framebuffer, picture->across_framebuffer, picture->final_framebuffer};
  const GLuint textures[3] = {picture->drawn_texture, picture->across_texture, picture->final_texture};
  glDeleteFramebuffers(3, framebuffers);
  glDeleteTextures(3, textures);
  if (picture->program) glDeleteProgram(picture->program);
  *picture = ExportPicture{};
}
