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
#pragma once

#include <cstdint>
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
  // Premultiplies the pixels of the mask again and forgets them.
  void restoreBlending(const FrameBuffer& frame);

  // The mask as rectangles: each row's runs of set pixels, a run just like
  // one of the row above extending that one. Sorted by top, then left.
  std::vector<PixelRect> rectangles() const;

 private:
  bool takeSpan(uint32_t* pixels, uint64_t* bits, int x0, int x1);
  uint64_t* bitRow(int y) { return bits_.data() + static_cast<size_t>(y) * wordsPerRow_; }
  const uint64_t* bitRow(int y) const {
    return bits_.data() + static_cast<size_t>(y) * wordsPerRow_;
  }

  int width_, height_, wordsPerRow_;
  std::vector<uint64_t> bits_;  // row by row, bit x % 64 of word x / 64
};

}  // namespace overlay
