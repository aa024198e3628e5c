// Dispatch of one frame on the music time, and the key callback.
#include "app/frame_loop.h"

#include <GLFW/glfw3.h>

#include "show/first_sequence.h"
#include "show/second_sequence.h"

double music_time_from_position(uint32_t position_ms) { return static_cast<double>(position_ms) / 1000.0; }

FrameChoice choose_frame(double music_time) {
  if (music_time < second_sequence_start) return {FrameKind::first_sequence, music_time};
  if (music_time < show_end) return {FrameKind::second_sequence, music_time - second_sequence_start};
  return {FrameKind::close, music_time};
}

void on_key(GLFWwindow* window, int key, int /*scancode*/, int action, int /*mods*/) {
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) glfwSetWindowShouldClose(window, 1);
}

FrameKind draw_frame(double music_time) {
  const FrameChoice choice = choose_frame(music_time);
  switch (choice.kind) {
    case FrameKind::first_sequence: render_first_sequence(choice.time); break;
    case FrameKind::second_sequence: render_second_sequence(choice.time); break;
    case FrameKind::close: break;
  }
  return choice.kind;
}
