// The timeline strip: layout, the show's marks taken from its timelines, and their drawing.
#include "timeline_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/frame_loop.h"
#include "show/show_times.h"
#include "overlay.h"
#include "show/first_timeline.h"
#include "show/second_timeline.h"

namespace {

constexpr uint32_t last_position_ms = show_last_ms;
constexpr float strip_height = 132;
constexpr float label_column = 84;
constexpr float margin = 12;
constexpr float readout_height = 24;
constexpr float row_height = 22;
constexpr float row_gap = 3;

Colour kind_colour(MarkKind kind) {
  switch (kind) {
    case MarkKind::sequence: return {0.22f, 0.36f, 0.55f, 1.0f};
    case MarkKind::camera_hold: return {0.24f, 0.27f, 0.31f, 1.0f};
    case MarkKind::cross_fade: return {0.95f, 0.72f, 0.25f, 1.0f};
    case MarkKind::overlay: return {0.35f, 0.62f, 0.45f, 1.0f};
    case MarkKind::credits: return {0.78f, 0.45f, 0.80f, 1.0f};
    case MarkKind::graded_look: return {0.30f, 0.25f, 0.36f, 1.0f};
    case MarkKind::beat: return {1.0f, 0.42f, 0.36f, 1.0f};
  }
  return {1, 1, 1, 1};
}

std::string seconds_text(uint32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%03u", ms / 1000, ms % 1000);
  return text;
}

}  // namespace

StripLayout strip_layout(int window_width, int window_height) {
  StripLayout layout;
  layout.width = static_cast<float>(window_width);
  layout.height = strip_height;
  layout.top = static_cast<float>(window_height) - strip_height;
  layout.axis_left = label_column;
  layout.axis_right = static_cast<float>(window_width) - margin;
  return layout;
}

bool strip_contains(const StripLayout& layout, double x, double y) {
  return y >= layout.top && y < layout.top + layout.height && x >= 0 && x < layout.width;
}

float strip_x_for_ms(const StripLayout& layout, uint32_t ms) {
  const double fraction = std::min<double>(ms, last_position_ms) / (show_end * 1000.0);
  return static_cast<float>(layout.axis_left + fraction * (layout.axis_right - layout.axis_left));
}

uint32_t strip_ms_for_x(const StripLayout& layout, double x) {
  const double fraction = (x - layout.axis_left) / (layout.axis_right - layout.axis_left);
  const double ms = std::round(fraction * show_end * 1000.0);
  return static_cast<uint32_t>(std::clamp(ms, 0.0, static_cast<double>(last_position_ms)));
}

const char* strip_row_name(StripRow row) {
  switch (row) {
    case StripRow::sequences: return "sequence";
    case StripRow::cameras: return "camera";
    case StripRow::overlays: return "overlay";
    case StripRow::beats: return "beats";
  }
  return "";
}

float strip_row_top(const StripLayout& layout, StripRow row) {
  return layout.top + readout_height + static_cast<float>(row) * (row_height + row_gap);
}

float strip_row_height() { return row_height; }

std::vector<StripMark> strip_marks() {
  std::vector<StripMark> marks;
  marks.push_back({StripRow::sequences, MarkKind::sequence, 0, second_sequence_start, "first: three cameras"});
  marks.push_back({StripRow::sequences, MarkKind::sequence, second_sequence_start, show_end, "second: the flight"});

  // The cross-fade timeline, walked at each of its changes: holds show the camera on screen.
  const double changes[] = {0, 19.806, 22.1, 32, 35, 45, 48, 58, 61, 71, 74, 84, 87, second_sequence_start};
  for (int i = 0; i + 1 < static_cast<int>(sizeof changes / sizeof changes[0]); ++i) {
    const CrossFade at = crossfade_at(changes[i]);
    const bool fading = crossfade_at((changes[i] + changes[i + 1]) / 2).blend < 1.0f;
    char label[24];
    if (fading) {
      std::snprintf(label, sizeof label, "%d>%d", at.cam1, at.cam2);
    } else {
      std::snprintf(label, sizeof label, "cam %d", at.blend >= 1.0f ? at.cam2 : at.cam1);
    }
    marks.push_back(
        {StripRow::cameras, fading ? MarkKind::cross_fade : MarkKind::camera_hold, changes[i], changes[i + 1], label});
  }
  marks.push_back({StripRow::cameras, MarkKind::camera_hold, second_sequence_start, show_end, "path camera"});

  marks.push_back({StripRow::overlays, MarkKind::overlay, 0, 10, "texts"});
  marks.push_back({StripRow::overlays, MarkKind::overlay, 15.311, 19.806, "logo"});
  marks.push_back({StripRow::overlays, MarkKind::credits, second_sequence_start + 47.256, show_end, "credits"});

  marks.push_back({StripRow::beats, MarkKind::graded_look, 30.1, 73, "graded look"});
  for (const BeatInterval& beat : beat_intervals)
    marks.push_back({StripRow::beats, MarkKind::beat, beat.start, beat.end, ""});
  return marks;
}

