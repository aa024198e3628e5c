// The preview's built-in font: printable ASCII (32 to 126) in cells of 8 x 14 pixels.
#pragma once

constexpr int glyph_width = 8;
constexpr int glyph_height = 14;
constexpr int glyph_first = 32;
constexpr int glyph_count = 95;

// glyph_rows[code - glyph_first][row]: one hex digit of coverage (0 to f) per pixel, rows top first.
extern const char* const glyph_rows[glyph_count][glyph_height];
