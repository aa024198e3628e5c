// texgen: draws the show's ten PNG images. Usage: texgen [output folder] [font folder]; by default
// data/ and the DejaVu fonts of fonts-dejavu-core.
//   cube.png, greys.png: 512x512 RGB scene textures that repeat seamlessly
//   zero.png, texts.png, logo.png, credits.png: 1280x720 RGBA overlays laid over the picture by their
//   alpha; the last three carry the same vignette and frame as zero.png, so that switching from one
//   overlay to another changes only the text.
//   zero-2160.png, texts-2160.png, logo-2160.png, credits-2160.png: the same overlays drawn at
//   3840x2160, three times the size, for pictures larger than 720 lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "image.h"
#include "text.h"

namespace {

constexpr int texture_size = 512;
// The overlays are laid out in pixels of the 1280x720 picture and drawn `scale` times as large.
int screen_width = 1280, screen_height = 720;
double scale = 1;

double smoothstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Distance in pixels from (x, y) to the nearest line of a grid of `cell` pixels, on a picture that
// repeats; also tells which side of that line the pixel lies on (for bevel lighting).
struct GridDistance {
  double d;
  int side;  // -1: just after a vertical line or below a horizontal one (top/left bevel); +1: before
  bool vertical;
};
GridDistance grid_distance(double x, double y, double cell) {
  const double fx = x - cell * std::floor(x / cell), fy = y - cell * std::floor(y / cell);
  const double dx = std::min(fx, cell - fx), dy = std::min(fy, cell - fy);
  if (dx < dy) return {dx, fx < cell / 2 ? -1 : 1, true};
  return {dy, fy < cell / 2 ? -1 : 1, false};
}

// Light from the upper left: bevels facing up or left are bright, the others dark.
double bevel_shade(const GridDistance& g, double groove, double bevel) {
  if (g.d < groove) return -0.38 * (1 - g.d / groove) - 0.12;
  if (g.d < groove + bevel) {
    const double fade = 1 - (g.d - groove) / bevel;
    return (g.side < 0 ? 0.16 : -0.13) * fade;
  }
  return 0;
}

// Distance from p to the segment a-b.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// The inlay of a panel at a point (pixels from the panel's centre, y down): 0 plain stone, 1 the
// slate band, 2 to 4 the three faces of the cube (top, left, right), 5 a joint line.
int inlay_at(double x, double y) {
  const double pi = std::acos(-1.0);
  const double ring = std::max(std::abs(x), std::abs(y));
  if (ring > 196 && ring < 200) return 5;
  if (ring >= 200 && ring <= 222) return 1;
  if (ring > 222 && ring < 226) return 5;
  // The cube: a pointy-top hexagon of circumradius 132 split into three rhombi.
  const double r = 132;
  const double apothem = r * std::sqrt(3.0) / 2;
  const double ax = std::abs(x), ay = std::abs(y);
  if (ax > apothem || ay + ax / std::sqrt(3.0) > r) return 0;
  auto corner = [&](double degrees) {
    return std::pair<double, double>{r * std::cos(degrees * pi / 180), r * std::sin(degrees * pi / 180)};
  };
  for (double d : {-30.0, 90.0, 210.0}) {
    const auto c = corner(d);
    if (segment_distance(x, y, 0, 0, c.first, c.second) < 2.2) return 5;
  }
  if (apothem - ax < 2.2 || r - (ay + ax / std::sqrt(3.0)) < 2.2) return 5;
  const double angle = std::atan2(y, x) * 180 / pi;
  if (angle >= -150 && angle < -30) return 2;
  if (angle >= -30 && angle < 90) return 4;
  return 3;
}

// The hall's stone: one panel per repeat (half a floor tile), pale marble with soft veins, a slate
// band inlaid round it and a cube inlaid in three stones at its centre; the edges bevelled to meet the
// tile's own bevel. Shapes are averaged over 4 x 4 samples a pixel, so their edges are smooth.
Image make_cube() {
  Image image(texture_size, texture_size, {0, 0, 0, 1});
  const double n = texture_size, pi = std::acos(-1.0);
  struct Stone {
    double r, g, b;
  };
  const Stone stones[6] = {{0.66, 0.64, 0.60}, {0.30, 0.32, 0.36}, {0.80, 0.78, 0.73},
                           {0.50, 0.50, 0.52}, {0.34, 0.36, 0.41}, {0.22, 0.22, 0.24}};
  for (int y = 0; y < texture_size; ++y)
    for (int x = 0; x < texture_size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      Stone sum{0, 0, 0};
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const Stone& s = stones[inlay_at(x + (sx + 0.5) / 4 - n / 2, y + (sy + 0.5) / 4 - n / 2)];
          sum = {sum.r + s.r / 16, sum.g + s.g / 16, sum.b + s.b / 16};
        }
      const double mottle = tiled_fbm(px / n * 4, py / n * 4, 4, 4, 11);
      const double warp = tiled_fbm(px / n * 3, py / n * 3, 3, 4, 17);
      const double vein_wave = std::sin(2 * pi * (2 * px / n + py / n) + 9.0 * warp);
      const double vein = std::exp(-vein_wave * vein_wave / 0.004);
      double shade = 0.9 + 0.18 * mottle - 0.08 * vein;
      shade += bevel_shade(grid_distance(px, py, n), 3.0, 11.0);
      image.at(x, y) = {static_cast<float>(sum.r * shade), static_cast<float>(sum.g * shade),
                        static_cast<float>(sum.b * shade), 1};
    }
  return image;
}

