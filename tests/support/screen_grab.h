// Reading the X screen's pixels, for tests that look at what the real program shows.
#pragma once

#include <vector>

// The top-left width x height pixels of the default screen of $DISPLAY as RGB bytes, row by row from
// the top; empty when the display cannot be read.
std::vector<unsigned char> grab_screen(int width, int height);
// The share of the pixels of an RGB picture that are not black (their three samples sum above 30).
double lit_share(const std::vector<unsigned char>& rgb);
