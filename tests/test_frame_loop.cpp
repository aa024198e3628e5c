// The frame dispatch on the music position, and the key callback.
#include <cstdint>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "gl_context.h"

TEST(FrameLoop, DispatchFollowsHalfOpenRanges) {
  struct Case {
    uint32_t position_ms;
    FrameKind kind;
    double time;
  };
  const Case cases[] = {
      {0, FrameKind::first_sequence, 0.0},
      {96743, FrameKind::first_sequence, 96.743},
      {96744, FrameKind::second_sequence, 0.0},
      {96745, FrameKind::second_sequence, 96.745 - 96.744},
      {155243, FrameKind::second_sequence, 155.243 - 96.744},
      {155244, FrameKind::close, 155.244},
      {200000, FrameKind::close, 200.0},
      {2147483648u, FrameKind::close, 2147483.648},  // 2^31 ms: read as unsigned, never negative
      {4294967295u, FrameKind::close, 4294967.295},
  };
  for (const Case& c : cases) {
    const double music_time = music_time_from_position(c.position_ms);
    const FrameChoice choice = choose_frame(music_time);
    EXPECT_EQ(choice.kind, c.kind) << c.position_ms << " ms";
    EXPECT_EQ(choice.time, c.time) << c.position_ms << " ms";
  }
  // The second sequence's own clock starts at exactly zero.
  EXPECT_EQ(choose_frame(music_time_from_position(96744)).time, 0.0);
}

TEST(FrameLoop, OnlyAnEscapePressClosesTheWindow) {
  GLFWwindow* window = hidden_gl_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  struct Case {
    int key, action;
    bool closes;
  };
  const Case cases[] = {
      {GLFW_KEY_ESCAPE, GLFW_PRESS, true},    {GLFW_KEY_ESCAPE, GLFW_RELEASE, false},
      {GLFW_KEY_ESCAPE, GLFW_REPEAT, false},  {GLFW_KEY_SPACE, GLFW_PRESS, false},
      {GLFW_KEY_Q, GLFW_PRESS, false},        {GLFW_KEY_ENTER, GLFW_PRESS, false},
  };
  for (const Case& c : cases) {
    glfwSetWindowShouldClose(window, 0);
    on_key(window, c.key, 0, c.action, GLFW_MOD_SHIFT);
    EXPECT_EQ(glfwWindowShouldClose(window) != 0, c.closes) << "key " << c.key << " action " << c.action;
  }
}

TEST(FrameLoop, ClosingPassSetsTheCloseFlagAndDrawsNothing) {
  GLFWwindow* window = hidden_gl_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  glfwSetWindowShouldClose(window, 0);
  draw_frame(window, music_time_from_position(155244));
  EXPECT_TRUE(glfwWindowShouldClose(window));
  glfwSetWindowShouldClose(window, 0);
}
