// The timeline strip along the bottom of the preview window: the whole show at a glance (the two
// sequences, the camera cross-fades, the overlays, the 30 beats, the credits), a playhead and a
// readout. Where things go is worked out here as plain data; overlay.cpp draws it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The strip's band in window pixels; its time axis runs from axis_left (0 s) to axis_right (the end).
struct StripLayout {
  float top, height, width;
  float axis_left, axis_right;
};
StripLayout strip_layout(int window_width, int window_height);
bool strip_contains(const StripLayout& layout, double x, double y);
float strip_x_for_ms(const StripLayout& layout, uint32_t ms);
// The music position under x, whole milliseconds, clamped to the show.
uint32_t strip_ms_for_x(const StripLayout& layout, double x);

enum class StripRow { sequences, cameras, overlays, beats };
constexpr int strip_row_count = 4;
// The row's label and its band: from top to top + height in window pixels.
const char* strip_row_name(StripRow row);
float strip_row_top(const StripLayout& layout, StripRow row);
float strip_row_height();

enum class MarkKind { sequence, camera_hold, cross_fade, overlay, credits, graded_look, beat };
// One stretch of the show as the strip shows it, in seconds of music.
struct StripMark {
  StripRow row;
  MarkKind kind;
  double start, end;
  std::string label;
};
// Every mark of the show, from the same timelines that the sequences draw with.
std::vector<StripMark> strip_marks();

struct StripReadout {
  uint32_t position_ms;
  double frame_ms;  // average time between the frames shown lately
  double fps;
  bool paused;
  bool looping;
  uint32_t loop_start, loop_end;
};
std::string strip_readout_text(const StripReadout& readout);

// Adds the strip, its playhead and readout to the overlay for this frame.
void draw_strip(const StripLayout& layout, const StripReadout& readout);
