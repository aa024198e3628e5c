// A floating-point RGBA picture with straight (not premultiplied) colour, the drawing operations the
// show's images need, tileable noise, and PNG output.
#pragma once

#include <string>
#include <vector>

struct Colour {
  float r, g, b, a;
};

// from, moved the share a (0 to 1) of the way to to, alpha included.
inline Colour mix(Colour from, Colour to, float a) {
  return {from.r + (to.r - from.r) * a, from.g + (to.g - from.g) * a, from.b + (to.b - from.b) * a,
          from.a + (to.a - from.a) * a};
}

struct Image {
  int width = 0, height = 0;
  std::vector<Colour> pixels;  // row by row from the top
  Image(int w, int h, Colour fill);
  Colour& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  const Colour& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Lays `colour` with coverage `amount` (0..1, times the colour's own alpha) over the pixel.
void blend_over(Image& image, int x, int y, Colour colour, float amount);
// An anti-aliased filled rectangle (edges may fall between pixels).
void fill_rect(Image& image, double x0, double y0, double x1, double y1, Colour colour);

// A coverage mask (0..1) the size of an image, for text and its shadow.
struct Mask {
  int width = 0, height = 0;
  std::vector<float> values;
  Mask(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * h, 0.0f) {}
  float& at(int x, int y) { return values[static_cast<size_t>(y) * width + x]; }
};
// Repeated box blurs, about a Gaussian of the given radius.
Mask blurred(const Mask& mask, int radius);
// Paints `colour` where the mask covers, shifted by (dx, dy) pixels.
void paint_mask(Image& image, const Mask& mask, Colour colour, float strength, int dx = 0, int dy = 0);

// Value noise in [0, 1) that repeats every `period` lattice cells; seed picks the pattern.
double tiled_noise(double x, double y, int period, unsigned seed);
// A few octaves of tiled_noise, each twice the frequency of the previous one.
double tiled_fbm(double x, double y, int period, int octaves, unsigned seed);
double hash01(unsigned a, unsigned b, unsigned seed);

enum class PngKind { rgb, rgba };
// Writes 8-bit samples; returns false (after a message naming the file) on failure.
bool write_png(const Image& image, const std::string& path, PngKind kind);