// Neutral greys: a 4 x 4 set of panels of different tones with soft seams, brushed a little along u.
// The top row holds the light panels (the rings sample only that row); the top right panel has a white
// square at its centre (0.875, 0.875), which the meshes' light strips sample and which reads as a
// small light wherever the texture repeats.
Image make_greys() {
  Image image(texture_size, texture_size, {0, 0, 0, 1});
  const double n = texture_size, cell = n / 4;
  for (int y = 0; y < texture_size; ++y)
    for (int x = 0; x < texture_size; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const unsigned cx = static_cast<unsigned>(px / cell), cy = static_cast<unsigned>(py / cell);
      const double tone = cy == 0 ? 0.74 + 0.16 * hash01(cx, cy, 7) : 0.40 + 0.34 * hash01(cx, cy, 7);
      const double mottle = tiled_fbm(px / n * 6, py / n * 6, 6, 3, 41);
      const double brushed = tiled_fbm(px / n * 2, py / n * 48, 2, 2, 53);
      double shade = tone * (0.9 + 0.16 * mottle + 0.06 * (brushed - 0.5));
      shade += 0.8 * tone * bevel_shade(grid_distance(px, py, cell), 2.5, 6.0);
      const double stud = std::max(std::abs(px - 448), std::abs(py - 64));
      if (stud < 12)
        shade = 0.98;
      else if (stud < 14)
        shade = shade + (0.98 - shade) * (14 - stud) / 2;
      const float g = static_cast<float>(shade);
      image.at(x, y) = {g * 1.01f, g, g * 0.98f, 1};
    }
  return image;
}

// The overlay that every other overlay starts from: a soft vignette and thin corner marks.
Image make_frame() {
  Image image(screen_width, screen_height, {0, 0, 0, 0});
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double u = (x + 0.5) / screen_width * 2 - 1, v = (y + 0.5) / screen_height * 2 - 1;
      const double r = std::sqrt(u * u * 0.85 + v * v);
      const double a = 0.62 * smoothstep(0.62, 1.42, r);
      image.at(x, y) = {0, 0, 0, static_cast<float>(a)};
    }
  const Colour mark{1, 1, 1, 0.32f};
  const double inset = 34 * scale, arm = 46 * scale, thick = 2 * scale;
  for (int cx = 0; cx < 2; ++cx)
    for (int cy = 0; cy < 2; ++cy) {
      const double x = cx ? screen_width - inset : inset, y = cy ? screen_height - inset : inset;
      const double sx = cx ? -1 : 1, sy = cy ? -1 : 1;
      fill_rect(image, std::min(x, x + sx * arm), std::min(y, y + sy * thick), std::max(x, x + sx * arm),
                std::max(y, y + sy * thick), mark);
      fill_rect(image, std::min(x, x + sx * thick), std::min(y + sy * thick, y + sy * arm), std::max(x, x + sx * thick),
                std::max(y + sy * thick, y + sy * arm), mark);
    }
  return image;
}

