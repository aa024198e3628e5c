// The errors of programs and files that failed to build, drawn over the top of the preview's picture.
#pragma once

#include <map>
#include <string>

// Adds the panel to the overlay: every error's lines, wrapped to the framebuffer's width.
void draw_error_panel(const std::map<std::string, std::string>& errors, int fb_width);
