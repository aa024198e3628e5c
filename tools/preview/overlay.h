// Flat rectangles and text drawn over the window's picture in window pixels (origin top left), with
// the built-in font. Collected during a frame, drawn at once by overlay_draw.
#pragma once

#include <string>

struct Colour {
  float r, g, b, a;
};

// Needs the window's context current and the GL loader started.
void overlay_init();
void overlay_rect(float x, float y, float width, float height, Colour colour);
// Draws one line of text with its top left corner at (x, y), scaled by a whole factor; returns its width.
float overlay_text(float x, float y, const std::string& text, Colour colour, int scale = 1);
float overlay_text_width(const std::string& text, int scale = 1);
// Draws what was collected over the whole framebuffer of width x height pixels, then forgets it.
// Leaves the GL state as the show expects it: depth test on, blending off.
void overlay_draw(int framebuffer_width, int framebuffer_height);
