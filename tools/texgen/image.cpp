// Drawing, noise and PNG output for texgen.
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <png.h>

Image::Image(int w, int h, Colour fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

void blend_over(Image& image, int x, int y, Colour c, float amount) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  const float a = std::clamp(amount * c.a, 0.0f, 1.0f);
  if (a <= 0) return;
  Colour& d = image.at(x, y);
  const float out_a = a + d.a * (1 - a);
  if (out_a <= 0) return;
  // Straight colour: the result is the premultiplied sum divided by the new alpha. Where the picture
  // below is fully transparent the new colour is taken as it is, so soft edges keep their colour.
  d.r = (c.r * a + d.r * d.a * (1 - a)) / out_a;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / out_a;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / out_a;
  d.a = out_a;
}

void fill_rect(Image& image, double x0, double y0, double x1, double y1, Colour colour) {
  const int xa = std::max(0, static_cast<int>(std::floor(x0)));
  const int xb = std::min(image.width - 1, static_cast<int>(std::ceil(x1)));
  const int ya = std::max(0, static_cast<int>(std::floor(y0)));
  const int yb = std::min(image.height - 1, static_cast<int>(std::ceil(y1)));
  for (int y = ya; y <= yb; ++y) {
    const double cy = std::clamp(std::min(y + 1.0, y1) - std::max(double(y), y0), 0.0, 1.0);
    for (int x = xa; x <= xb; ++x) {
      const double cx = std::clamp(std::min(x + 1.0, x1) - std::max(double(x), x0), 0.0, 1.0);
      blend_over(image, x, y, colour, static_cast<float>(cx * cy));
    }
  }
}

Mask blurred(const Mask& mask, int radius) {
  Mask a = mask, b = mask;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int xx = x + k;
          if (xx >= 0 && xx < a.width) sum += a.at(xx, y);
        }
        b.at(x, y) = sum / (2 * radius + 1);
      }
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        float sum = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int yy = y + k;
          if (yy >= 0 && yy < a.height) sum += b.at(x, yy);
        }
        a.at(x, y) = sum / (2 * radius + 1);
      }
  }
  return a;
}

void paint_mask(Image& image, const Mask& mask, Colour colour, float strength, int dx, int dy) {
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      const float m = mask.values[static_cast<size_t>(y) * mask.width + x];
      if (m > 0) blend_over(image, x + dx, y + dy, colour, m * strength);
    }
}

double hash01(unsigned a, unsigned b, unsigned seed) {
  unsigned n = a * 73856093u ^ b * 19349663u ^ seed * 83492791u;
  n = (n ^ 61u) ^ (n >> 16);
  n *= 9u;
  n ^= n >> 4;
  n *= 0x27d4eb2du;
  n ^= n >> 15;
  return (n & 0xffffffu) / 16777216.0;
}

double tiled_noise(double x, double y, int period, unsigned seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const double tx = x - fx, ty = y - fy;
  auto wrap = [&](int i) { return static_cast<unsigned>(((i % period) + period) % period); };
  auto corner = [&](int dx, int dy) { return hash01(wrap(ix + dx), wrap(iy + dy), seed); };
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
  const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

double tiled_fbm(double x, double y, int period, int octaves, unsigned seed) {
  double sum = 0, weight = 0, amplitude = 1;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * tiled_noise(x, y, period, seed + o);
    weight += amplitude;
    x *= 2;
    y *= 2;
    period *= 2;
    amplitude *= 0.5;
  }
  return sum / weight;
}

bool write_png(const Image& image, const std::string& path, PngKind kind) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::fprintf(stderr, "%s: cannot encode the PNG\n", path.c_str());
    return false;
  }
  png_init_io(png, file);
  const int channels = kind == PngKind::rgb ? 3 : 4;
  png_set_IHDR(png, info, image.width, image.height, 8, kind == PngKind::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  // Unfiltered rows decode about twice as fast as adaptively filtered ones, at much the same size;
  // the show decodes every picture at start-up.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(image.width) * channels);
  auto byte = [](float v) { return static_cast<png_byte>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Colour& c = image.at(x, y);
      png_byte* p = &row[static_cast<size_t>(x) * channels];
      p[0] = byte(c.r);
      p[1] = byte(c.g);
      p[2] = byte(c.b);
      if (channels == 4) p[3] = byte(c.a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
    return false;
  }
  return true;
}
