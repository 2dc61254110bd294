/*
 * Turns the top-left cell of a sprite sheet into square icon pictures and packs such pictures into
 * the bytes of an .ico file. IconPicture measures the cell's visible pixels, enlarges them by a
 * whole factor onto a canvas of at least 256 px, and averages that canvas down when a smaller size
 * is asked for. EncodeIco encodes each picture first, because the directory it writes ahead of the
 * data needs every encoded length.
 */
#include "icon.h"

#include <algorithm>

#include "png_writer.h"

namespace creature_art {
namespace {

struct Bounds {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

Bounds opaqueBounds(const Image& sheet, int cellSize) {
  // Starts inside out, so the first visible pixel sets all four sides through min and max.
  Bounds box{cellSize, cellSize, 0, 0};
  for (int y = 0; y < cellSize && y < sheet.height; ++y) {
    for (int x = 0; x < cellSize && x < sheet.width; ++x) {
      if (sheet.at(x, y).a == 0) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  // A fully transparent cell leaves the box inside out; the whole cell stands in for it, so
  // enlarged() does not divide by a zero width or height.
  if (box.right <= box.left) return {0, 0, cellSize, cellSize};
  return box;
}

// The frame enlarged by a whole factor, centred on a size x size picture.
Image enlarged(const Image& sheet, const Bounds& box, int size) {
  const int usable = size - std::max(1, size / 16) * 2;
  // For size 256 the margin is 16 on each side and 224 is usable; a 20 x 30 box gets factor 224 /
  // 30 = 7, is drawn 140 x 210 and starts at (58, 23).
  const int factor = std::max(1, usable / std::max(box.width(), box.height()));
  Image out(size, size);
  const int offsetX = (size - box.width() * factor) / 2;
  const int offsetY = (size - box.height() * factor) / 2;
  for (int y = 0; y < box.height() * factor; ++y) {
    for (int x = 0; x < box.width() * factor; ++x) {
      // The factor never drops below 1, so a box larger than the canvas has negative offsets and
      // is cropped here.
      if (out.contains(offsetX + x, offsetY + y))
        out.at(offsetX + x, offsetY + y) = sheet.at(box.left + x / factor, box.top + y / factor);
    }
  }
  return out;
}

// Area average of `source` down to size x size, weighting colour by alpha.
Image averagedDown(const Image& source, int size) {
  constexpr int samples = 8;  // per axis and output pixel
  Image out(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Samples are spread evenly over the source: from 256 down to 48, output pixel 1 starts
          // at 8 * 256 / 384 = 5.
          const int px = ((x * samples + sx) * source.width) / (size * samples);
          const int py = ((y * samples + sy) * source.height) / (size * samples);
          const Pixel& p = source.at(px, py);
          r += p.r * p.a;
          g += p.g * p.a;
          b += p.b * p.a;
          a += p.a;
        }
      }
      Pixel& q = out.at(x, y);
      // Adding 0.5 rounds to nearest: 32 of 64 samples at alpha 255 average 127.5 and become 128.
      q.a = static_cast<std::uint8_t>(a / (samples * samples) + 0.5);
      if (a > 0) {
        // Dividing by the summed alpha keeps transparent samples from darkening the edges.
        q.r = static_cast<std::uint8_t>(r / a + 0.5);
        q.g = static_cast<std::uint8_t>(g / a + 0.5);
        q.b = static_cast<std::uint8_t>(b / a + 0.5);
      }
    }
  }
  return out;
}

void putLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int index = 0; index < bytes; ++index) out.push_back((value >> (8 * index)) & 0xff);
}

// A 32-bit BGRA bitmap as an icon stores it: header of twice the height,
// rows bottom up, then the 1-bit mask (all zero: alpha decides).
std::vector<std::uint8_t> iconBitmap(const Image& picture) {
  std::vector<std::uint8_t> out;
  // Mask rows are padded to 32 bits: a width of 48 takes 8 bytes, not 6.
  const int maskRowBytes = ((picture.width + 31) / 32) * 4;
  putLE(out, 40, 4);
  putLE(out, picture.width, 4);
  putLE(out, picture.height * 2, 4);
  putLE(out, 1, 2);   // planes
  putLE(out, 32, 2);  // bits per pixel
  putLE(out, 0, 4);   // no compression
  putLE(out, picture.width * picture.height * 4 + maskRowBytes * picture.height, 4);
  for (int field = 0; field < 4; ++field) putLE(out, 0, 4);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const Pixel& p = picture.at(x, y);
      out.insert(out.end(), {p.b, p.g, p.r, p.a});
    }
  }
  out.insert(out.end(), static_cast<std::size_t>(maskRowBytes) * picture.height, 0);
  return out;
}

}  // namespace

Image IconPicture(const Image& sheet, int cellSize, int size) {
  const Bounds box = opaqueBounds(sheet, cellSize);
  const int largest = std::max(size, 256);
  Image big = enlarged(sheet, box, largest);
  if (size == largest) return big;
  return averagedDown(big, size);
}

std::vector<std::uint8_t> EncodeIco(const std::vector<Image>& pictures) {
  std::vector<std::vector<std::uint8_t>> entries;
  for (const Image& picture : pictures) {
    entries.push_back(picture.width >= 256 ? EncodePng(picture) : iconBitmap(picture));
  }
  std::vector<std::uint8_t> out;
  putLE(out, 0, 2);
  putLE(out, 1, 2);  // an icon, not a cursor
  putLE(out, static_cast<std::uint32_t>(pictures.size()), 2);
  // The data begins after the 6-byte header and 16 bytes per picture, at 102 for six pictures.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pictures.size());
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    // 0 stands for 256 in the one-byte width and height.
    out.push_back(static_cast<std::uint8_t>(pictures[index].width & 0xff));
    out.push_back(static_cast<std::uint8_t>(pictures[index].height & 0xff));
    out.push_back(0);  // no palette
    out.push_back(0);
    putLE(out, 1, 2);
    putLE(out, 32, 2);
    putLE(out, static_cast<std::uint32_t>(entries[index].size()), 4);
    putLE(out, offset, 4);
    offset += static_cast<std::uint32_t>(entries[index].size());
  }
  // Same order as the directory, since its offsets were summed that way.
  for (const auto& entry : entries) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

}  // namespace creature_art
