// Overlay drawing: one program, one vertex array, a font texture of 95 glyphs side by side.
#include "overlay.h"

#include <cstdio>
#include <vector>

#include <GL/glew.h>

#include "gpu/shader_program.h"
#include "glyphs.h"

namespace {

// Unit 7: the sequences use units 0 to 5, and the second relies on units 3 to 5 keeping their textures.
constexpr int font_unit = 7;

const char* const vertex_source = R"(#version 150
in vec2 position;
in vec4 colour;
in vec2 glyph;
uniform vec2 size;
out vec4 v_colour;
out vec2 v_glyph;
void main() {
  v_colour = colour;
  v_glyph = glyph;
  gl_Position = vec4(position.x / size.x * 2.0 - 1.0, 1.0 - position.y / size.y * 2.0, 0.0, 1.0);
}
)";

// A glyph coordinate below zero marks a plain rectangle.
const char* const fragment_source = R"(#version 150
in vec4 v_colour;
in vec2 v_glyph;
uniform sampler2D font;
out vec4 colour;
void main() {
  float coverage = v_glyph.x < 0.0 ? 1.0 : texture(font, v_glyph).r;
  colour = vec4(v_colour.rgb, v_colour.a * coverage);
}
)";

struct Overlay {
  GLuint program = 0;
  GLuint vertex_array = 0;
  GLuint buffer = 0;
  GLuint font = 0;
  std::vector<float> vertices;  // x, y, r, g, b, a, u, v
} overlay;

void push_quad(float x0, float y0, float x1, float y1, Colour c, float u0, float v0, float u1, float v1) {
  const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                               {x0, y0, u0, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
  for (const auto& corner : corners) {
    const float vertex[8] = {corner[0], corner[1], c.r, c.g, c.b, c.a, corner[2], corner[3]};
    overlay.vertices.insert(overlay.vertices.end(), vertex, vertex + 8);
  }
}

}  // namespace

void overlay_init() {
  const GLuint shaders[2] = {compile_shader(GL_VERTEX_SHADER, vertex_source),
                             compile_shader(GL_FRAGMENT_SHADER, fragment_source)};
  overlay.program = glCreateProgram();
  glAttachShader(overlay.program, shaders[0]);
  glAttachShader(overlay.program, shaders[1]);
  glBindAttribLocation(overlay.program, 0, "position");
  glBindAttribLocation(overlay.program, 1, "colour");
  glBindAttribLocation(overlay.program, 2, "glyph");
  glLinkProgram(overlay.program);

  // The atlas: glyph i occupies columns i * glyph_width onwards.
  const int width = glyph_width * glyph_count;
  std::vector<unsigned char> pixels(static_cast<size_t>(width * glyph_height));
  for (int g = 0; g < glyph_count; ++g) {
    for (int row = 0; row < glyph_height; ++row) {
      for (int col = 0; col < glyph_width; ++col) {
        const char digit = glyph_rows[g][row][col];
        const int level = digit <= '9' ? digit - '0' : digit - 'a' + 10;
        pixels[static_cast<size_t>(row * width + g * glyph_width + col)] = static_cast<unsigned char>(level * 17);
      }
    }
  }
  glActiveTexture(GL_TEXTURE0 + font_unit);
  glGenTextures(1, &overlay.font);
  glBindTexture(GL_TEXTURE_2D, overlay.font);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, glyph_height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glActiveTexture(GL_TEXTURE0);

  glGenVertexArrays(1, &overlay.vertex_array);
  glBindVertexArray(overlay.vertex_array);
  glGenBuffers(1, &overlay.buffer);
  glBindBuffer(GL_ARRAY_BUFFER, overlay.buffer);
  const GLsizei stride = 8 * sizeof(float);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glBindVertexArray(0);
}

void overlay_rect(float x, float y, float width, float height, Colour colour) {
  push_quad(x, y, x + width, y + height, colour, -1, -1, -1, -1);
}

float overlay_text_width(const std::string& text, int scale) {
  return static_cast<float>(text.size() * glyph_width * scale);
}

float overlay_text(float x, float y, const std::string& text, Colour colour, int scale) {
  const float atlas_width = static_cast<float>(glyph_width * glyph_count);
  float pen = x;
  for (const char ch : text) {
    int g = static_cast<unsigned char>(ch) - glyph_first;
    // Control characters (a tab in a driver's log) are blanks; anything past ASCII shows as '?'.
    if (g >= glyph_count) g = '?' - glyph_first;
    if (g > 0) {
      const float u0 = static_cast<float>(g * glyph_width) / atlas_width;
      const float u1 = static_cast<float>((g + 1) * glyph_width) / atlas_width;
      push_quad(pen, y, pen + glyph_width * scale, y + glyph_height * scale, colour, u0, 0, u1, 1);
    }
    pen += static_cast<float>(glyph_width * scale);
  }
  return pen - x;
}

void overlay_draw(int framebuffer_width, int framebuffer_height) {
  if (overlay.vertices.empty()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, framebuffer_width, framebuffer_height);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(overlay.program);
  glUniform2f(glGetUniformLocation(overlay.program, "size"), static_cast<float>(framebuffer_width),
              static_cast<float>(framebuffer_height));
  glUniform1i(glGetUniformLocation(overlay.program, "font"), font_unit);
  glActiveTexture(GL_TEXTURE0 + font_unit);
  glBindTexture(GL_TEXTURE_2D, overlay.font);
  glBindVertexArray(overlay.vertex_array);
  glBindBuffer(GL_ARRAY_BUFFER, overlay.buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlay.vertices.size() * sizeof(float)),
               overlay.vertices.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(overlay.vertices.size() / 8));
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  overlay.vertices.clear();
}
