// The pixels of a frame that a window without a compositor shows: those
// at least half opaque, one bit a pixel.
//
// Such a window cannot blend, so it is cut to these pixels and shows each
// of them as it is stored. A premultiplied pixel at half alpha would show
// at half brightness (white smoke as grey), so every pixel taken into the
// mask is turned into its own colour at full strength, keeping its alpha;
// restoreBlending turns them back for a window that blends again.
//
// The mask is kept up to date from the squares a frame drew in and the
// ones the frame before drew in (now wiped), so a frame costs its drawn
// area, not the whole buffer.
//
// A busy frame's exact outline is about a thousand rectangles, and the
// server's cost of a new shape grows with the square of their count. Such
// a shape is then sent coarser: rows taken together in bands, a column of
// a band in the shape where any of its rows has ink. The pixels of a band
// that this adds are filled with the nearest ink above or below them, so
// an edge grows by less than a band in the ink's own colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "overlay/platform/window.h"

namespace overlay {

class InkMask {
 public:
  InkMask(int width, int height);

  // Takes the pixels of the marked squares into the mask, turning each
  // pixel taken to full strength. True when the mask changed.
  bool take(const FrameBuffer& frame, const DrawnSquares& squares);
  // The same for every pixel of the frame.
  bool takeAll(const FrameBuffer& frame);
  // Clears the marked squares from the mask without reading them, for
  // squares known to be blank. True when the mask changed.
  bool forget(const DrawnSquares& squares);
  // Forgets every pixel, leaving the frame as it is.
  void clear();
  // Premultiplies the pixels of the mask again and forgets them; puts
  // back the pixels the last fillBands covered.
  void restoreBlending(const FrameBuffer& frame);

  // The mask as rectangles in bands of `bandRows` rows from the top (1 for
  // the exact mask): each band's runs of columns with any pixel set, a run
  // just like one of the band above extending that one. Sorted by top,
  // then left.
  std::vector<PixelRect> rectangles(int bandRows = 1) const;

  // Fills the pixels that bands of `bandRows` rows add to the mask, in the
  // marked squares, each opaque in the colour of the nearest pixel of the
  // mask in its column and band. Every square is filled without marks, or
  // when a band would leave a square (its side not a multiple of
  // `bandRows`).
  // What the pixels held is kept for restoreBlending until the next call,
  // when the canvas has drawn them anew.
  void fillBands(const FrameBuffer& frame, const DrawnSquares& squares, int bandRows);

 private:
  bool takeSpan(uint32_t* pixels, uint64_t* bits, int x0, int x1);
  void fillBandsOf(const FrameBuffer& frame, const PixelRect& area, int bandRows);
  uint64_t* bitRow(int y) { return bits_.data() + static_cast<size_t>(y) * wordsPerRow_; }
  const uint64_t* bitRow(int y) const {
    return bits_.data() + static_cast<size_t>(y) * wordsPerRow_;
  }

  int width_, height_, wordsPerRow_;
  std::vector<uint64_t> bits_;  // row by row, bit x % 64 of word x / 64
  // Pixels fillBands covered (offset in the frame's pixels, what they held).
  std::vector<std::pair<size_t, uint32_t>> covered_;
};

// Rectangles a window's shape may have before it goes in bands. Xvfb
// spends about 16 % of a core at 1080p on a fight's shapes kept to 300
// rectangles a frame, and over 80 % on exact ones of about 1 150.
constexpr size_t kShapeBudget = 300;

// The band height a frame's shape goes in: rows one at a time while the
// shape fits a budget of rectangles, else bands of 2, 4 or 8 rows, as few
// as fit. It turns finer only when the finer shape fits well within the
// budget, so a scene near the limit does not flip between two each frame.
class ShapeBands {
 public:
  static constexpr int kMostRows = 8;
  explicit ShapeBands(size_t budget) : budget_(budget) {}

  // The mask's rectangles at the band height that now fits.
  std::vector<PixelRect> shapeOf(const InkMask& mask);
  int rows() const { return rows_; }

 private:
  size_t budget_;
  int rows_ = 1;
};

}  // namespace overlay
