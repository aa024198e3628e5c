// The frame dispatch on the music position, and the key callback.
#include <cstdint>

#include <GL/glew.h>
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
    EXPECT_EQ(choice.sequence_time, c.time) << c.position_ms << " ms";
  }
  // The second sequence's own clock starts at exactly zero.
  EXPECT_EQ(choose_frame(music_time_from_position(96744)).sequence_time, 0.0);
}

TEST(FrameLoop, MusicTimesFromTextRoundToTheClocksMilliseconds) {
  struct Case {
    const char* text;
    uint32_t last_ms;
    const char* problem;  // null: read, as ms
    uint32_t ms;
  };
  const char* const not_a_number = "not a number of seconds";
  const Case cases[] = {
      {"0", show_last_ms, nullptr, 0},
      {"-0", show_last_ms, nullptr, 0},
      {"49.3", show_last_ms, nullptr, 49300},
      // Either side of the second sequence's start, rounded to the nearest millisecond.
      {"96.74349", show_last_ms, nullptr, 96743},
      {"96.74351", show_last_ms, nullptr, 96744},
      {"96.744", show_last_ms, nullptr, 96744},
      {"9.6744e1", show_last_ms, nullptr, 96744},
      {" 12", show_last_ms, nullptr, 12000},
      // The show's end: a frame's time must come before it, a stretch may end on it.
      {"155.2434", show_last_ms, nullptr, 155243},
      {"155.2436", show_last_ms, "not before the show's end", 0},
      {"155.244", show_last_ms, "not before the show's end", 0},
      {"155.244", show_end_ms, nullptr, 155244},
      {"155.2445", show_end_ms, "past the show's end", 0},
      {"1e300", show_last_ms, "not before the show's end", 0},
      {"-1", show_last_ms, "before the music's start", 0},
      {"-0.0001", show_last_ms, "before the music's start", 0},
      {"", show_last_ms, not_a_number, 0},
      {"abc", show_last_ms, not_a_number, 0},
      {"12abc", show_last_ms, not_a_number, 0},
      {"12 ", show_last_ms, not_a_number, 0},
      {"1e999", show_last_ms, not_a_number, 0},
      {"inf", show_last_ms, not_a_number, 0},
      {"nan", show_last_ms, not_a_number, 0},
  };
  for (const Case& c : cases) {
    uint32_t ms = 777;
    const char* problem = parse_music_ms(c.text, c.last_ms, &ms);
    if (c.problem) {
      EXPECT_STREQ(problem, c.problem) << "'" << c.text << "'";
      EXPECT_EQ(ms, 777u) << "'" << c.text << "': left alone";
    } else {
      EXPECT_EQ(problem, nullptr) << "'" << c.text << "': " << problem;
      EXPECT_EQ(ms, c.ms) << "'" << c.text << "'";
    }
  }
  // Seconds unrounded, for a stretch that starts between two milliseconds.
  double seconds = 0;
  EXPECT_EQ(parse_music_seconds("96.7435", &seconds), nullptr);
  EXPECT_EQ(seconds, 96.7435);
  EXPECT_STREQ(parse_music_seconds("x", &seconds), not_a_number);
}

TEST(FrameLoop, OnlyAnEscapePressClosesTheWindow) {
  GLFWwindow* window = hidden_gl_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  struct Case {
    int key, action;
    bool closes;
  };
  const Case cases[] = {
      {GLFW_KEY_ESCAPE, GLFW_PRESS, true},   {GLFW_KEY_ESCAPE, GLFW_RELEASE, false},
      {GLFW_KEY_ESCAPE, GLFW_REPEAT, false}, {GLFW_KEY_SPACE, GLFW_PRESS, false},
      {GLFW_KEY_Q, GLFW_PRESS, false},       {GLFW_KEY_ENTER, GLFW_PRESS, false},
  };
  for (const Case& c : cases) {
    glfwSetWindowShouldClose(window, 0);
    on_key(window, c.key, 0, c.action, GLFW_MOD_SHIFT);
    EXPECT_EQ(glfwWindowShouldClose(window) != 0, c.closes) << "key " << c.key << " action " << c.action;
  }
}

TEST(FrameLoop, ClosingPassDrawsNothingAndSaysSo) {
  GLFWwindow* window = hidden_gl_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  glfwSetWindowShouldClose(window, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0, 0, 0, 0);
  EXPECT_EQ(draw_frame(music_time_from_position(155244)), FrameKind::close);
  // The window is the caller's to close (the show's loop does), and nothing was drawn into it.
  EXPECT_FALSE(glfwWindowShouldClose(window));
  unsigned char pixel[4] = {};
  glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 51);
  EXPECT_EQ(pixel[1], 102);
  EXPECT_EQ(pixel[2], 153);
}
