// PNG textures on the GPU: texels read back from the texture for pictures written here with known
// samples (upright rows, odd-width RGB, grey, grey with alpha, palette indices, interlaced), and the
// texture's parameters.
#include <cstdio>
#include <string>
#include <vector>

#include <GL/glew.h>

#include <png.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "assets/png_image.h"
#include "gl_context.h"
#include "stopping_loaders.h"

namespace {

// samples holds width * height * channels_of(colour_type) bytes in plain row order. The interlaced
// flag affects only how the file is written, never the order here.
struct Picture {
  int width, height;
  int colour_type;  // PNG_COLOR_TYPE_...
  bool interlaced;
  std::vector<unsigned char> samples;  // rows top first, 8 bits a sample
};

// Grey and palette pictures fall to the default: both hold one byte a pixel, a grey level or a
// palette index.
int channels_of(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Samples that differ from texel to texel and from channel to channel.
Picture make_picture(int width, int height, int colour_type, bool interlaced) {
  Picture p{width, height, colour_type, interlaced, {}};
  const int channels = channels_of(colour_type);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // The differing factors make swapped rows, columns or channels show up as wrong values. At
        // x = 1, y = 2, c = 1 the sum is 74 + 11 + 71 + 5 = 161; larger sums wrap at 256, so 649
        // becomes 137.
        p.samples.push_back(static_cast<unsigned char>((y * 37 + x * 11 + c * 71 + 5) % 256));
      }
    }
  }
  return p;
}

// Writes the picture as a PNG file and returns its path; the caller removes the file. The process
// id in the name keeps test processes running at the same time apart, while reusing a name within
// one process overwrites the earlier file.
std::string write_png(const Picture& p, const std::string& name) {
  const std::string path = "/tmp/marrowick-texture-" + std::to_string(getpid()) + "-" + name + ".png";
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, p.width, p.height, 8, p.colour_type, p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (p.colour_type == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette(256);
    // Each entry's colour differs from its index, so a loader that looked colours up would be
    // noticed: index 5 maps to (250, 7, 5), while the test expects the texel to hold red 5 and
    // blue 0.
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<png_byte>(255 - i), 7, static_cast<png_byte>(i)};
    png_set_PLTE(png, info, palette.data(), 256);
  }
  std::vector<png_bytep> rows;
  const int row_bytes = p.width * channels_of(p.colour_type);
  // The rows point into p.samples rather than copying it, so the picture must stay alive until
  // png_write_png is done. The cast is there because libpng takes non-const row pointers; a row of
  // the 5-wide RGB picture is 15 bytes.
  for (int y = 0; y < p.height; ++y) rows.push_back(const_cast<png_bytep>(p.samples.data()) + y * row_bytes);
  png_set_rows(png, info, rows.data());
  // Writes header, rows and end in one call, so the header, palette and rows must all be set
  // before it. It also runs the interlacing passes itself.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return path;
}

// Texels of the bound texture, RGBA, row 0 at t = 0.
std::vector<unsigned char> texels(int width, int height) {
  std::vector<unsigned char> out(static_cast<size_t>(width) * height * 4);
  // Rows come back without padding, so the texel at x, y starts at byte (y * width + x) * 4. The
  // setting stays in force after the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

}  // namespace

