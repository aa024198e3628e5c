// Reading the X screen's pixels, for tests that look at what the real program shows.
#pragma once

#include <vector>

// The top-left width x height pixels of the default screen of $DISPLAY as RGB bytes, row by row from
// the top; empty when the display cannot be read.
std::vector<unsigned char> grab_screen(int width, int height);
