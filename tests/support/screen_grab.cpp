// Reading the X screen's pixels with Xlib (kept apart: Xlib's macros clash with GoogleTest's names).
#include "screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The 8 bits of a channel, wherever its mask puts them.
unsigned char channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

std::vector<unsigned char> grab_screen(int width, int height) {
  std::vector<unsigned char> rgb;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return rgb;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image) {
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        rgb.push_back(channel(p, image->red_mask));
        rgb.push_back(channel(p, image->green_mask));
        rgb.push_back(channel(p, image->blue_mask));
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return rgb;
}

double lit_share(const std::vector<unsigned char>& rgb) {
  size_t lit = 0;
  for (size_t p = 0; p + 2 < rgb.size(); p += 3) lit += rgb[p] + rgb[p + 1] + rgb[p + 2] > 30;
  return rgb.empty() ? 0.0 : static_cast<double>(lit) / (rgb.size() / 3);
}
