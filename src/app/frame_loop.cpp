// Dispatch of one frame on the music time, starting to draw anywhere in the music, and the key callback.
#include "app/frame_loop.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <GLFW/glfw3.h>

#include "show/first_sequence.h"
#include "show/second_sequence.h"

double music_time_from_position(uint32_t position_ms) { return static_cast<double>(position_ms) / 1000.0; }

FrameChoice choose_frame(double music_time) {
  if (music_time < second_sequence_start) return {FrameKind::first_sequence, music_time};
  if (music_time < show_end) return {FrameKind::second_sequence, music_time - second_sequence_start};
  return {FrameKind::close, music_time};
}

const char* parse_music_seconds(const char* text, double* seconds) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value)) return "not a number of seconds";
  if (value < 0.0) return "before the music's start";
  *seconds = value;
  return nullptr;
}

const char* parse_music_ms(const char* text, uint32_t last_ms, uint32_t* ms) {
  double seconds = 0.0;
  if (const char* problem = parse_music_seconds(text, &seconds)) return problem;
  // Compared before the conversion, so that no time is too large for it.
  const double rounded = std::round(seconds * 1000.0);
  if (rounded > static_cast<double>(last_ms))
    return last_ms < show_end_ms ? "not before the show's end" : "past the show's end";
  *ms = static_cast<uint32_t>(rounded);
  return nullptr;
}

void start_drawing_at(double music_time) {
  if (choose_frame(music_time).kind == FrameKind::second_sequence) carry_over_first_sequence_state();
}

void on_key(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) glfwSetWindowShouldClose(window, 1);
}

FrameKind draw_frame(double music_time) {
  const FrameChoice choice = choose_frame(music_time);
  switch (choice.kind) {
    case FrameKind::first_sequence: render_first_sequence(choice.sequence_time); break;
    case FrameKind::second_sequence: render_second_sequence(choice.sequence_time); break;
    case FrameKind::close: break;
  }
  return choice.kind;
}
