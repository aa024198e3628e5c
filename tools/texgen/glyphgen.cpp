// glyphgen: writes the preview's built-in font (tools/preview/glyphs.cpp) from DejaVu Sans Mono Bold:
// printable ASCII in cells of glyph_width x glyph_height pixels, coverage in 16 levels.
//   glyphgen /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf > tools/preview/glyphs.cpp
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

int main(int argc, char** argv) {
  const int width = 8, height = 14, baseline = 11, pixel_size = 12;
  FT_Library library;
  FT_Face face;
  if (argc != 2 || FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
    std::fprintf(stderr, "usage: glyphgen FONT.ttf (a font FreeType can open)\n");
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, pixel_size);
  std::printf(
      "// The preview's built-in font, written by tools/texgen/glyphgen from DejaVu Sans Mono Bold at %d px:\n"
      "// one hex digit of coverage (0-f) per pixel, rows top first.\n"
      "#include \"glyphs.h\"\n\nconst char* const glyph_rows[glyph_count][glyph_height] = {\n",
      pixel_size);
  for (int code = 32; code < 127; ++code) {
    FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int left = face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
    std::printf("    {");
    for (int y = 0; y < height; ++y) {
      std::printf("\"");
      for (int x = 0; x < width; ++x) {
        const int bx = x - left, by = y - top;
        int value = 0;
        if (bx >= 0 && by >= 0 && bx < static_cast<int>(bitmap.width) && by < static_cast<int>(bitmap.rows))
          value = bitmap.buffer[by * bitmap.pitch + bx];
        std::printf("%x", (value * 15 + 127) / 255);
      }
      std::printf("\"%s", y + 1 < height ? ", " : "");
    }
    // A backslash at the end of a comment would carry the comment onto the next line.
    if (code == '\\')
      std::printf("},  // backslash\n");
    else
      std::printf("},  // '%c'\n", code);
  }
  std::printf("};\n");
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return 0;
}