TEST(PngTexture, TexelsHoldThePictureUpright) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  struct Case {
    const char* name;
    Picture picture;
  };
  const Case cases[] = {
      {"odd-width RGB", make_picture(5, 3, PNG_COLOR_TYPE_RGB, false)},
      {"RGB of width 1", make_picture(1, 4, PNG_COLOR_TYPE_RGB, false)},
      {"RGBA", make_picture(3, 3, PNG_COLOR_TYPE_RGB_ALPHA, false)},
      {"grey", make_picture(7, 2, PNG_COLOR_TYPE_GRAY, false)},
      {"grey with alpha", make_picture(3, 5, PNG_COLOR_TYPE_GRAY_ALPHA, false)},
      {"palette indices", make_picture(6, 3, PNG_COLOR_TYPE_PALETTE, false)},
      {"interlaced RGB", make_picture(13, 11, PNG_COLOR_TYPE_RGB, true)},
  };
  for (const Case& c : cases) {
    const Picture& p = c.picture;
    const std::string path = write_png(p, "case");
    const GLuint texture = load_png_texture_or_stop(path.c_str());
    // The texels are already in the texture, so the file can go before any check has a chance to
    // end the test.
    std::remove(path.c_str());
    ASSERT_NE(texture, 0u) << c.name;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The loader has to leave its texture bound: the size queries below and texels() read whatever
    // is bound, not a texture passed to them.
    EXPECT_EQ(static_cast<GLuint>(bound), texture) << c.name;
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // The size must match before going on, since the loops use it to index the picture's samples.
    ASSERT_EQ(width, p.width) << c.name;
    ASSERT_EQ(height, p.height) << c.name;
    const std::vector<unsigned char> got = texels(width, height);
    const int channels = channels_of(p.colour_type);
    int wrong = 0;
    for (int ty = 0; ty < height; ++ty) {
      const int y = height - 1 - ty;  // texel row 0 (t = 0) is the picture's bottom row
      for (int x = 0; x < width; ++x) {
        const unsigned char* s = &p.samples[(static_cast<size_t>(y) * width + x) * channels];
        // Samples fill the channels from red onwards; missing colours are 0 and missing alpha is
        // 255. A grey 5 gives (5, 0, 0, 255), and the alpha of a grey picture lands in green, not
        // in the texture's alpha.
        unsigned char expected[4] = {s[0], 0, 0, 255};
        if (channels == 2) expected[1] = s[1];
        if (channels >= 3) {
          expected[1] = s[1];
          expected[2] = s[2];
        }
        if (channels == 4) expected[3] = s[3];
        const unsigned char* t = &got[(static_cast<size_t>(ty) * width + x) * 4];
        for (int k = 0; k < 4; ++k) {
          // wrong goes up only on a mismatch, and only the first five are printed, so a flipped
          // picture doesn't flood the output; the full count is checked after the loops.
          if (t[k] != expected[k] && wrong++ < 5) {
            ADD_FAILURE() << c.name << ": texel (" << x << ", " << ty << ") channel " << k << " is " << int(t[k])
                          << ", expected " << int(expected[k]);
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(PngTexture, InterlacedGivesTheSameTexture) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  for (int type : types) {
    // Neither 17 nor 9 is a multiple of 8, the side of the interlacing pattern's block, so the
    // passes also have to deal with partly filled blocks at the right and bottom edges.
    const std::string plain = write_png(make_picture(17, 9, type, false), "plain");
    const std::string interlaced = write_png(make_picture(17, 9, type, true), "interlaced");
    // The returned name isn't needed, as texels() reads the texture the loader leaves bound.
    load_png_texture_or_stop(plain.c_str());
    const std::vector<unsigned char> a = texels(17, 9);
    load_png_texture_or_stop(interlaced.c_str());
    const std::vector<unsigned char> b = texels(17, 9);
    std::remove(plain.c_str());
    std::remove(interlaced.c_str());
    EXPECT_TRUE(a == b) << "colour type " << type;
  }
}

TEST(PngTexture, FilteringWrapAndUnpackAlignment) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  // Sets a known alignment for the check at the end. A 3-wide RGB row is 9 bytes, which an upload
  // at alignment 4 would step over as 12, so this size needs a tighter one if its rows are tightly
  // packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const std::string path = write_png(make_picture(3, 3, PNG_COLOR_TYPE_RGB, false), "params");
  load_png_texture_or_stop(path.c_str());
  std::remove(path.c_str());
  struct Case {
    GLenum name;
    GLint value;
  };
  const Case cases[] = {{GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                        {GL_TEXTURE_WRAP_S, GL_REPEAT},
                        {GL_TEXTURE_WRAP_T, GL_REPEAT}};
  for (const Case& c : cases) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, c.name, &value);
    EXPECT_EQ(value, c.value) << "parameter " << c.name;
  }
  GLint internal = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  // The texture is stored as RGBA although the picture has only three channels.
  EXPECT_EQ(internal, GL_RGBA);
  // The one-byte alignment holds for the upload only.
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PngTexture, SuitePicturesUpload) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  // A 16-bit RGBA picture and a 1-bit grey one arrive as 8-bit samples of the right layout.
  struct Case {
    const char* path;
    int red_levels;  // distinct red values at most
  };
  const Case cases[] = {{"tests/fixtures/pngsuite/basn6a16.png", 256}, {"tests/fixtures/pngsuite/basn0g01.png", 2}};
  for (const Case& c : cases) {
    load_png_texture_or_stop(c.path);
    const std::vector<unsigned char> t = texels(32, 32);
    std::vector<bool> seen(256, false);
    int levels = 0;
    // Steps over whole texels, so only the red byte of each is counted.
    for (size_t i = 0; i < t.size(); i += 4) {
      if (!seen[t[i]]) ++levels;
      seen[t[i]] = true;
    }
    EXPECT_LE(levels, c.red_levels) << c.path;
    // A picture of a single flat value would pass the upper limit, so at least two levels are
    // required as well.
    EXPECT_GT(levels, 1) << c.path;
    if (c.red_levels == 2) {
      // The 1-bit samples must be stretched to 0 and 255; left as 0 and 1 they would still make
      // two levels.
      EXPECT_TRUE(seen[0] && seen[255]) << c.path;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
