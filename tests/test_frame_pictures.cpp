// Pictures drawn by marrowick-frames from the distinct-colour fixture scenes: which camera the
// composite shows, which overlay lies over it, the selector modes, and the letterbox of other window
// sizes. Fixture colours: camera 0 sees red, camera 1 green, camera 2 blue; the overlays hold one
// opaque square each: zero white top left, texts magenta top right, logo yellow bottom left, credits
// cyan bottom right.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame_stills.h"
#include "scene_fixture.h"

namespace {

struct Rgb {
  double r, g, b;
};

struct Image : Still {
  Rgb at(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {double(p[0]), double(p[1]), double(p[2])};
  }
  // Mean of a (2r+1)-square around (x, y).
  Rgb mean(int x, int y, int r = 4) const {
    Rgb sum{0, 0, 0};
    int n = 0;
    for (int j = y - r; j <= y + r; ++j) {
      for (int i = x - r; i <= x + r; ++i) {
        const Rgb p = at(i, j);
        sum.r += p.r;
        sum.g += p.g;
        sum.b += p.b;
        ++n;
      }
    }
    return {sum.r / n, sum.g / n, sum.b / n};
  }
};

// Renders the times with the frame renderer in the fixture root.
std::map<std::string, Image> render(const std::vector<std::string>& times, const std::string& size = "") {
  std::map<std::string, Image> images;
  for (auto& [time, still] : render_stills(scene_fixture_root(), times, size, 120))
    images[time] = Image{std::move(still)};
  return images;
}

const std::map<std::string, Image>& show_frames() {
  static const std::map<std::string, Image> frames = render(
      {"5", "17", "20.953", "25", "29.6", "29.9", "30.2", "49.3", "49.7", "76", "79", "79.1", "90", "120", "145"});
  return frames;
}

enum class Hue { red, green, blue };

::testing::AssertionResult dominated_by(const Rgb& c, Hue hue) {
  const double main = hue == Hue::red ? c.r : hue == Hue::green ? c.g : c.b;
  const double other = hue == Hue::red     ? std::fmax(c.g, c.b)
                       : hue == Hue::green ? std::fmax(c.r, c.b)
                                           : std::fmax(c.r, c.g);
  if (main > 40 && main > 3 * other) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << c.r << ", " << c.g << ", " << c.b << ")";
}

double mean_difference(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::fabs(double(a.rgb[i]) - double(b.rgb[i]));
  return sum / double(a.rgb.size());
}

// Centres of the overlay squares in a 1280x720 picture.
const int square_left = 280, square_right = 1000, square_top = 200, square_bottom = 520;

}  // namespace

TEST(FramePictures, EveryFrameIsTheWindowsSize) {
  for (const auto& [time, image] : show_frames()) {
    EXPECT_EQ(image.width, 1280) << time;
    EXPECT_EQ(image.height, 720) << time;
    ASSERT_FALSE(image.rgb.empty()) << "no picture at " << time;
  }
}

TEST(FramePictures, CompositeShowsTheCameraThatTheTimelineSelects) {
  const auto& frames = show_frames();
  const struct {
    const char* time;
    Hue hue;
  } cases[] = {
      {"5", Hue::green},   // camera 1 until 19.806
      {"25", Hue::blue},   // camera 2 from 22.1
      {"76", Hue::green},  // camera 1 from 74 ("cam2" of the fade 2 -> 1)
      {"90", Hue::red},    // camera 0 from 87
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(frames.at(c.time).rgb.empty());
    EXPECT_TRUE(dominated_by(frames.at(c.time).mean(640, 360), c.hue)) << "at " << c.time;
  }
  // Half way through the first cross-fade, camera 1's green and camera 2's blue share the picture: the
  // wipe's soft front crosses the middle, camera 2 has come in from the left edge and camera 1 still
  // holds the right.
  EXPECT_TRUE(dominated_by(frames.at("20.953").mean(100, 360), Hue::blue)) << "behind the wipe";
  EXPECT_TRUE(dominated_by(frames.at("20.953").mean(1180, 360), Hue::green)) << "ahead of the wipe";
  const Rgb mid = frames.at("20.953").mean(640, 360);
  const Rgb green = frames.at("5").mean(640, 360);
  const Rgb blue = frames.at("25").mean(640, 360);
  EXPECT_NEAR(mid.g, green.g * 0.5, 25) << "green half";
  EXPECT_NEAR(mid.b, blue.b * 0.5, 25) << "blue half";
}

TEST(FramePictures, OverlayLiesOverThePicture) {
  const auto& frames = show_frames();
  const struct {
    const char* time;
    int x, y;
    Rgb colour;
  } squares[] = {
      {"5", square_right, square_top, {255, 0, 255}},       // texts below 10 s
      {"17", square_left, square_bottom, {255, 255, 0}},    // logo from 15.311 to 19.806
      {"25", square_left, square_top, {255, 255, 255}},     // zero otherwise
      {"120", square_left, square_top, {255, 255, 255}},    // zero in the second sequence
      {"145", square_right, square_bottom, {0, 255, 255}},  // credits from 144 s
  };
  for (const auto& s : squares) {
    const Rgb c = frames.at(s.time).mean(s.x, s.y);
    EXPECT_NEAR(c.r, s.colour.r, 2) << "at " << s.time;
    EXPECT_NEAR(c.g, s.colour.g, 2) << "at " << s.time;
    EXPECT_NEAR(c.b, s.colour.b, 2) << "at " << s.time;
  }
  // Only one overlay at a time: where the zero image is clear, its square is gone.
  const Rgb no_zero = frames.at("5").mean(square_left, square_top);
  EXPECT_FALSE(no_zero.r > 200 && no_zero.g > 200 && no_zero.b > 200) << "zero square under the texts";
  const Rgb no_zero_after_credits = frames.at("145").mean(square_left, square_top);
  EXPECT_FALSE(no_zero_after_credits.r > 200 && no_zero_after_credits.g > 200 && no_zero_after_credits.b > 200);
}

