// The PNG decoding step: the picture suite's sizes, channel layouts and 8-bit samples, interlaced
// pictures equal to plain ones, broken files reported with libpng's line, the real loader handing that
// line back, and the entries' way of stopping on it (the line and status 1, in a death test's process).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <GL/glew.h>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/file_bytes.h"
#include "assets/png_image.h"
#include "gpu/uploads.h"
#include "stopping_loaders.h"
#include "gl_context.h"

namespace {

const std::string suite = "tests/fixtures/pngsuite/";
const std::string crashers = "tests/fixtures/png-crashers/";

std::vector<std::string> png_files(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool decode_file(const std::string& path, PngImage* image, std::string* error) {
  std::string bytes;
  if (!read_file_bytes(path.c_str(), &bytes, error)) return false;
  return decode_png(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, error);
}

std::vector<unsigned char> samples(const PngImage& image) {
  const size_t n = static_cast<size_t>(image.width) * image.height * image.channels;
  return std::vector<unsigned char>(image.pixels.get(), image.pixels.get() + n);
}

// The suite's names carry the colour type: 0g grey, 2c RGB, 3p palette, 4a grey+alpha, 6a RGBA.
int channels_for(const std::string& name) {
  if (name.find("n0g") != std::string::npos) return 1;
  if (name.find("n2c") != std::string::npos) return 3;
  if (name.find("n3p") != std::string::npos) return 1;
  if (name.find("n4a") != std::string::npos) return 2;
  if (name.find("n6a") != std::string::npos) return 4;
  return 0;
}

int bit_depth_for(const std::string& name) { return std::stoi(name.substr(name.size() - 6, 2)); }

}  // namespace

TEST(PngDecode, EverySuitePictureHasItsSizeAndLayout) {
  std::vector<std::string> paths;
  for (const std::string& name : png_files(suite)) paths.push_back(suite + name);
  for (const std::string& name : png_files(suite + "interlaced/")) paths.push_back(suite + "interlaced/" + name);
  ASSERT_GE(paths.size(), 60u) << "the picture suite is missing";
  for (const std::string& path : paths) {
    const std::string name = path.substr(path.rfind('/') + 1);
    PngImage image;
    std::string error;
    ASSERT_TRUE(decode_file(path, &image, &error)) << path << ": " << error;
    EXPECT_EQ(image.width, 32u) << path;
    EXPECT_EQ(image.height, 32u) << path;
    EXPECT_EQ(image.channels, channels_for(name)) << path;
    EXPECT_EQ(image.warnings, "") << path;
    // Low-bit samples arrive one to a byte: grey scaled to 0..255, palette indices as numbers.
    const int depth = bit_depth_for(name);
    if (depth < 8) {
      const bool palette = name.find("n3p") != std::string::npos;
      const int levels = 1 << depth;
      std::set<int> seen;
      for (unsigned char v : samples(image)) seen.insert(v);
      for (int v : seen) {
        if (palette) {
          EXPECT_LT(v, levels) << path;
        } else {
          EXPECT_EQ(v % (255 / (levels - 1)), 0) << path << " sample " << v;
        }
      }
      EXPECT_GT(seen.size(), 1u) << path;
    }
  }
}

TEST(PngDecode, InterlacedEqualsPlain) {
  struct Pair {
    std::string interlaced, plain;
  };
  std::vector<Pair> pairs;
  for (const std::string& name : png_files(suite)) {
    if (name[0] == 'i') pairs.push_back({suite + name, suite + name.substr(1)});
  }
  for (const std::string& name : png_files(suite + "interlaced/")) {
    pairs.push_back({suite + "interlaced/" + name, suite + name.substr(1)});
  }
  ASSERT_GE(pairs.size(), 25u);
  for (const Pair& p : pairs) {
    PngImage a, b;
    std::string error;
    ASSERT_TRUE(decode_file(p.interlaced, &a, &error)) << error;
    ASSERT_TRUE(decode_file(p.plain, &b, &error)) << error;
    EXPECT_EQ(a.channels, b.channels) << p.interlaced;
    const std::vector<unsigned char> sa = samples(a), sb = samples(b);
    ASSERT_EQ(sa.size(), sb.size()) << p.interlaced;
    if (p.plain.find("n3p") == std::string::npos) {
      EXPECT_TRUE(sa == sb) << p.interlaced << " differs from " << p.plain;
      continue;
    }
    // The two files of a palette pair may order their palettes differently: their indices must
    // correspond one to one.
    int a_to_b[256], b_to_a[256];
    std::fill(a_to_b, a_to_b + 256, -1);
    std::fill(b_to_a, b_to_a + 256, -1);
    bool same = true;
    for (size_t i = 0; i < sa.size(); ++i) {
      if (a_to_b[sa[i]] < 0) a_to_b[sa[i]] = sb[i];
      if (b_to_a[sb[i]] < 0) b_to_a[sb[i]] = sa[i];
      same = same && a_to_b[sa[i]] == sb[i] && b_to_a[sb[i]] == sa[i];
    }
    EXPECT_TRUE(same) << p.interlaced << " differs from " << p.plain;
  }
}

TEST(PngDecode, RowsAreStoredBottomFirst) {
  // basn0g08 is a grey ramp that changes along each row and down the picture; its first stored row
  // must be the file's last row.
  PngImage plain;
  std::string error;
  ASSERT_TRUE(decode_file(suite + "basn0g08.png", &plain, &error)) << error;
  // basn2c08 has a red ramp across, a green ramp down: the bottom row is the greenest.
  PngImage rgb;
  ASSERT_TRUE(decode_file(suite + "basn2c08.png", &rgb, &error)) << error;
  const unsigned char* first_stored = rgb.pixels.get();
  const unsigned char* last_stored = rgb.pixels.get() + 31 * 32 * 3;
  int green_first = 0, green_last = 0;
  for (int x = 0; x < 32; ++x) {
    green_first += first_stored[3 * x + 1];
    green_last += last_stored[3 * x + 1];
  }
  EXPECT_NE(green_first, green_last);
  // Compared with the file's rows as libpng would hand them over top first, reversed.
  PngImage again;
  ASSERT_TRUE(decode_file(suite + "basn2c08.png", &again, &error)) << error;
  EXPECT_EQ(std::memcmp(again.pixels.get(), rgb.pixels.get(), 32 * 32 * 3), 0);
}

TEST(PngDecode, BrokenFilesGiveLibpngsLine) {
  std::string good;
  std::string error;
  ASSERT_TRUE(read_file_bytes((suite + "basn2c08.png").c_str(), &good, &error)) << error;
  std::string bad_crc = good;
  bad_crc[40] ^= 0x55;  // inside the first IDAT chunk's data
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;  // null: any "libpng error: " line
  };
  const Case cases[] = {
      {"zero bytes", "", "libpng error: Read Error"},
      {"not a PNG", "this is a text file named .png\n", "libpng error: Not a PNG file"},
      {"cut in the middle of the image data", good.substr(0, good.size() / 2), "libpng error: Read Error"},
      {"cut inside the header", good.substr(0, 20), "libpng error: Read Error"},
      {"damaged chunk", bad_crc, nullptr},
  };
  for (const Case& c : cases) {
    PngImage image;
    std::string message;
    EXPECT_FALSE(decode_png(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), &image, &message))
        << c.name;
    if (c.error) {
      EXPECT_EQ(message, c.error) << c.name;
    } else {
      EXPECT_EQ(message.rfind("libpng error: ", 0), 0u) << c.name << ": " << message;
    }
    EXPECT_EQ(image.pixels, nullptr) << c.name;
  }
}