std::string strip_readout_text(const StripReadout& r) {
  char text[160];
  int length = r.frame_ms > 0 ? std::snprintf(text, sizeof text, "music %s s   frame %.1f ms   %.0f fps",
                                              seconds_text(r.position_ms).c_str(), r.frame_ms, r.fps)
                              // Nothing measured yet: no frames played since the start.
                              : std::snprintf(text, sizeof text, "music %s s   frame - ms   - fps",
                                              seconds_text(r.position_ms).c_str());
  if (r.paused) length += std::snprintf(text + length, sizeof text - length, "   paused");
  if (r.looping) {
    std::snprintf(text + length, sizeof text - length, "   loop %s-%s", seconds_text(r.loop_start).c_str(),
                  seconds_text(r.loop_end).c_str());
  }
  return text;
}

void draw_strip(const StripLayout& layout, const StripReadout& readout) {
  const Colour text_colour = {0.92f, 0.93f, 0.95f, 1.0f};
  const Colour dim_text = {0.62f, 0.65f, 0.70f, 1.0f};
  overlay_rect(0, layout.top, layout.width, layout.height, {0.05f, 0.06f, 0.08f, 0.82f});
  overlay_rect(0, layout.top, layout.width, 1, {0.45f, 0.48f, 0.55f, 0.9f});
  overlay_text(margin, layout.top + 5, strip_readout_text(readout), text_colour);

  // Seconds along the top of the rows, every 10 s.
  for (uint32_t s = 0; s <= 150; s += 10) {
    const float x = strip_x_for_ms(layout, s * 1000);
    overlay_rect(x, layout.top + readout_height - 4, 1, 4 * (row_height + row_gap), {1, 1, 1, 0.08f});
  }
  for (int row = 0; row < strip_row_count; ++row) {
    const float top = strip_row_top(layout, static_cast<StripRow>(row));
    overlay_text(margin, top + (row_height - 14) / 2, strip_row_name(static_cast<StripRow>(row)), dim_text);
    overlay_rect(layout.axis_left, top, layout.axis_right - layout.axis_left, row_height, {1, 1, 1, 0.05f});
  }
  for (const StripMark& mark : strip_marks()) {
    const float x0 = strip_x_for_ms(layout, static_cast<uint32_t>(std::lround(mark.start * 1000)));
    const float x1 = strip_x_for_ms(layout, static_cast<uint32_t>(std::lround(mark.end * 1000)));
    const float top = strip_row_top(layout, mark.row);
    const bool beat = mark.kind == MarkKind::beat;
    const float width = std::max(beat ? 2.0f : 1.0f, x1 - x0 - (beat ? 0 : 1));
    const float inset = beat ? 0 : 2;
    overlay_rect(x0, top + inset, width, row_height - 2 * inset, kind_colour(mark.kind));
    const float label_width = overlay_text_width(mark.label);
    if (!mark.label.empty() && label_width + 6 <= width) {
      const bool dark = mark.kind == MarkKind::cross_fade;
      // The graded look's label sits at its start, clear of the beats that crowd its middle.
      const float left = mark.kind == MarkKind::graded_look ? x0 + 6 : x0 + (width - label_width) / 2;
      overlay_text(left, top + (row_height - 14) / 2, mark.label, dark ? Colour{0.1f, 0.08f, 0.02f, 1} : text_colour);
    }
  }
  const float rows_top = strip_row_top(layout, StripRow::sequences);
  const float rows_bottom = strip_row_top(layout, StripRow::beats) + row_height;
  if (readout.looping) {
    const float x0 = strip_x_for_ms(layout, readout.loop_start), x1 = strip_x_for_ms(layout, readout.loop_end);
    overlay_rect(x0, rows_top, x1 - x0, rows_bottom - rows_top, {0.4f, 0.8f, 1.0f, 0.18f});
    overlay_rect(x0, rows_top, 1, rows_bottom - rows_top, {0.4f, 0.8f, 1.0f, 0.9f});
    overlay_rect(x1, rows_top, 1, rows_bottom - rows_top, {0.4f, 0.8f, 1.0f, 0.9f});
  }
  const float head = std::round(strip_x_for_ms(layout, readout.position_ms));
  overlay_rect(head - 1, rows_top - 6, 3, rows_bottom - rows_top + 8, {0, 0, 0, 0.6f});
  overlay_rect(head, rows_top - 6, 1, rows_bottom - rows_top + 8, {1, 1, 1, 1});
  overlay_rect(head - 3, rows_top - 6, 7, 3, {1, 1, 1, 1});
}
