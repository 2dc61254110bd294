// Pixel probes on the cairo canvas: what lands in the buffer for the colours,
// images and text the display draws.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "overlay/cairo_canvas.h"
#include "overlay/font.h"

namespace overlay {
namespace {

// Wine's ntdll has an export of its own that Windows' lacks.
bool runsUnderWine() {
#if defined(_WIN32)
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

struct Argb {
  int a, r, g, b;
};

Argb unpack(uint32_t p) {
  return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF),
          static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

// Cairo rounds when it converts our premultiplied colour to its straight
// form and back, so channels may be off by one.
void expectPixel(uint32_t got, Argb want) {
  const Argb g = unpack(got);
  EXPECT_LE(std::abs(g.a - want.a), 1) << "alpha " << g.a;
  EXPECT_LE(std::abs(g.r - want.r), 1) << "red " << g.r;
  EXPECT_LE(std::abs(g.g - want.g), 1) << "green " << g.g;
  EXPECT_LE(std::abs(g.b - want.b), 1) << "blue " << g.b;
}

std::shared_ptr<const Image> imageOf(int w, int h, std::vector<uint32_t> pixels) {
  auto image = std::make_shared<Image>();
  image->width = w;
  image->height = h;
  image->pixels = std::move(pixels);
  return image;
}

TEST(CairoCanvas, ColoursArePremultipliedAsGiven) {
  CairoCanvas canvas(40, 20);
  ASSERT_TRUE(canvas.ok());
  canvas.fillRect(0, 0, 10, 10, {100, 50, 25, 128});
  expectPixel(canvas.pixelAt(5, 5), {128, 100, 50, 25});
  expectPixel(canvas.pixelAt(15, 5), {0, 0, 0, 0});
}

// A fading effect writes its colour with a falling alpha: it must grow
// fainter, never add light to what lies beneath.
TEST(CairoCanvas, ChannelsAboveAlphaFadeAsAStraightColour) {
  CairoCanvas canvas(40, 20);
  canvas.fillRect(0, 0, 40, 20, {0, 0, 255, 255});
  canvas.fillRect(0, 0, 10, 10, {200, 0, 0, 100});
  // 200 at alpha 100/255 is 78 premultiplied; the blue keeps 155/255.
  expectPixel(canvas.pixelAt(5, 5), {255, 78, 0, 155});
  // Alpha 0 draws nothing, whatever the channels.
  canvas.fillRect(10, 10, 10, 10, {0, 40, 0, 0});
  expectPixel(canvas.pixelAt(15, 15), {255, 0, 0, 255});
  // At 5 % alpha, 5 % of the colour: circles (through their cached
  // coverage) and text alike.
  canvas.fillCircle(30, 10, 8, {255, 255, 255, 13});
  expectPixel(canvas.pixelAt(30, 10), {255, 13, 13, 255});
  CairoCanvas dark(40, 20);
  dark.fillRect(0, 0, 40, 20, {0, 0, 0, 255});
  auto face = FontFace::LoadEmbedded();
  ASSERT_TRUE(face);
  dark.drawText(*face, "\u2588\u2588", 2, 0, ColorScale{1, 1, 1, 13 / 255.0f});
  int brightest = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) brightest = std::max(brightest, unpack(dark.pixelAt(x, y)).r);
  }
  EXPECT_GT(brightest, 5);
  EXPECT_LE(brightest, 14);
}

TEST(CairoCanvas, CirclesCoverTheirAreaOrRingInTheColourGiven) {
  CairoCanvas canvas(120, 60);
  canvas.fillRect(0, 0, 120, 60, {0, 0, 255, 255});
  canvas.fillCircle(30, 30, 10, {100, 50, 25, 128});
  expectPixel(canvas.pixelAt(30, 30), {255, 100, 50, 25 + 127});
  expectPixel(canvas.pixelAt(30, 45), {255, 0, 0, 255});  // outside
  // A ring: its line is painted, its middle and outside are not.
  canvas.strokeCircle(80, 30, 20, 4, {200, 0, 0, 100});  // straight: 78 premultiplied
  expectPixel(canvas.pixelAt(100, 30), {255, 78, 0, 155});
  expectPixel(canvas.pixelAt(80, 30), {255, 0, 0, 255});
  expectPixel(canvas.pixelAt(80, 55), {255, 0, 0, 255});
  // Edges are anti-aliased: a pixel on the rim is partly covered.
  int partial = 0;
  for (int y = 18; y < 43; ++y) {
    for (int x = 18; x < 43; ++x) {
      const int red = unpack(canvas.pixelAt(x, y)).r;
      partial += red > 5 && red < 95;
    }
  }
  EXPECT_GT(partial, 20);
  // Circles reaching over the canvas edge are cut, not wrapped.
  canvas.fillCircle(119, 0, 30, {0, 255, 0, 255});
  expectPixel(canvas.pixelAt(0, 1), {255, 0, 0, 255});
}

// Sizes a quarter pixel apart share one cached coverage; whichever came
// first, the circle lands where a fresh canvas puts it.
TEST(CairoCanvas, CirclesSharingACachedShapeLandInTheSamePlace) {
  struct sizes {
    float first, second, lineWidth;
  };
  for (const sizes& c :
       {sizes{15.88f, 16.1f, 0}, sizes{16.1f, 15.88f, 0}, sizes{20.9f, 21.05f, 2}}) {
    CairoCanvas reused(100, 100), fresh(100, 100);
    const auto draw = [&](CairoCanvas& canvas, float r) {
      if (c.lineWidth > 0) {
        canvas.strokeCircle(50, 50, r, c.lineWidth, {255, 255, 255, 255});
      } else {
        canvas.fillCircle(50, 50, r, {255, 255, 255, 255});
      }
    };
    draw(reused, c.first);
    reused.clear();
    draw(reused, c.second);
    draw(fresh, c.second);
    int differing = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) differing += reused.pixelAt(x, y) != fresh.pixelAt(x, y);
    }
    EXPECT_EQ(differing, 0) << "radius " << c.second << " after " << c.first;
  }
}

