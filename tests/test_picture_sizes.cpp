// The show's real content drawn by marrowick-frames at 1920x1080 and 3840x2160: filtered down to
// 1280x720 (area averages, as a screen's pixels take the light that falls on them) each still is the
// picture of today's 1280x720 still, and it is drawn at its own size, not scaled up: its pixels do not
// repeat in the pattern of a 720p picture scaled up.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame_stills.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<float> rgb;  // top row first, 0 to 255
  float at(int x, int y, int c) const { return rgb[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

// A still's samples as numbers, for filtering.
Image from_still(const Still& still) {
  Image image;
  image.width = still.width;
  image.height = still.height;
  image.rgb.assign(still.rgb.begin(), still.rgb.end());
  return image;
}

// Each output pixel the area-weighted mean of the source pixels it covers (any factor, 1.5 included).
Image area_filtered(const Image& source, int width, int height) {
  Image out;
  out.width = width;
  out.height = height;
  out.rgb.assign(static_cast<size_t>(width) * height * 3, 0.0f);
  const double sx = static_cast<double>(source.width) / width, sy = static_cast<double>(source.height) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum[3] = {0, 0, 0}, area = 0;
      for (int j = static_cast<int>(y * sy); j < std::min(source.height, static_cast<int>(std::ceil((y + 1) * sy)));
           ++j) {
        const double wy = std::min((y + 1) * sy, j + 1.0) - std::max(y * sy, static_cast<double>(j));
        for (int i = static_cast<int>(x * sx); i < std::min(source.width, static_cast<int>(std::ceil((x + 1) * sx)));
             ++i) {
          const double w = wy * (std::min((x + 1) * sx, i + 1.0) - std::max(x * sx, static_cast<double>(i)));
          for (int c = 0; c < 3; ++c) sum[c] += w * source.at(i, j, c);
          area += w;
        }
      }
      for (int c = 0; c < 3; ++c)
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<float>(sum[c] / area);
    }
  }
  return out;
}

// Scaled up with nearest pixels, as the show's picture was before it was drawn at the screen's size.
Image nearest_scaled(const Image& source, int width, int height) {
  Image out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            source.at(x * source.width / width, y * source.height / height, c);
  return out;
}

// Mean absolute difference over every channel, in levels of 255, and the share of pixels whose
// largest channel difference is more than `beyond` levels.
struct Difference {
  double mean, share_beyond;
};
Difference difference(const Image& a, const Image& b, double beyond) {
  double sum = 0;
  size_t far = 0;
  for (size_t p = 0; p < a.rgb.size(); p += 3) {
    double worst = 0;
    for (int c = 0; c < 3; ++c) {
      const double d = std::fabs(a.rgb[p + c] - b.rgb[p + c]);
      sum += d;
      worst = std::max(worst, d);
    }
    far += worst > beyond;
  }
  return {sum / a.rgb.size(), static_cast<double>(far) / (a.rgb.size() / 3)};
}

// The mean step between pixels side by side (largest channel), by where the pair lies in the
// repeating pattern of a picture scaled up from one 1280 wide (3 pixels for 1920 and 3840): a picture
// scaled up with nearest pixels, whatever the pattern's phase, has some place in it where the two are
// one pixel of the small picture twice, and the step there is nothing. Only side by side: the
// scanlines of the graded look are rows of the 720-line picture on purpose.
struct Steps {
  double least, most;
};
Steps neighbour_steps(const Image& picture) {
  int period = picture.width, small = 1280;
  while (small != 0) {
    const int rest = period % small;
    period = small;
    small = rest;
  }
  period = picture.width / period;
  std::vector<double> sum(static_cast<size_t>(period), 0.0);
  std::vector<long> count(static_cast<size_t>(period), 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x + 1 < picture.width; ++x) {
      double right = 0;
      for (int c = 0; c < 3; ++c)
        right = std::max(right, static_cast<double>(std::fabs(picture.at(x, y, c) - picture.at(x + 1, y, c))));
      sum[static_cast<size_t>(x % period)] += right;
      ++count[static_cast<size_t>(x % period)];
    }
  }
  Steps steps{1e9, 0};
  for (int i = 0; i < period; ++i) {
    const double mean = sum[static_cast<size_t>(i)] / count[static_cast<size_t>(i)];
    steps.least = std::min(steps.least, mean);
    steps.most = std::max(steps.most, mean);
  }
  return steps;
}

// The stills of the times at one size, drawn from the repository's own shaders and data.
std::map<std::string, Image> render(const std::vector<std::string>& times, const std::string& size) {
  std::map<std::string, Image> images;
  for (const auto& [time, still] : render_stills(MARROWICK_SOURCE_DIR, times, size, 280))
    images[time] = from_still(still);
  return images;
}

}  // namespace

TEST(PictureSizes, LargerStillsFilteredDownAreTodaysStillsAndHoldDetailOfTheirOwn) {
  // Both sequences, the three overlays that carry text, and the three composite modes (graded: the
  // scanlines and the glow; accent: the channel split).
  const std::vector<std::string> times = {"5", "17", "33.5", "49.3", "120", "150"};
  const auto small = render(times, "1280x720");
  const auto full_hd = render(times, "1920x1080");
  const auto uhd = render(times, "3840x2160");
  std::printf(
      "time, size, filtered to 1280x720 against the 1280x720 still; side-by-side steps, least / most by place\n");
  for (const std::string& time : times) {
    const Image& reference = small.at(time);
    ASSERT_EQ(reference.width, 1280) << time;
    for (const auto* sized : {&full_hd, &uhd}) {
      const Image& still = sized->at(time);
      const std::string what = time + " at " + std::to_string(still.width) + "x" + std::to_string(still.height);
      ASSERT_EQ(still.width * 9, still.height * 16) << what;
      ASSERT_GE(still.width, 1920) << what;
      // The same picture: close on average everywhere, and almost every pixel within 16 levels (the
      // 720p still's own aliasing on edges and far textures is what differs).
      const Image filtered = area_filtered(still, 1280, 720);
      const Difference down = difference(filtered, reference, 16);
      // For the record: the web stills' measure, pixels with a channel more than 2 levels off.
      const double beyond_2 = difference(filtered, reference, 2).share_beyond * 1280 * 720;
      EXPECT_LT(down.mean, 4.0) << what;
      EXPECT_LT(down.share_beyond, 0.03) << what;
      // Drawn at its own size, not scaled up: pixels side by side differ about as much wherever they
      // lie in the pattern of a 720p picture scaled up (bar the overlays' smooth filtering, scaled up
      // they would be one pixel twice somewhere in it).
      const Steps steps = neighbour_steps(still);
      const Steps upscale_steps = neighbour_steps(nearest_scaled(reference, still.width, still.height));
      EXPECT_GT(steps.least, 0.6 * steps.most) << what << ": pixels repeat as in a scaled-up 720p still";
      std::printf("%6s %10s %9.2f levels, %6.0f >2, %5.2f%% >16   steps %5.2f / %5.2f (scaled up %4.2f / %4.2f)\n",
                  time.c_str(), (std::to_string(still.width) + "x" + std::to_string(still.height)).c_str(), down.mean,
                  beyond_2, down.share_beyond * 100, steps.least, steps.most, upscale_steps.least, upscale_steps.most);
    }
  }
}
