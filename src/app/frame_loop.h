// The music-clocked frame loop: the music position picks what each frame draws.
#pragma once

#include <cstdint>

#include "show/show_times.h"

struct GLFWwindow;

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

// One pass of the loop for music_time: draws the chosen sequence and returns which one it drew, or
// FrameKind::close, having drawn nothing, from the show's end on; what then happens to the window
// (the show closes it), swapping and polling are the caller's. A caller that starts in the second
// sequence calls carry_over_first_sequence_state (show/first_sequence.h) first.
FrameKind draw_frame(double music_time);