struct Fonts {
  Font* light;
  Font* regular;
  Font* bold;
};

// Text with a soft dark halo under it, so that it reads over any part of the picture.
void lay_text(Image& image, const Mask& mask, Colour colour, int halo_radius, float halo) {
  paint_mask(image, blurred(mask, static_cast<int>(halo_radius * scale)), {0, 0, 0, 1}, halo, 0,
             static_cast<int>(2 * scale));
  paint_mask(image, mask, colour, 1.0f);
}

// A soft dark cloud behind a block of text centred at (cx, cy), half-size (rx, ry), so that white
// letters read over the brightest floor.
void shade_behind(Image& image, double cx, double cy, double rx, double ry, float strength) {
  cx *= scale, cy *= scale, rx *= scale, ry *= scale;
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      const double a = strength * std::exp(-(dx * dx * dx * dx + dy * dy * dy * dy));
      if (a > 0.002) blend_over(image, x, y, {0, 0, 0, 1}, static_cast<float>(a));
    }
}

void centred_line(Mask& mask, Font* font, double size, const std::string& text, double baseline, double tracking) {
  const double w = text_width(font, size * scale, text, tracking * scale);
  draw_text(mask, font, size * scale, text, (screen_width - w) / 2, baseline * scale, tracking * scale);
}

// Text and rectangles placed in pixels of the 1280x720 picture.
void text_at(Mask& mask, Font* font, double size, const std::string& text, double x, double y, double tracking) {
  draw_text(mask, font, size * scale, text, x * scale, y * scale, tracking * scale);
}
void rect_at(Image& image, double x0, double y0, double x1, double y1, Colour colour) {
  fill_rect(image, x0 * scale, y0 * scale, x1 * scale, y1 * scale, colour);
}

Image make_texts(const Fonts& f) {
  Image image = make_frame();
  shade_behind(image, 640, 368, 430, 120, 0.5f);
  Mask small(screen_width, screen_height), large(screen_width, screen_height);
  centred_line(small, f.regular, 19, "A REAL-TIME SHOW", 300, 9);
  centred_line(large, f.light, 44, "Everything you are about to see", 372, 1);
  centred_line(large, f.light, 44, "is drawn as you hear it.", 430, 1);
  rect_at(image, 600, 318, 680, 319.5, {1, 1, 1, 0.55f});
  lay_text(image, small, {0.86f, 0.88f, 0.92f, 1}, 6, 0.55f);
  lay_text(image, large, {1, 1, 1, 1}, 8, 0.6f);
  return image;
}

Image make_logo(const Fonts& f) {
  Image image = make_frame();
  shade_behind(image, 640, 380, 560, 140, 0.5f);
  Mask title(screen_width, screen_height), sub(screen_width, screen_height);
  centred_line(title, f.light, 118, "MARROWICK", 402, 22);
  centred_line(sub, f.regular, 20, "A   R E A L - T I M E   S H O W", 470, 3);
  const double w = text_width(f.light, 118 * scale, "MARROWICK", 22 * scale);
  const double x0 = (screen_width - w) / 2, x1 = x0 + w;
  paint_mask(image, blurred(title, static_cast<int>(18 * scale)), {0, 0, 0, 1}, 0.55f);
  fill_rect(image, x0, 278 * scale, x1, 279.5 * scale, {1, 1, 1, 0.7f});
  fill_rect(image, x0, 432 * scale, x1, 433.5 * scale, {1, 1, 1, 0.7f});
  lay_text(image, title, {1, 1, 1, 1}, 6, 0.5f);
  lay_text(image, sub, {0.9f, 0.92f, 0.96f, 1}, 5, 0.6f);
  return image;
}