TEST(CairoCanvas, ClearMakesEveryPixelTransparent) {
  CairoCanvas canvas(8, 8);
  canvas.fillRect(0, 0, 8, 8, {10, 20, 30, 255});
  canvas.clear();
  EXPECT_EQ(canvas.pixelAt(3, 3), 0u);
}

// A clear wipes only what was drawn since the last one; no shape may leave
// a pixel behind, wherever it falls against the canvas's bookkeeping grid.
TEST(CairoCanvas, ClearAfterEveryKindOfShapeLeavesNothingBehind) {
  constexpr int w = 150, h = 110;
  std::vector<uint32_t> buffer(static_cast<size_t>(w) * h, 0xABABABABu);
  CairoCanvas canvas(reinterpret_cast<uint8_t*>(buffer.data()), w, h, w * 4);
  auto face = FontFace::LoadEmbedded();
  ASSERT_TRUE(face);
  const auto sprite = imageOf(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80404040});
  const Color col{250, 204, 21, 200};
  struct shape {
    const char* name;
    std::function<void(float)> draw;  // at an offset that moves it across the grid
  };
  // clang-format off
  const shape shapes[] = {
      {"filled circle", [&](float o) { canvas.fillCircle(10 + o, 40 + o, 9.3f, col); }},
      {"large circle", [&](float o) { canvas.fillCircle(70 + o, 50, 170, col); }},
      {"ring", [&](float o) { canvas.strokeCircle(40 + o, 30, 12, 3.5f, col); }},
      {"wide ring", [&](float o) { canvas.strokeCircle(60 + o, 52 + o / 3, 47, 2.5f, col); }},
      {"rectangle", [&](float o) { canvas.fillRect(20.5f + o, 5.5f + o, 11, 3, col); }},
      {"outline", [&](float o) { canvas.strokeRect(3 + o, 3, 100, 70 - o, 4, col); }},
      {"thin line", [&](float o) { canvas.strokeLine(5 + o, 60, 60 + o, 90, 2, col); }},
      {"thick line", [&](float o) { canvas.strokeLine(90, 5 + o, 31 + o, 31, 8, col); }},
      {"level line", [&](float o) { canvas.strokeLine(o, 64.5f, o + 30, 64.5f, 3, col); }},
      {"image", [&](float o) { canvas.drawImage({sprite, 0, 0, 2, 2}, 3.6f, 30 + o, 60, {}); }},
      {"text", [&](float o) { canvas.drawText(*face, "Wjâ¥", 25 + o, 25 + o, {}); }},
      // clang-format on
  };
  const auto leftovers = [&] {
    canvas.flush();
    return std::count_if(buffer.begin(), buffer.end(), [](uint32_t p) { return p != 0; });
  };
  canvas.clear();
  EXPECT_EQ(leftovers(), 0) << "the first clear wipes the whole buffer";
  for (const shape& s : shapes) {
    for (float o = 0; o < 34; o += 2.75f) {
      s.draw(o);
      canvas.clear();
      ASSERT_EQ(leftovers(), 0) << s.name << " at offset " << o;
    }
  }
}

