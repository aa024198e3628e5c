// The music-clocked frame loop: the music position picks what each frame draws; times of music read
// from text, and the one way to start drawing anywhere in the music.
#pragma once

#include <cstdint>

#include "show/show_times.h"

struct GLFWwindow;

enum class FrameKind { first_sequence, second_sequence, close };

struct FrameChoice {
  FrameKind kind;
  double sequence_time;  // the time handed to the sequence: music time, or music time less 96.744
};

// The position is unsigned, so the time is never negative.
double music_time_from_position(uint32_t position_ms);
FrameChoice choose_frame(double music_time);

// A time of music given as text (a command line's, the page's address): seconds as strtod reads
// them, with nothing after the number, finite and from 0 on. Returns null and sets seconds, or says
// in a few words what is wrong with the text.
const char* parse_music_seconds(const char* text, double* seconds);
// The same, as the show's clock reads it: rounded to the nearest whole millisecond, which must be at
// most last_ms (show_last_ms for a time that draws a frame, show_end_ms for the end of a stretch).
const char* parse_music_ms(const char* text, uint32_t last_ms, uint32_t* ms);

// Every start of drawing at a music time other than the show's own run from 0 (a later start, a
// still, a jump in the preview, a video's first frame) calls this before its first frame: a time in
// the second sequence first gets the state that the first sequence's last frame leaves behind
// (carry_over_first_sequence_state); any other time needs nothing. The show's own run from 0 never needs it.
void start_drawing_at(double music_time);

// GLFW key callback: an Escape press asks the window to close; everything else is ignored.
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);

// One pass of the loop for music_time: draws the chosen sequence and returns which one it drew, or
// FrameKind::close, having drawn nothing, from the show's end on; what then happens to the window
// (the show closes it), swapping and polling are the caller's. A caller that starts anywhere but 0
// calls start_drawing_at first.
FrameKind draw_frame(double music_time);