// The closing credits sit in the left part of the picture; the rings fill the right part.
Image make_credits(const Fonts& f) {
  Image image = make_frame();
  // A soft darkening behind the text column.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double a = 0.38 * (1 - smoothstep(260 * scale, 640 * scale, x)) * smoothstep(40 * scale, 200 * scale, y) *
                       (1 - smoothstep(520 * scale, 680 * scale, y));
      blend_over(image, x, y, {0, 0, 0, 1}, static_cast<float>(a));
    }
  Mask title(screen_width, screen_height), labels(screen_width, screen_height), lines(screen_width, screen_height);
  const double left = 104;
  text_at(title, f.light, 64, "MARROWICK", left, 214, 10);
  rect_at(image, left + 2, 244, left + 120, 245.5, {1, 1, 1, 0.7f});
  text_at(lines, f.light, 25, "a real-time show in two movements", left, 296, 0.5);
  text_at(labels, f.regular, 14, "CODE  \xC2\xB7  SHADERS  \xC2\xB7  MESHES  \xC2\xB7  TEXTURES", left + 2, 378, 3.2);
  text_at(labels, f.regular, 14, "CAMERA FLIGHT  \xC2\xB7  MUSIC", left + 2, 406, 3.2);
  text_at(lines, f.light, 36, "The Marrowick team", left, 458, 0.5);
  rect_at(image, left + 2, 498, left + 60, 499.5, {1, 1, 1, 0.6f});
  text_at(labels, f.regular, 14, "THANK YOU FOR WATCHING", left + 2, 540, 3.2);
  lay_text(image, title, {1, 1, 1, 1}, 6, 0.5f);
  lay_text(image, labels, {0.72f, 0.78f, 0.86f, 1}, 4, 0.5f);
  lay_text(image, lines, {1, 1, 1, 1}, 5, 0.5f);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "data";
  const std::string fonts = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu";
  Fonts f{open_font(fonts + "/DejaVuSans-ExtraLight.ttf"), open_font(fonts + "/DejaVuSans.ttf"),
          open_font(fonts + "/DejaVuSans-Bold.ttf")};
  if (!f.light || !f.regular || !f.bold) return 1;
  struct Item {
    const char* file;
    Image image;
    PngKind kind;
  };
  const Item items[] = {
      {"cube.png", make_cube(), PngKind::rgb},   {"greys.png", make_greys(), PngKind::rgb},
      {"zero.png", make_frame(), PngKind::rgba}, {"texts.png", make_texts(f), PngKind::rgba},
      {"logo.png", make_logo(f), PngKind::rgba}, {"credits.png", make_credits(f), PngKind::rgba},
  };
  int status = 0;
  const auto write = [&](const Item& item) {
    if (!write_png(item.image, folder + "/" + item.file, item.kind))
      status = 1;
    else
      std::printf("%-18s %dx%d\n", item.file, item.image.width, item.image.height);
  };
  for (const Item& item : items) write(item);
  // The overlays again at three times the size, laid out the same in pixels of the 1280x720 picture.
  scale = 3;
  screen_width = 3840;
  screen_height = 2160;
  const Item large[] = {
      {"zero-2160.png", make_frame(), PngKind::rgba},
      {"texts-2160.png", make_texts(f), PngKind::rgba},
      {"logo-2160.png", make_logo(f), PngKind::rgba},
      {"credits-2160.png", make_credits(f), PngKind::rgba},
  };
  for (const Item& item : large) write(item);
  close_font(f.light);
  close_font(f.regular);
  close_font(f.bold);
  return status;
}