TEST(CairoCanvas, ImagesScaleWithNearestNeighbourAndWholePixelPlacement) {
  const uint32_t c00 = 0xFFFF0000, c10 = 0xFF00FF00, c01 = 0xFF0000FF, c11 = 0x80404040;
  auto image = imageOf(2, 2, {c00, c10, c01, c11});
  CairoCanvas canvas(30, 30);
  // 10.4 snaps to 10: texel (0,0) covers pixels 10..12, texel (1,1) 13..15.
  canvas.drawImage(SpriteFrame{image, 0, 0, 2, 2}, 3, 10.4f, 10.4f, ColorScale{});
  EXPECT_EQ(canvas.pixelAt(10, 10), c00);
  EXPECT_EQ(canvas.pixelAt(12, 12), c00);
  EXPECT_EQ(canvas.pixelAt(13, 12), c10);
  EXPECT_EQ(canvas.pixelAt(12, 13), c01);
  EXPECT_EQ(canvas.pixelAt(13, 13), c11);
  EXPECT_EQ(canvas.pixelAt(9, 10), 0u);
  EXPECT_EQ(canvas.pixelAt(16, 16), 0u);
}

TEST(CairoCanvas, FramesAreViewsIntoTheirSheet) {
  auto sheet = imageOf(3, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
  CairoCanvas canvas(4, 4);
  canvas.drawImage(SpriteFrame{sheet, 1, 0, 1, 1}, 2, 0, 0, ColorScale{});
  EXPECT_EQ(canvas.pixelAt(1, 1), 0xFF00FF00u);
  EXPECT_EQ(canvas.pixelAt(2, 0), 0u);
}

TEST(CairoCanvas, TintMultipliesEachChannelAndCapsAtFull) {
  auto image = imageOf(2, 1, {0xFF646464, 0xFF80A0C0});
  CairoCanvas canvas(4, 2);
  canvas.drawImage(SpriteFrame{image, 0, 0, 2, 1}, 1, 0, 0, ColorScale{2.5f, 2.5f, 2.5f, 1});
  EXPECT_EQ(canvas.pixelAt(0, 0), 0xFFFAFAFAu);  // 100 · 2.5 = 250
  EXPECT_EQ(canvas.pixelAt(1, 0), 0xFFFFFFFFu);  // capped
  // The slow tint cools the picture; the sheet itself is untouched.
  canvas.clear();
  canvas.drawImage(SpriteFrame{image, 0, 0, 1, 1}, 1, 0, 0, ColorScale{0.6f, 0.9f, 1.4f, 1});
  expectPixel(canvas.pixelAt(0, 0), {255, 60, 90, 140});
  EXPECT_EQ(image->pixels[0], 0xFF646464u);
}

TEST(CairoCanvas, ImageViewsOutsideTheirSheetDrawNothing) {
  auto image = imageOf(2, 2, {1, 2, 3, 4});
  CairoCanvas canvas(8, 8);
  canvas.drawImage(SpriteFrame{image, 1, 1, 2, 2}, 1, 0, 0, ColorScale{});
  canvas.drawImage(SpriteFrame{nullptr, 0, 0, 2, 2}, 1, 0, 0, ColorScale{});
  EXPECT_EQ(canvas.pixelAt(0, 0), 0u);
}

TEST(CairoCanvas, PaintsIntoAnExternalBufferWithItsStride) {
  const int w = 10, h = 4, strideWords = 16;
  std::vector<uint32_t> buffer(strideWords * h, 0xDEADBEEF);
  {
    CairoCanvas canvas(reinterpret_cast<uint8_t*>(buffer.data()), w, h, strideWords * 4);
    ASSERT_TRUE(canvas.ok());
    canvas.clear();
    canvas.fillRect(0, 0, 10, 4, {0, 255, 0, 255});
    canvas.flush();
  }
  EXPECT_EQ(buffer[2 * strideWords + 9], 0xFF00FF00u);
  EXPECT_EQ(buffer[2 * strideWords + 10], 0xDEADBEEFu);  // padding untouched

  CairoCanvas bad(reinterpret_cast<uint8_t*>(buffer.data()), w, h, 6);
  EXPECT_FALSE(bad.ok());
  bad.fillRect(0, 0, 4, 4, {255, 0, 0, 255});  // ignored, no crash
}

TEST(CairoCanvas, TextIsMeasuredInWholePixelsAndDrawnInTheTint) {
  auto face = FontFace::LoadEmbedded();
  ASSERT_TRUE(face);
  CairoCanvas canvas(200, 40);
  const float one = canvas.measureText(*face, "W");
  EXPECT_GT(one, 8);
  EXPECT_EQ(one, static_cast<int>(one));
  EXPECT_EQ(canvas.measureText(*face, "WWW"), 3 * one);
  EXPECT_EQ(canvas.measureText(*face, ""), 0);
  // The carried face has the heart and bullet itself.
  EXPECT_TRUE(face->hasGlyph(U'\u2665'));
  EXPECT_TRUE(face->hasGlyph(U'\u2022'));

  canvas.drawText(*face, "IIII", 10, 10, ColorScale{1, 0, 0, 1});
  uint32_t brightest = 0;
  int lit = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) {
      const uint32_t p = canvas.pixelAt(x, y);
      if (p == 0) continue;
      ++lit;
      brightest = std::max(brightest, p);
      EXPECT_GE(x, 10);
      EXPECT_GE(y, 10);
      EXPECT_LT(y, 10 + face->lineHeight());
      EXPECT_EQ((p >> 8) & 0xFF, 0u) << "red tint leaves no green";
    }
  }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(brightest, 0xFFFF0000u);
}

