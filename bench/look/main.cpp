// bench_look: figures of how the show's pictures look, from PNG stills (marrowick-frames writes them).
//   bench_look FRAME.png...            per still: colourfulness (Hasler-Suesstrunk), near-black %,
//                                      clipped-to-white %, mean luma
//   bench_look --shimmer FRAME.png...  per pair of consecutive stills: % of pixels whose largest channel
//                                      jumps by more than 40 levels
//   bench_look --turns PATH.txt        the largest turn of the view between two camera records (the
//                                      angle of the rotation from one record's view to the next)
// Near black: luma below 16 of 255. Clipped: all three channels at 250 or more. Make a 60 fps stretch
// with marrowick-frames T T+1/60 ..., in order, for --shimmer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/png_image.h"
#include "show/matrix.h"

namespace {

bool load(const char* path, PngImage* image) {
  std::string error;
  if (!read_png_image(path, image, &error)) {
    std::fprintf(stderr, "bench_look: %s\n", error.c_str());
    return false;
  }
  if (image->channels < 3) {
    std::fprintf(stderr, "bench_look: %s: not an RGB picture\n", path);
    return false;
  }
  return true;
}

void print_still(const char* path, const PngImage& image) {
  const size_t n = size_t(image.width) * image.height;
  double sum_rg = 0, sum_yb = 0, sq_rg = 0, sq_yb = 0, luma_sum = 0;
  size_t dark = 0, clipped = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = &image.pixels[i * image.channels];
    const double r = p[0], g = p[1], b = p[2];
    const double rg = r - g, yb = 0.5 * (r + g) - b;
    sum_rg += rg;
    sum_yb += yb;
    sq_rg += rg * rg;
    sq_yb += yb * yb;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    luma_sum += y;
    if (y < 16) ++dark;
    if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) ++clipped;
  }
  const double m_rg = sum_rg / n, m_yb = sum_yb / n;
  const double s_rg = std::sqrt(std::fmax(0.0, sq_rg / n - m_rg * m_rg));
  const double s_yb = std::sqrt(std::fmax(0.0, sq_yb / n - m_yb * m_yb));
  const double colourfulness = std::sqrt(s_rg * s_rg + s_yb * s_yb) + 0.3 * std::sqrt(m_rg * m_rg + m_yb * m_yb);
  std::printf("%-40s colourful %6.1f  near-black %5.1f %%  clipped %5.2f %%  mean luma %5.1f\n", path, colourfulness,
              100.0 * dark / n, 100.0 * clipped / n, luma_sum / n);
}

// The view's rotation as the show builds it from a record (show/second_timeline.cpp).
void record_rotation(const double r[6], float m[16]) {
  const float x = static_cast<float>(1.570796326794897 - r[3]);
  mat4_rotation(m, x, static_cast<float>(-r[5]), static_cast<float>(r[4]));
}

int print_turns(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) {
    std::fprintf(stderr, "bench_look: %s: cannot open\n", path);
    return 1;
  }
  std::vector<double> turns;
  double r[6];
  float previous[16];
  int line = 0;
  while (std::fscanf(f, "%lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]) == 6) {
    float m[16];
    record_rotation(r, m);
    if (line > 0) {
      double trace = 0;  // of previous^T * m
      for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k) trace += double(previous[4 * c + k]) * m[4 * c + k];
      const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, (trace - 1) / 2))) * 180 / std::acos(-1.0);
      turns.push_back(angle);
    }
    std::memcpy(previous, m, sizeof m);
    ++line;
  }
  std::fclose(f);
  if (turns.empty()) {
    std::fprintf(stderr, "bench_look: %s: fewer than two records\n", path);
    return 1;
  }
  size_t worst = 0;
  for (size_t i = 0; i < turns.size(); ++i)
    if (turns[i] > turns[worst]) worst = i;
  std::vector<double> sorted = turns;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%s: %d records, largest turn %.2f deg (records %zu-%zu, %.2f s), p99 %.2f deg\n", path, line,
              turns[worst], worst, worst + 1, worst / 25.0, sorted[sorted.size() * 99 / 100]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--turns") == 0) return print_turns(argv[2]);
  const bool shimmer = argc > 1 && std::strcmp(argv[1], "--shimmer") == 0;
  const int first = shimmer ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: bench_look [--shimmer] FRAME.png... | --turns PATH.txt\n");
    return 2;
  }
  PngImage previous;
  double worst = 0, total = 0;
  int pairs = 0;
  for (int i = first; i < argc; ++i) {
    PngImage image;
    if (!load(argv[i], &image)) return 1;
    if (!shimmer) {
      print_still(argv[i], image);
      continue;
    }
    if (previous.pixels) {
      if (previous.width != image.width || previous.height != image.height) {
        std::fprintf(stderr, "bench_look: %s: not the size of the still before it\n", argv[i]);
        return 1;
      }
      const size_t n = size_t(image.width) * image.height;
      size_t jumps = 0;
      for (size_t k = 0; k < n; ++k) {
        int largest = 0;
        for (int c = 0; c < 3; ++c) {
          const int d =
              std::abs(int(image.pixels[k * image.channels + c]) - int(previous.pixels[k * previous.channels + c]));
          if (d > largest) largest = d;
        }
        if (largest > 40) ++jumps;
      }
      const double share = 100.0 * jumps / n;
      std::printf("%-40s jumps > 40: %5.2f %%\n", argv[i], share);
      worst = std::fmax(worst, share);
      total += share;
      ++pairs;
    }
    previous = std::move(image);
  }
  if (shimmer && pairs > 0)
    std::printf("shimmer: mean %.2f %%, worst %.2f %% over %d pairs\n", total / pairs, worst, pairs);
  return 0;
}
