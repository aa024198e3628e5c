// Where the video export draws: the show's picture into a framebuffer of its own, at the video's size
// or, supersampled, at a whole multiple of it, which a separable Mitchell-Netravali filter then takes
// down to the video's size. Nothing of it depends on the window, which only lends the context.
#pragma once

#include <string>

#include <GL/glew.h>

struct ExportPicture {
  int width = 0, height = 0;  // the video's size
  int supersample = 1;
  // The picture as the show draws it, (width x height) x supersample.
  GLuint drawn_framebuffer = 0, drawn_texture = 0;
  // Supersampled only: the picture filtered across (width x drawn height), then down (width x height).
  GLuint across_framebuffer = 0, across_texture = 0;
  GLuint final_framebuffer = 0, final_texture = 0;
  GLuint program = 0;
};

// Makes the framebuffers and, when supersampling, the filter's program; the show's window pass then
// draws into the drawn framebuffer. False with error set when the GL cannot hold a picture of that size.
bool create_export_picture(int width, int height, int supersample, ExportPicture* picture, std::string* error);
// After a frame has been drawn: filters it down when supersampling, and leaves the framebuffer that
// holds the finished frame (width x height) bound for reading.
void finish_export_frame(const ExportPicture& picture);
// Deletes everything and gives the window pass back to the window.
void destroy_export_picture(ExportPicture* picture, int window_width, int window_height);
