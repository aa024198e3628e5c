// Anti-aliased text with FreeType: kerning, letter spacing and sub-pixel pen positions.
#pragma once

#include <string>

#include "image.h"

struct Font;
// Opens a font file; returns null (after a message naming the file) when it cannot be used.
Font* open_font(const std::string& path);
void close_font(Font* font);

// Width in pixels of a line of UTF-8 text at `size` pixels, with `tracking` extra pixels between
// letters.
double text_width(Font* font, double size, const std::string& text, double tracking = 0);
// Adds the text's coverage to the mask, the pen starting at x on the baseline y.
void draw_text(Mask& mask, Font* font, double size, const std::string& text, double x, double y, double tracking = 0);
