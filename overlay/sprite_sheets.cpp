/*
 * Turns a species name into walking frames. lookupSpriteRows normalises the name, answers from the
 * cache when it can, and otherwise sends the file's bytes through decodeShared and decodePng to
 * cutSpriteSheet. Frames hold a shared pointer to the image plus a rectangle, so no pixels are
 * copied per frame. The map in decodeShared has no lock, which ties lookups to one thread.
 */
#include "overlay/sprite_sheets.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace overlay {
namespace {

// Far above any sheet; keeps a corrupt header from asking for gigabytes.
constexpr uint32_t kMaxSheetSide = 8192;

// Adding 127 rounds to the nearest: 100 at alpha 130 gives 13127 / 255 = 51, where truncation
// gives 50. inkOf relies on alpha sitting in the top byte.
uint32_t premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const auto mul = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return (uint32_t{a} << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

SpriteRows emptyRows() { return SpriteRows{}; }

// The union of the frames' boxes of pixels at least half opaque.
CellBox inkOf(const SpriteRows& rows) {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1, cellW = 0, cellH = 0;
  for (const std::vector<SpriteFrame>& row : rows) {
    for (const SpriteFrame& frame : row) {
      cellW = frame.w, cellH = frame.h;
      for (int y = 0; y < frame.h; ++y) {
        for (int x = 0; x < frame.w; ++x) {
          if ((frame.image->at(frame.x + x, frame.y + y) >> 24) < 128) continue;
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
      }
    }
  }
  // Still -1 means no pixel passed the test, and the other bounds are unset. They are inclusive,
  // hence the + 1 below: columns 3 to 10 are 8 wide.
  if (right < 0) return {0, 0, cellW, cellH};
  return {left, top, right - left + 1, bottom - top + 1};
}

// The decoded picture of a file carried in the program, shared by every key
// that uses it: a host may show many species without a sheet, and each would
// otherwise hold its own copy of the fallback picture for the whole run.
// Only the program's own files qualify; their bytes never move or change.
std::shared_ptr<const Image> decodeShared(const EmbeddedFileSet& files,
                                          std::span<const uint8_t> bytes) {
  // Keyed by the address of the file's first byte. Weak pointers let a picture go with its last
  // user; the next request then decodes it again.
  static std::unordered_map<const uint8_t*, std::weak_ptr<const Image>> decodedEmbedded;
  const bool embedded = &files == &embeddedSprites();
  if (embedded) {
    if (auto known = decodedEmbedded[bytes.data()].lock()) return known;
  }
  std::optional<Image> decoded = decodePng(bytes);
  if (!decoded) return nullptr;
  auto image = std::make_shared<const Image>(std::move(*decoded));
  if (embedded) decodedEmbedded[bytes.data()] = image;
  return image;
}

}  // namespace

std::optional<Image> decodePng(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  // Only the header has been read so far, so the limit holds before the buffer is allocated: at
  // most 8192 x 8192 x 4 bytes, 256 MiB. libpng still holds its read state, so leaving here must
  // free it.
  if (png.width == 0 || png.height == 0 || png.width > kMaxSheetSide ||
      png.height > kMaxSheetSide) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> straight(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, straight.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint8_t* p = &straight[i * 4];
    image.pixels[i] = premultiplied(p[0], p[1], p[2], p[3]);
  }
  return image;
}

std::string normalizedSpeciesKey(std::string_view specie) {
  const auto isSpace = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
  while (!specie.empty() && isSpace(specie.front())) specie.remove_prefix(1);
  while (!specie.empty() && isSpace(specie.back())) specie.remove_suffix(1);
  std::string key(specie);
  // Trimming came first, so outer spaces leave no underscores: " Fire Fox " becomes "fire_fox".
  for (char& ch : key) {
    ch = ch == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return key.empty() ? std::string(kFallbackSpecies) : key;
}

SpriteRows cutSpriteSheet(const std::shared_ptr<const Image>& sheet) {
  SpriteRows rows;
  if (!sheet) return rows;
  const int w = sheet->width, h = sheet->height;
  if (w < 4 || h < 4) return rows;
  int fw = w / 4, fh = fw;
  // The cell height comes from the eight rows, and the width is then stretched to share out the
  // sheet: 100 x 256 gives fh 32, three cells across and fw 33, with one pixel column unused.
  if (h % 8 == 0 && h != 3 * w) {
    fh = std::max(h / 8, 1);
    const int across = std::max(w / fh, 1);
    fw = w / across;
  }
  fw = std::max(fw, 1);
  fh = std::max(fh, 1);
  const int cols = std::max(w / fw, 1);
  for (int r = 0; r < 4; ++r) {
    int srcY = r * fh;
    // A row that would run past the bottom is moved up to end at the edge: a 64 x 36 sheet has
    // 16-pixel cells and rows starting at 0, 16, 20 and 20.
    if (srcY + fh > h) srcY = std::max(h - fh, 0);
    for (int c = 0; c < cols; ++c) {
      const int x0 = c * fw;
      if (x0 + fw > w) break;
      rows[r].push_back(SpriteFrame{sheet, x0, srcY, fw, fh});
    }
  }
  rows.ink = inkOf(rows);
  return rows;
}

const SpriteRows& lookupSpriteRows(SpriteCache& cache, const EmbeddedFileSet& files,
                                   std::string_view specie) {
  std::string key = normalizedSpeciesKey(specie);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;

  auto bytes = files.read(std::string(kSpriteFolder) + key + ".png");
  if (!bytes)
    bytes = files.read(std::string(kSpriteFolder) + std::string(kFallbackSpecies) + ".png");
  SpriteRows rows = emptyRows();
  if (bytes) rows = cutSpriteSheet(decodeShared(files, *bytes));
  // References into an unordered_map survive rehashing, so the result stays valid while its entry
  // is in the cache.
  return cache.emplace(std::move(key), std::move(rows)).first->second;
}

int facingRow(double fx, double fy) {
  // y grows downwards, so (1, -2) faces up.
  if (std::abs(fx) >= std::abs(fy)) return fx < 0 ? dirLeft : dirRight;
  return fy < 0 ? dirUp : dirDown;
}

}  // namespace overlay