// A child's name in another script must not come out empty: letters the
// carried face lacks come from the system's fonts, and a letter no font has
// is a visible box that takes room.
TEST(CairoCanvas, LettersTheFaceLacksComeFromSystemFontsOrShowAsABox) {
  auto face = FontFace::LoadEmbedded();
  ASSERT_TRUE(face);
  // A Wine prefix has none of Windows' own fonts for other scripts and
  // emoji; there only the box can be checked.
  FontFile chinese;
  const bool wineWithoutSystemFonts = runsUnderWine() && !findSystemFontFor(U'\u4E2D', chinese);
  const auto litColumns = [&](std::string_view text) {
    CairoCanvas canvas(120, 30);
    canvas.drawText(*face, text, 4, 4, {});
    int lit = 0;
    for (int x = 0; x < 120; ++x) {
      bool any = false;
      for (int y = 0; y < 30; ++y) any = any || canvas.pixelAt(x, y) != 0;
      lit += any;
    }
    return lit;
  };
  struct row {
    const char* text;
    bool fromFallback;
  } rows[] = {
      {"\xE4\xB8\xAD", true},       // 中, Chinese
      {"\xE3\x81\x82", true},       // あ, Japanese
      {"\xF0\x9F\x8D\x95", true},   // 🍕, an emoji
      {"\xF4\x8F\xBF\xBD", false},  // a private-use code point no font has
  };
  for (const row& r : rows) {
    if (r.fromFallback && wineWithoutSystemFonts) continue;
    const std::vector<PlacedGlyph> glyphs = face->layout(r.text);
    ASSERT_EQ(glyphs.size(), 1u) << r.text;
    EXPECT_EQ(glyphs[0].face != 0, r.fromFallback) << r.text;
    EXPECT_EQ(glyphs[0].index != 0, r.fromFallback) << r.text;  // else the box
    EXPECT_GT(face->advance(r.text), 5) << r.text;
    EXPECT_GT(litColumns(r.text), 5) << r.text;
  }
  if (wineWithoutSystemFonts) {
    GTEST_SKIP()
        << "Wine limit: the prefix's Fonts folder has no Windows fonts for Chinese, Japanese "
           "or emoji, so only the box for a letter no font has was checked";
  }
  // The carried face stays first for what it has, beside a fallback letter.
  // clang-format off
  const std::vector<PlacedGlyph> mixed = face->layout("A\xE4\xB8\xAD" "B");
  // clang-format on
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].face, 0u);
  EXPECT_NE(mixed[1].face, 0u);
  EXPECT_EQ(mixed[2].face, 0u);
  EXPECT_FLOAT_EQ(mixed[2].x, face->advance("A") + face->advance("\xE4\xB8\xAD"));
}

// The first of the files that exists: a font that Debian's package or
// Windows itself installs in a known place.
std::string installedFont(std::initializer_list<const char*> linuxPaths, const char* windowsName) {
#if defined(_WIN32)
  (void)linuxPaths;
  const char* windows = std::getenv("WINDIR");
  const std::string path = windows ? std::string(windows) + "\\Fonts\\" + windowsName : "";
  return !path.empty() && std::filesystem::exists(path) ? path : "";
#else
  (void)windowsName;
  for (const char* path : linuxPaths) {
    if (std::filesystem::exists(path)) return path;
  }
  return "";
#endif
}

