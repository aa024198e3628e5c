// texgen: draws the show's ten PNG images. Usage: texgen [output folder] [font folder]; by default
// data/ and the DejaVu fonts of fonts-dejavu-core.
//   cube.png, greys.png: RGBA scene textures, atlases of repeats in rows, each repeat on the left and
//   its average on the right (the scene shader fades to the average where a texel is smaller than a
//   pixel, as the textures have no mipmaps); alpha 0 marks what the shader colours or lights
//   by material (the hall's inlays, lit windows and streets), 1 plain material. cube.png: the hall's
//   stone, one 512 repeat. greys.png: the city's concrete, tower walls, city floor and asphalt,
//   256 repeats.
//   zero.png, texts.png, logo.png, credits.png: 1280x720 RGBA overlays laid over the picture by their
//   alpha; the last three carry the same vignette and frame as zero.png, so that switching from one
//   overlay to another changes only the text.
//   zero-2160.png, texts-2160.png, logo-2160.png, credits-2160.png: the same overlays drawn at
//   3840x2160, three times the size, for pictures larger than 720 lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
  if (ring > 194 && ring < 200) return 5;
  if (ring >= 200 && ring <= 222) return 1;
  if (ring > 222 && ring < 228) return 5;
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
    if (segment_distance(x, y, 0, 0, c.first, c.second) < 3.2) return 5;
  }
  if (apothem - ax < 3.2 || r - (ay + ax / std::sqrt(3.0)) < 3.2) return 5;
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
      double inlay = 0;  // samples on the cube's three stones, of 16
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const int part = inlay_at(x + (sx + 0.5) / 4 - n / 2, y + (sy + 0.5) / 4 - n / 2);
          const Stone& s = stones[part];
          sum = {sum.r + s.r / 16, sum.g + s.g / 16, sum.b + s.b / 16};
          if (part >= 2 && part <= 4) inlay += 1;
        }
      const double mottle = tiled_fbm(px / n * 4, py / n * 4, 4, 4, 11);
      const double warp = tiled_fbm(px / n * 3, py / n * 3, 3, 4, 17);
      const double vein_wave = std::sin(2 * pi * (2 * px / n + py / n) + 9.0 * warp);
      const double vein = std::exp(-vein_wave * vein_wave / 0.004);
      double shade = 0.9 + 0.18 * mottle - 0.08 * vein;
      shade += bevel_shade(grid_distance(px, py, n), 3.0, 11.0);
      image.at(x, y) = {static_cast<float>(sum.r * shade), static_cast<float>(sum.g * shade),
                        static_cast<float>(sum.b * shade), static_cast<float>(1.0 - inlay / 16)};
    }
  return image;
}

constexpr int city_repeat = 256;  // the city's repeats: four rows of them in greys.png

// The city's concrete: fine, mottled and brushed a little along u, with faint seams every quarter of
// the repeat, low in contrast so that nothing in it flickers at a distance.
Image make_concrete() {
  const int n = city_repeat;
  Image image(n, n, {0, 0, 0, 1});
  const double cell = n / 4.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const unsigned cx = static_cast<unsigned>(px / cell), cy = static_cast<unsigned>(py / cell);
      const double tone = 0.56 + 0.06 * hash01(cx, cy, 7);
      const double mottle = tiled_fbm(px / n * 8, py / n * 8, 8, 3, 41);
      const double brushed = tiled_fbm(px / n * 2, py / n * 32, 2, 2, 53);
      double shade = tone * (0.86 + 0.22 * mottle + 0.05 * (brushed - 0.5));
      shade += 0.35 * tone * bevel_shade(grid_distance(px, py, cell), 1.0, 2.0);
      const float g = static_cast<float>(shade);
      image.at(x, y) = {g * 1.01f, g, g * 0.97f, 1};
    }
  return image;
}

// A tower's wall: 8 x 8 windows a repeat (12 units), between floor slabs and piers. Alpha 0 marks the
// lit panes, whose colour is their light: most warm, some cool, the rest dark glass.
Image make_facade() {
  const int n = city_repeat, windows = 8;
  const double cell = double(n) / windows;
  Image image(n, n, {0, 0, 0, 1});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const int wx = static_cast<int>(px / cell), wy = static_cast<int>(py / cell);
      const double fx = px / cell - wx, fy = py / cell - wy;
      const double mottle = tiled_fbm(px / n * 4, py / n * 4, 4, 3, 71);
      Colour c{static_cast<float>(0.55 + 0.1 * mottle), static_cast<float>(0.55 + 0.1 * mottle),
               static_cast<float>(0.6 + 0.1 * mottle), 1};
      // Panes with soft edges, six texels wide, so that a window's edge does not flicker as it moves.
      const double ex = std::min(fx - 0.2, 0.8 - fx) * cell, ey = std::min(fy - 0.22, 0.78 - fy) * cell;
      const double pane = std::clamp(std::min(ex, ey) / 6.0 + 0.5, 0.0, 1.0);
      if (pane > 0) {
        const double h = hash01(static_cast<unsigned>(wx), static_cast<unsigned>(wy), 91);
        const double level = 0.75 + 0.5 * hash01(static_cast<unsigned>(wx), static_cast<unsigned>(wy), 93);
        Colour glass{0.12f, 0.14f, 0.2f, 1};
        if (h > 0.55)
          glass = {static_cast<float>(level), static_cast<float>(0.7 * level), static_cast<float>(0.4 * level), 0};
        if (h > 0.86)
          glass = {static_cast<float>(0.55 * level), static_cast<float>(0.75 * level), static_cast<float>(level), 0};
        // A lit pane is lighter towards its top, where the room's lamp hangs.
        const float glow = static_cast<float>(glass.a == 0 ? 0.8 + 0.3 * fy : 1.0);
        glass = {glass.r * glow, glass.g * glow, glass.b * glow, glass.a};
        const float a = static_cast<float>(pane);
        c = mix(c, glass, a);
      }
      image.at(x, y) = c;
    }
  return image;
}

