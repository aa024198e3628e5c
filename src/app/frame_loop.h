// The music-clocked frame loop: the music position picks what each frame draws.
#pragma once

#include <cstdint>

struct GLFWwindow;

// The two boundaries of the show, in seconds of music.
constexpr double second_sequence_start = 96.744;
constexpr double show_end = 155.244;

enum class FrameKind { first_sequence, second_sequence, close };

struct FrameChoice {
  FrameKind kind;
  double time;  // the time handed to the sequence: music time, or music time less 96.744
};

// The position is unsigned, so the time is never negative.
double music_time_from_position(uint32_t position_ms);
FrameChoice choose_frame(double music_time);

// GLFW key callback: an Escape press asks the window to close; everything else is ignored.
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);

// One pass of the loop for music_time: draws the chosen sequence or sets the close flag.
// Swapping and polling are the caller's.
void draw_frame(GLFWwindow* window, double music_time);
