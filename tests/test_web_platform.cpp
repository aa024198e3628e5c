// The browser build's own readers, held against the desktop's here: stb_image's PNG decoding gives the
// pixels that libpng's gives for every colour type, depth and interlacing, and the shaders' GLSL ES 3.00
// form, like their desktop form, passes glslangValidator, with the desktop file's line numbers.
#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/file_bytes.h"
#include "assets/glsl_es.h"
#include "assets/png_image.h"
#include "assets/web/stb_png.h"
#include "child_process.h"
#include "file_contents.h"

namespace {

struct PngCase {
  const char* name;
  int colour_type;
  int bit_depth;
  bool interlaced;
  bool transparency;  // a tRNS chunk
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void no_flush(png_structp) {}

// A 13x7 picture (odd sizes, so that rows of small samples end inside a byte) with varied samples.
std::vector<unsigned char> make_png(const PngCase& c) {
  const int width = 13, height = 7;
  std::vector<unsigned char> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, c.bit_depth, c.colour_type,
               c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 7)};
    png_set_PLTE(png, info, palette, 16);
  }
  if (c.transparency) {
    png_color_16 colour = {0, 1, 1, 1, 1};
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  const int channels = c.colour_type == 0 || c.colour_type == 3 ? 1
                       : c.colour_type == 2                     ? 3
                       : c.colour_type == 4                     ? 2
                                                                : 4;
  const size_t row_bytes = (static_cast<size_t>(width) * channels * c.bit_depth + 7) / 8;
  std::vector<unsigned char> pixels(row_bytes * height);
  unsigned state = 12345;
  for (unsigned char& b : pixels) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 16);
  }
  if (c.colour_type == PNG_COLOR_TYPE_PALETTE && c.bit_depth == 8) {
    for (unsigned char& b : pixels) b &= 15;
  }
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = pixels.data() + y * row_bytes;
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return file;
}

const PngCase png_cases[] = {
    {"grey 1 bit", 0, 1, false, false},
    {"grey 2 bits", 0, 2, false, false},
    {"grey 4 bits", 0, 4, false, false},
    {"grey 8 bits", 0, 8, false, false},
    {"grey 16 bits", 0, 16, false, false},
    {"grey 8 bits, tRNS", 0, 8, false, true},
    {"RGB 8 bits", 2, 8, false, false},
    {"RGB 16 bits", 2, 16, false, false},
    {"RGB 8 bits, tRNS", 2, 8, false, true},
    {"grey+alpha 8 bits", 4, 8, false, false},
    {"grey+alpha 16 bits", 4, 16, false, false},
    {"RGBA 8 bits", 6, 8, false, false},
    {"RGBA 16 bits", 6, 16, false, false},
    {"RGB 8 bits, interlaced", 2, 8, true, false},
    {"grey 2 bits, interlaced", 0, 2, true, false},
    {"RGBA 16 bits, interlaced", 6, 16, true, false},
};

void expect_same_picture(const std::vector<unsigned char>& file, const std::string& what) {
  PngImage desktop, web;
  std::string desktop_error, web_error;
  ASSERT_TRUE(decode_png(file.data(), file.size(), &desktop, &desktop_error)) << what << ": " << desktop_error;
  ASSERT_TRUE(decode_png_stb(file.data(), file.size(), &web, &web_error)) << what << ": " << web_error;
  ASSERT_EQ(web.width, desktop.width) << what;
  ASSERT_EQ(web.height, desktop.height) << what;
  ASSERT_EQ(web.channels, desktop.channels) << what;
  const size_t n = static_cast<size_t>(desktop.width) * desktop.height * desktop.channels;
  EXPECT_EQ(std::vector<unsigned char>(web.pixels.get(), web.pixels.get() + n),
            std::vector<unsigned char>(desktop.pixels.get(), desktop.pixels.get() + n))
      << what;
}

// glslangValidator's verdict on a shader text; stage is "vert" or "frag".
ChildResult validate(const std::string& text, const std::string& stage) {
  char name[] = "/tmp/marrowick-glsl-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  const std::string path = std::string(name) + "." + stage;
  std::ofstream(path, std::ios::binary) << text;
  ChildResult result = run_command({"glslangValidator", path});
  std::remove(path.c_str());
  std::remove(name);
  return result;
}

}  // namespace

