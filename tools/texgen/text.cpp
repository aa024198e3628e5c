// FreeType text for texgen.
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

// Turns lines of UTF-8 text into glyph positions and adds their coverage to a mask. A font handle
// owns a FreeType library and one face from opening to closing. Measuring and drawing share one
// layout walk, which decodes the text, applies kerning and tracking, and advances a fractional
// pen. The walk sets size and transform on the shared face, so each call sets its own size first
// and clears the transform at the end.
struct Font {
  FT_Library library;
  FT_Face face;
};

Font* open_font(const std::string& path) {
  Font* font = new Font{};
  if (FT_Init_FreeType(&font->library) != 0) {
    std::fprintf(stderr, "%s: FreeType cannot start\n", path.c_str());
    delete font;
    return nullptr;
  }
  if (FT_New_Face(font->library, path.c_str(), 0, &font->face) != 0) {
    std::fprintf(stderr, "%s: cannot open the font\n", path.c_str());
    FT_Done_FreeType(font->library);
    delete font;
    return nullptr;
  }
  return font;
}

void close_font(Font* font) {
  if (!font) return;
  // The face goes first, because closing the library also destroys the faces it still holds.
  FT_Done_Face(font->face);
  FT_Done_FreeType(font->library);
  delete font;
}

namespace {

std::vector<unsigned> decode_utf8(const std::string& text) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    unsigned code = c;
    int extra = 0;
    if (c >= 0xf0)
      code = c & 0x07, extra = 3;
    else if (c >= 0xe0)
      code = c & 0x0f, extra = 2;
    else if (c >= 0xc0)
      code = c & 0x1f, extra = 1;
    ++i;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233. The
    // size check ends a sequence cut short by the end of the text.
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) code = (code << 6) | (text[i] & 0x3f);
    out.push_back(code);
  }
  return out;
}

// Walks the glyphs of a line; `visit` receives each rendered glyph and its pen position.
template <typename Visit>
double lay_out(Font* font, double size, const std::string& text, double tracking, bool render, double start,
               Visit visit) {
  FT_Face face = font->face;
  // The size is in 1/64 points, and at 72 dpi a point is a pixel, so 12.5 pixels become 800.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72);
  double pen = start;
  FT_UInt previous = 0;
  const std::vector<unsigned> codes = decode_utf8(text);
  for (size_t i = 0; i < codes.size(); ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(face, codes[i]);
    // Glyph 0 means the face lacks the character, so kerning is skipped beside it and before the
    // first letter.
    if (previous && glyph) {
      FT_Vector kern;
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern) == 0) pen += kern.x / 64.0;
    }
    if (render) {
      // The fraction of the pen position goes into the outline, so letters sit exactly.
      FT_Vector delta{static_cast<FT_Pos>(std::lround((pen - std::floor(pen)) * 64)), 0};
      // A pen at 10.25 shifts the outline by 16/64 and passes 10 to `visit`.
      FT_Set_Transform(face, nullptr, &delta);
      if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) visit(face->glyph, std::floor(pen));
    } else {
      FT_Set_Transform(face, nullptr, nullptr);
      FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
    }
    // The linear advance is unhinted 16.16 fixed point, so rounding to whole pixels does not build
    // up along the line.
    pen += face->glyph->linearHoriAdvance / 65536.0;
    if (i + 1 < codes.size()) pen += tracking;
    previous = glyph;
  }
  FT_Set_Transform(face, nullptr, nullptr);
  return pen;
}

}  // namespace

double text_width(Font* font, double size, const std::string& text, double tracking) {
  return lay_out(font, size, text, tracking, false, 0.0, [](FT_GlyphSlot, double) {});
}

void draw_text(Mask& mask, Font* font, double size, const std::string& text, double x, double y, double tracking) {
  lay_out(font, size, text, tracking, true, x, [&](FT_GlyphSlot slot, double pen) {
    const FT_Bitmap& bitmap = slot->bitmap;
    const int left = static_cast<int>(pen) + slot->bitmap_left;
    // `bitmap_top` counts upwards from the baseline while mask rows grow downwards, hence the
    // subtraction.
    const int top = static_cast<int>(std::lround(y)) - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int px = left + static_cast<int>(col), py = top + static_cast<int>(row);
        if (px < 0 || py < 0 || px >= mask.width || py >= mask.height) continue;
        const float v = bitmap.buffer[row * bitmap.pitch + col] / 255.0f;
        float& m = mask.at(px, py);
        // Overlapping glyphs add up, capped at full coverage: 0.7 and 0.6 give 1.
        m = std::min(1.0f, m + v);
      }
  });
}