// Chinese letters beside the bold Latin ones come from a bold face too.
TEST(CairoCanvas, ChineseLettersComeFromABoldFaceWhenTheSystemHasOne) {
  if (installedFont({"/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"}, "msyhbd.ttc")
          .empty()) {
    GTEST_SKIP() << "no bold Chinese font installed (fonts-noto-cjk, or Microsoft YaHei Bold)";
  }
  auto face = FontFace::LoadEmbedded();
  ASSERT_TRUE(face);
  const std::vector<PlacedGlyph> glyphs = face->layout("\xE5\xB0\x8F\xE6\x98\x8E");  // 小明
  ASSERT_EQ(glyphs.size(), 2u);
  ASSERT_NE(glyphs[0].face, 0u);
  EXPECT_EQ(glyphs[1].face, glyphs[0].face);
  EXPECT_FALSE(glyphs[0].color);
  const FontFile& file = face->fallbackFiles()[glyphs[0].face - 1];
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face chosen = nullptr;
  ASSERT_EQ(FT_New_Face(library, file.path.c_str(), file.index, &chosen), 0) << file.path;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(chosen, FT_SFNT_OS2));
  EXPECT_TRUE((chosen->style_flags & FT_STYLE_FLAG_BOLD) != 0 || (os2 && os2->usWeightClass >= 700))
      << file.path << " is " << chosen->style_name;
  FT_Done_Face(chosen);
  FT_Done_FreeType(library);
}

// An emoji comes in its own colours whatever the text's tint, fades with
// the text, and floats over an outline of its shape in the outline colour.
TEST(CairoCanvas, EmojiAreDrawnInTheirOwnColoursOverAnOutlineOfTheirShape) {
  if (installedFont({"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}, "seguiemj.ttf")
          .empty()) {
    GTEST_SKIP() << "no colour emoji font installed (fonts-noto-color-emoji, or Segoe UI Emoji)";
  }
  auto face = FontFace::LoadEmbedded(28);
  ASSERT_TRUE(face);
  const char* pizza = "\xF0\x9F\x8D\x95";
  // A variation selector asking for the emoji's picture takes no room.
  const std::vector<PlacedGlyph> glyphs = face->layout("\xF0\x9F\x8D\x95\xEF\xB8\x8F");
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_TRUE(glyphs[0].color);
  EXPECT_EQ(face->advance(pizza), face->advance("\xF0\x9F\x8D\x95\xEF\xB8\x8F"));
  // About one em wide at the face's size, not a bitmap font's fixed size.
  EXPECT_GT(face->advance(pizza), 20);
  EXPECT_LT(face->advance(pizza), 45);

  struct seen {
    int colourful = 0, dark = 0, lit = 0, mostAlpha = 0, top = 99, bottom = -1;
  };
  const auto look = [&](ColorScale tint, float outline) {
    CairoCanvas canvas(80, 60);
    canvas.drawOutlinedText(*face, pizza, 10, 10, tint, outline, {0, 0, 0, 255});
    seen s;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 80; ++x) {
        const Argb p = unpack(canvas.pixelAt(x, y));
        if (p.a == 0) continue;
        ++s.lit;
        s.mostAlpha = std::max(s.mostAlpha, p.a);
        s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
        if (p.r != p.g && p.g != p.b && p.r != p.b) ++s.colourful;
        if (p.a >= 128 && std::max({p.r, p.g, p.b}) <= 40) ++s.dark;
      }
    }
    return s;
  };
  const seen plain = look({1, 1, 1, 1}, 0);
  EXPECT_GT(plain.colourful, 100) << "an emoji in colour, not a grey shape";
  EXPECT_EQ(plain.mostAlpha, 255);
  // On the line with the text: from the line box's top to below the baseline.
  EXPECT_GE(plain.top, 10);
  EXPECT_LT(plain.bottom, 10 + face->lineHeight() + 4);
  const seen red = look({1, 0, 0, 1}, 0);
  EXPECT_EQ(red.colourful, plain.colourful) << "a tint does not colour the picture";
  const seen faded = look({1, 1, 1, 0.5f}, 0);
  EXPECT_EQ(faded.lit, plain.lit);
  EXPECT_LE(faded.mostAlpha, 130);
  EXPECT_GE(faded.mostAlpha, 126);
  const seen outlined = look({1, 1, 1, 1}, 2);
  EXPECT_GT(outlined.lit, plain.lit + 40) << "an outline round the shape";
  EXPECT_GT(outlined.dark, 40) << "in the outline colour";
  EXPECT_GT(outlined.colourful, plain.colourful / 2) << "under the emoji itself";
}

TEST(CairoCanvas, WritesPngFiles) {
  CairoCanvas canvas(16, 16);
  canvas.fillCircle(8, 8, 6, {250, 204, 21, 255});
  const std::string path = testing::TempDir() + "/canvas_probe.png";
  EXPECT_TRUE(canvas.writePng(path));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace overlay