// The city floor, one block a repeat (24 units): dark roofs and yards, and along two edges a street
// whose lamps light it (alpha 0: light of its own), brighter at the lamps.
Image make_ground() {
  const int n = city_repeat;
  Image image(n, n, {0, 0, 0, 1});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double mottle = tiled_fbm(px / n * 6, py / n * 6, 6, 3, 81);
      const unsigned bx = static_cast<unsigned>(px / (n / 4.0)), by = static_cast<unsigned>(py / (n / 4.0));
      const float g = static_cast<float>(0.35 + 0.15 * mottle + 0.1 * hash01(bx, by, 83));
      Colour c{g, g, g * 1.05f, 1};
      const double dx = std::min(px, n - px), dy = std::min(py, n - py);  // from the streets on the edges
      const double street = std::clamp(8.0 - std::min(dx, dy), 0.0, 1.0);
      if (street > 0) {
        // Lamps every eighth of the street.
        const double along = dx < dy ? py : px;
        const double lamp = std::fmod(along, n / 8.0) - n / 16.0;
        const float bright = static_cast<float>(0.45 + 0.55 * std::exp(-lamp * lamp / 18.0));
        const Colour light{bright, 0.62f * bright, 0.32f * bright, 0};
        const float a = static_cast<float>(street);
        c = mix(c, light, a);
      }
      image.at(x, y) = c;
    }
  return image;
}

// The causeways' asphalt, one repeat per 8 units: dark and fine, with a dashed lane mark half way across.
Image make_asphalt() {
  const int n = city_repeat;
  Image image(n, n, {0, 0, 0, 1});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double grain = tiled_fbm(px / n * 16, py / n * 16, 16, 2, 61);
      const double patch = tiled_fbm(px / n * 3, py / n * 3, 3, 3, 63);
      float g = static_cast<float>(0.3 + 0.06 * grain + 0.08 * patch);
      // The dash: 5 pixels wide, half of the repeat long, with soft ends.
      const double across = std::fabs(px - n / 2.0);
      const double along = std::fabs(std::fmod(py, n / 2.0) - n / 4.0);
      const double paint = std::clamp(2.5 - across + 0.5, 0.0, 1.0) * std::clamp(n / 8.0 - along + 0.5, 0.0, 1.0);
      g = static_cast<float>(g + (0.85 - g) * paint);
      image.at(x, y) = {g, g, g * 1.02f, 1};
    }
  return image;
}

// An atlas of repeats in rows, the first row at the bottom (where v starts), each repeat on the left
// and its average on the right: what the scene shader reads, the average where a texel of the repeat
// is smaller than a pixel.
Image atlas_of(const std::vector<Image>& repeats) {
  const int n = repeats.front().width;
  const int rows = static_cast<int>(repeats.size());
  Image atlas(2 * n, n * rows, {0, 0, 0, 1});
  for (int r = 0; r < rows; ++r) {
    double sum[4] = {0, 0, 0, 0};
    for (const Colour& c : repeats[r].pixels) {
      sum[0] += c.r;
      sum[1] += c.g;
      sum[2] += c.b;
      sum[3] += c.a;
    }
    const double count = static_cast<double>(repeats[r].pixels.size());
    const Colour average{static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count),
                         static_cast<float>(sum[2] / count), static_cast<float>(sum[3] / count)};
    const int top = n * (rows - 1 - r);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        atlas.at(x, top + y) = repeats[r].at(x, y);
        atlas.at(x + n, top + y) = average;
      }
  }
  return atlas;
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

// The opening's overlay also veils the whole picture, so that the show opens dim while its music
// fades in, darkest round the edges.
Image make_texts(const Fonts& f) {
  Image image = make_frame();
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const double u = (x + 0.5) / screen_width * 2 - 1, v = (y + 0.5) / screen_height * 2 - 1;
      const double a = 0.42 + 0.3 * smoothstep(0.3, 1.3, std::sqrt(u * u * 0.8 + v * v));
      blend_over(image, x, y, {0, 0, 0, 1}, static_cast<float>(a));
    }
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
      {"cube.png", atlas_of({make_cube()}), PngKind::rgba},
      {"greys.png", atlas_of({make_concrete(), make_facade(), make_ground(), make_asphalt()}), PngKind::rgba},
      {"zero.png", make_frame(), PngKind::rgba},
      {"texts.png", make_texts(f), PngKind::rgba},
      {"logo.png", make_logo(f), PngKind::rgba},
      {"credits.png", make_credits(f), PngKind::rgba},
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