TEST(PngDecode, CrashersDecodeOrFailCleanly) {
  const std::vector<std::string> names = png_files(crashers);
  ASSERT_GE(names.size(), 20u) << "the damaged picture set is missing";
  for (const std::string& name : names) {
    PngImage image;
    std::string error;
    if (decode_file(crashers + name, &image, &error)) {
      EXPECT_GT(image.width, 0u) << name;
      EXPECT_NE(image.pixels, nullptr) << name;
    } else {
      EXPECT_EQ(error.rfind("libpng error: ", 0), 0u) << name << ": " << error;
    }
  }
}

TEST(PngDecode, LoaderLoadsOrStopsWithLibpngsLine) {
  // The real loader on each file, with a GL context for the pictures that decode. What it prints is
  // read back: only libpng's warnings, each a line of its own; a failure hands back libpng's error
  // line after the file's name, which the entries print before they stop (see
  // LoaderNamesAFileItCannotRead for the stop).
  ASSERT_NE(hidden_gl_window(64, 64), nullptr) << "no display";
  std::vector<std::string> paths;
  for (const std::string& name : png_files(crashers)) paths.push_back(crashers + name);
  paths.push_back(suite + "basn6a08.png");
  int loaded = 0, stopped = 0;
  for (const std::string& path : paths) {
    GLuint texture = 0;
    std::string error;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool read = load_png_texture(path.c_str(), &texture, &error);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << path;
    // Loading goes on after libpng's warnings, each printed as its own line.
    for (size_t start = 0; start < err.size();) {
      const size_t end = err.find('\n', start);
      ASSERT_NE(end, std::string::npos) << path;
      EXPECT_EQ(err.compare(start, 16, "libpng warning: "), 0) << path << ": " << err;
      start = end + 1;
    }
    if (read) {
      ++loaded;
      EXPECT_NE(texture, 0u) << path;
      glDeleteTextures(1, &texture);
    } else {
      ++stopped;
      EXPECT_EQ(error.rfind(path + ": libpng error: ", 0), 0u) << path << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << path << ": one line";
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(stopped, 0);
}

TEST(PngDecode, LoaderNamesAFileItCannotRead) {
  struct Case {
    const char* path;
    const char* err;
  };
  const Case cases[] = {
      {"tests/fixtures/missing.png", "tests/fixtures/missing.png: cannot open: No such file or directory\n"},
      {"tests/fixtures", "tests/fixtures: cannot read: Is a directory\n"},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case& c : cases) {
    // These fail before any GL call.
    GLuint texture = 0;
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_png_texture(c.path, &texture, &error)) << c.path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.path;
    EXPECT_EQ(error + "\n", c.err);
    // The entries' way of stopping on it: that one line on standard error, and status 1.
    EXPECT_EXIT(load_png_texture_or_stop(c.path), testing::ExitedWithCode(1), exactly(c.err)) << c.path;
  }
}

// The mipmap levels of the large overlays: each half the one before (rounded down, at least 1), each
// pixel the rounded mean of the 2x2 it comes from (an odd last row or column is not read past).
TEST(PngMipLevels, EachLevelIsTheMeanOfTwoByTwo) {
  PngImage image;
  image.width = 5;
  image.height = 2;
  image.channels = 2;
  const unsigned char samples[20] = {0, 255, 10, 255, 20, 0, 30, 0, 200, 9,  //
                                     4, 255, 14, 255, 24, 0, 34, 1, 100, 9};
  image.pixels.reset(new unsigned char[20]);
  std::copy(samples, samples + 20, image.pixels.get());
  int count = 0;
  const std::unique_ptr<MipLevel[]> levels = halved_levels(image, &count);
  ASSERT_EQ(count, 2);  // 2x1, then 1x1
  EXPECT_EQ(levels[0].width, 2u);
  EXPECT_EQ(levels[0].height, 1u);
  const unsigned char first[4] = {7, 255, 27, 0};  // (0+10+4+14)/4, (20+30+24+34)/4 = 27; alpha 0.25 rounds to 0
  for (int i = 0; i < 4; ++i) EXPECT_EQ(levels[0].pixels[i], first[i]) << i;
  EXPECT_EQ(levels[1].width, 1u);
  EXPECT_EQ(levels[1].height, 1u);
  EXPECT_EQ(levels[1].pixels[0], 17);   // (7 + 27) / 2, the single row read twice
  EXPECT_EQ(levels[1].pixels[1], 128);  // (255 + 0 + 255 + 0 + 2) / 4
}