TEST(FramePictures, SelectorModesLookDifferent) {
  const auto& f = show_frames();
  // The same camera a few tenths of a second apart: alike under one mode, far apart across modes.
  const double same_mode = mean_difference(f.at("29.6"), f.at("29.9"));
  const double plain_to_graded = mean_difference(f.at("29.9"), f.at("30.2"));
  const double plain_to_accent = mean_difference(f.at("79"), f.at("79.1"));
  const double graded_to_accent = mean_difference(f.at("49.7"), f.at("49.3"));
  EXPECT_LT(same_mode, 4.0);
  EXPECT_GT(plain_to_graded, 15.0);
  EXPECT_GT(plain_to_accent, 15.0);
  EXPECT_GT(graded_to_accent, 15.0);
  // The accent brightens the picture.
  const Rgb plain = f.at("79").mean(640, 360, 40);
  const Rgb accent = f.at("79.1").mean(640, 360, 40);
  EXPECT_GT(accent.r + accent.g + accent.b, plain.r + plain.g + plain.b + 60);
}

TEST(FramePictures, SecondSequenceFrameIsTheShowsWhateverWasDrawnBefore) {
  // The show reaches the second sequence from the first sequence's last frame (selector 0), never from a
  // beat accent; the renderer draws a second-sequence time as the show would, whatever came before it.
  const auto after_accent = render({"49.3", "120"});
  const auto alone = render({"120"});
  ASSERT_FALSE(after_accent.at("120").rgb.empty());
  ASSERT_FALSE(alone.at("120").rgb.empty());
  EXPECT_EQ(mean_difference(after_accent.at("120"), alone.at("120")), 0.0);
  EXPECT_EQ(mean_difference(show_frames().at("120"), alone.at("120")), 0.0);
}

TEST(FramePictures, OtherWindowSizesGetACentredUndistortedLetterbox) {
  const struct {
    const char* size;
    int width, height;
    int box_x, box_y, box_width, box_height;
  } cases[] = {
      {"1280x720", 1280, 720, 0, 0, 1280, 720},
      {"1000x1000", 1000, 1000, 0, 219, 1000, 562},
      {"1920x1200", 1920, 1200, 0, 60, 1920, 1080},
      {"1600x720", 1600, 720, 160, 0, 1280, 720},
  };
  for (const auto& c : cases) {
    const Image image = render({"25"}, c.size).at("25");
    ASSERT_EQ(image.width, c.width) << c.size;
    ASSERT_EQ(image.height, c.height) << c.size;
    // Black all around the box, picture inside it.
    int stray = 0, dark_inside = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Rgb p = image.at(x, y);
        const bool inside = x >= c.box_x && x < c.box_x + c.box_width && y >= c.box_y && y < c.box_y + c.box_height;
        const bool black = p.r == 0 && p.g == 0 && p.b == 0;
        if (!inside && !black) ++stray;
        if (inside && p.r + p.g + p.b < 30) ++dark_inside;
      }
    }
    EXPECT_EQ(stray, 0) << c.size << ": picture outside the letterbox";
    EXPECT_LT(dark_inside, c.box_width * c.box_height / 100) << c.size << ": letterbox not filled";
    // The zero image's square stays square, at the same place relative to the box.
    int left = image.width, right = -1, top = image.height, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const Rgb p = image.at(x, y);
        if (p.r > 200 && p.g > 200 && p.b > 200) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    ASSERT_GE(right, 0) << c.size << ": no zero square";
    const double scale = c.box_width / 1280.0;
    EXPECT_NEAR(right - left, bottom - top, 3) << c.size << ": square distorted";
    EXPECT_NEAR((left + right) / 2.0, c.box_x + square_left * scale, 3) << c.size;
    EXPECT_NEAR((top + bottom) / 2.0, c.box_y + square_top * scale, 3) << c.size;
    // 240 pixels at 1280 wide, less the soft edge of the overlay's filtering.
    EXPECT_GT(right - left, 200 * scale) << c.size;
    EXPECT_LT(right - left, 245 * scale) << c.size;
  }
}

TEST(FramePictures, BadArgumentsAreNamed) {
  const std::string root = scene_fixture_root();
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{}, 2, "no time given"},
      {{"abc"}, 2, "bad time 'abc'"},
      {{"155.244"}, 2, "bad time '155.244'"},
      {{"-1"}, 2, "bad time '-1'"},
      {{"5", "--size", "1280"}, 2, "bad --size '1280'"},
      {{"5", "--size", "0x720"}, 2, "bad --size '0x720'"},
      {{"5", "--out"}, 2, "--out needs a value"},
      {{"5", "--root", "/nonexistent-marrowick"}, 1, "/nonexistent-marrowick: cannot enter"},
      {{"5", "--root", root, "--out", "/nonexistent-marrowick"},
       1,
       "/nonexistent-marrowick/frame-005.000.png: cannot create"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {frames_program()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult result = run_command(argv, 60, frames_env);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_TRUE(result.exited) << joined;
    EXPECT_EQ(result.status, c.status) << joined << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << joined << "\n" << result.err;
  }
}
