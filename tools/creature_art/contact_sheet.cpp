/*
 * Draws one picture with a tile per species. RenderContactSheet sizes the picture from the entry
 * count and paints it in the paper colour, then has drawFrame copy one cell per facing row and
 * drawText print the label beneath. Both helpers paint through fill, which clips at the picture's
 * edges, so neither checks the destination itself. The sheets are only read, and the pointers to
 * them must stay valid during the call.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "render.h"

namespace creature_art {
namespace {

constexpr int tilesPerLine = 5;
constexpr int zoom = 2;
constexpr int slot = 48;  // every cell is centred in a slot as wide as the largest cell
constexpr int labelHeight = 9;
constexpr int gap = 6;
// The gap is counted once per tile, so the left margin is added separately; with four facing rows
// a tile is 4 * 48 * 2 + 6 = 390 pixels wide.
constexpr int tileWidth = facingRows * slot * zoom + gap;
constexpr int tileHeight = slot * zoom + labelHeight * zoom + gap;
constexpr Pixel checkLight{226, 232, 240, 255};
constexpr Pixel checkDark{208, 216, 228, 255};
constexpr Pixel labelInk{30, 24, 48, 255};
constexpr Pixel paper{241, 245, 249, 255};

// Glyphs of 3 by 5 pixels, one string of 15 bits ('#' set) per character.
constexpr std::string_view glyphChars = "abcdefghijklmnopqrstuvwxyz0123456789_";
// Entries stand in the order of glyphChars, because drawText uses the index found there to pick
// the glyph here.
constexpr std::array<std::string_view, 37> glyphBits{{
    ".#.#.#####.##.#", "##.#.###.#.###.", ".###..#..#...##", "##.#.##.##.###.", "####..##.#..###",
    "####..##.#..#..", ".###..#.##.#.##", "#.##.#####.##.#", "###.#..#..#.###", "..#..#..##.#.#.",
    "#.##.###.#.##.#", "#..#..#..#..###", "#.########.##.#", "##.#.##.##.##.#", ".#.#.##.##.#.#.",
    "##.#.###.#..#..", ".#.#.##.###..##", "##.#.###.#.##.#", ".###...#...###.", "###.#..#..#..#.",
    "#.##.##.##.####", "#.##.##.##.#.#.", "#.##.########.#", "#.##.#.#.#.##.#", "#.##.#.#..#..#.",
    "###..#.#.#..###", "####.##.##.####", ".#.##..#..#.###", "##...#.#.#..###", "##...#.#...###.",
    "#.##.####..#..#", "####..##...###.", ".###..####.####", "###..#.#..#..#.", "####.#####.####",
    "####.####..###.", "............###",
}};

void fill(Image& image, int left, int top, int width, int height, Pixel color) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      if (image.contains(x, y)) image.at(x, y) = color;
    }
  }
}

// Assumes an opaque pixel below, hence the fixed alpha of 255. For example, 200 at alpha 128 over
// 100 gives (25600 + 12700) / 255 = 150.
Pixel over(Pixel below, Pixel above) {
  if (above.a == 255) return above;
  auto blend = [&](std::uint8_t b, std::uint8_t a) {
    return static_cast<std::uint8_t>((a * above.a + b * (255 - above.a)) / 255);
  };
  return {blend(below.r, above.r), blend(below.g, above.g), blend(below.b, above.b), 255};
}

void drawText(Image& image, std::string_view text, int left, int top) {
  int x = left;
  for (char c : text) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    auto index = glyphChars.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (index != std::string_view::npos) {
      std::string_view bits = glyphBits[index];
      for (int bit = 0; bit < 15; ++bit) {
        if (bits[static_cast<std::size_t>(bit)] == '#')
          fill(image, x + (bit % 3) * zoom, top + (bit / 3) * zoom, zoom, zoom, labelInk);
      }
    }
    // Advances even when no glyph was found, so a space leaves a blank of the same width.
    x += 4 * zoom;
  }
}

void drawFrame(Image& image, const Image& sheet, int row, int left, int top) {
  int cell = sheet.width / sheetColumns;
  // A 32-pixel cell gets an inset of (48 - 32) / 2 = 8.
  int inset = (slot - cell) / 2;
  for (int y = 0; y < slot; ++y) {
    for (int x = 0; x < slot; ++x) {
      Pixel base = ((x / 4 + y / 4) % 2 == 0) ? checkLight : checkDark;
      int sx = x - inset;
      int sy = y - inset;
      // sx is used as the sheet column without an offset, which picks the first frame of the row.
      if (sx >= 0 && sy >= 0 && sx < cell && sy < cell)
        base = over(base, sheet.at(sx, row * cell + sy));
      fill(image, left + x * zoom, top + y * zoom, zoom, zoom, base);
    }
  }
}

}  // namespace

Image RenderContactSheet(const std::vector<ContactEntry>& entries) {
  // Rounds up: 7 entries give (7 + 4) / 5 = 2 lines. No entries give 0 lines and a bare strip of
  // paper 6 pixels high.
  int lines = (static_cast<int>(entries.size()) + tilesPerLine - 1) / tilesPerLine;
  Image image(tilesPerLine * tileWidth + gap, lines * tileHeight + gap);
  fill(image, 0, 0, image.width, image.height, paper);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    int left = gap + static_cast<int>(index % tilesPerLine) * tileWidth;
    int top = gap + static_cast<int>(index / tilesPerLine) * tileHeight;
    for (int row = 0; row < facingRows; ++row) {
      drawFrame(image, *entries[index].sheet, row, left + row * slot * zoom, top);
    }
    drawText(image, entries[index].label, left, top + slot * zoom + 2 * zoom);
  }
  return image;
}

}  // namespace creature_art