TEST(WebPng, StbGivesLibpngsPictureForEveryLayout) {
  for (const PngCase& c : png_cases) expect_same_picture(make_png(c), c.name);
}

TEST(WebPng, StbGivesLibpngsPictureForTheShowsTextures) {
  for (const char* name : {"credits", "cube", "greys", "logo", "texts", "zero"}) {
    std::string bytes, error;
    const std::string path = std::string("data/") + name + ".png";
    ASSERT_TRUE(read_file_bytes(path.c_str(), &bytes, &error)) << error;
    expect_same_picture(std::vector<unsigned char>(bytes.begin(), bytes.end()), path);
  }
}

TEST(WebPng, RefusesWhatItCannotReadAsTheDesktopDoesWithOneLine) {
  const std::vector<unsigned char> palette = make_png({"palette", 3, 8, false, false});
  std::vector<unsigned char> cut = make_png({"RGB", 2, 8, false, false});
  cut.resize(cut.size() / 2);
  const std::string text = "not a picture";
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* error_part;
  } cases[] = {
      {"palette", palette, "palette"},
      {"cut short", cut, "cannot decode the PNG"},
      {"not a PNG", std::vector<unsigned char>(text.begin(), text.end()), "not a PNG file"},
      {"empty", {}, "not a PNG file"},
  };
  for (const auto& c : cases) {
    PngImage image;
    std::string error;
    EXPECT_FALSE(decode_png_stb(c.bytes.data(), c.bytes.size(), &image, &error)) << c.what;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    EXPECT_FALSE(image.pixels) << c.what;
  }
}

TEST(WebShaders, BothDialectsOfEveryShaderPassGlslangValidator) {
  for (const char* name : {"hex.vs", "hex.fs", "post.vs", "post.fs"}) {
    const std::string desktop = file_contents(std::string("shaders/") + name);
    ASSERT_FALSE(desktop.empty()) << name;
    const std::string stage = std::string(name).substr(std::string(name).size() - 2) == "vs" ? "vert" : "frag";
    const ChildResult desktop_result = validate(desktop, stage);
    EXPECT_TRUE(desktop_result.exited && desktop_result.status == 0) << name << ":\n" << desktop_result.out;
    const std::string es = glsl_es_from_desktop(desktop);
    EXPECT_EQ(es.substr(0, 16), "#version 300 es\n") << name;
    const ChildResult es_result = validate(es, stage);
    EXPECT_TRUE(es_result.exited && es_result.status == 0) << name << " as GLSL ES 3.00:\n" << es_result.out;
  }
}

TEST(WebShaders, EsFormKeepsTheDesktopLineNumbers) {
  // An error on line 4 of the desktop text is reported on line 4 of the ES text too.
  const std::string desktop =
      "// a comment\n#version 150\n#extension GL_ARB_explicit_attrib_location : require\nvoid main() { undeclared = "
      "1.0; }\n";
  const ChildResult result = validate(glsl_es_from_desktop(desktop), "frag");
  EXPECT_TRUE(result.exited && result.status != 0);
  EXPECT_NE(result.out.find("0:4:"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("extension"), std::string::npos) << result.out;
}

TEST(WebShaders, EsHeaderCases) {
  const struct {
    const char* desktop;
    const char* es_body;  // what follows the ES header
  } cases[] = {
      {"#version 150\nvoid main() {}\n", "\nvoid main() {}\n"},
      {"  #version 330 core\r\nx", "\nx"},  // the directive goes with its carriage return
      {"// note\n#version 150\n#extension GL_ARB_explicit_attrib_location : require\ny\n", "// note\n\n\ny\n"},
      {"#extension GL_OES_something : enable\nz", "#extension GL_OES_something : enable\nz"},
      {"", ""},
  };
  const std::string header =
      "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n#line 1\n";
  for (const auto& c : cases) EXPECT_EQ(glsl_es_from_desktop(c.desktop), header + c.es_body) << c.desktop;
}
