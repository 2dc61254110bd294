// CairoCanvas: the canvas backend that paints real frames with cairo into a
// premultiplied ARGB32 pixel buffer (0xAARRGGBB per pixel, the X server's
// 32-bit visual layout), either the caller's (a window's frame buffer) or
// its own (headless renders and PNG files).
//
// Colours are painted in their premultiplied form (`premultiplied`), so a
// colour whose channels exceed its alpha fades with it. Image tints above 1
// are applied to a copy of the frame's pixels, capped at full intensity.
//
// One thread at a time calls it; in the display, the frame-loop thread.
// Given a band pool, it lays each call out on that thread and keeps a copy,
// which the pool's threads paint meanwhile, each in its own band of rows;
// flush waits for them (a pool of one thread paints at once, as without a
// pool). Bands are used for the frames that cost enough to pay for them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "overlay/canvas.h"

namespace overlay {

class BandPool;

class CairoCanvas final : public Canvas {
 public:
  // Paints into its own buffer, initially transparent.
  CairoCanvas(int width, int height);
  // As above, painting in bands on the pool's threads; every byte comes out
  // as without bands. The pool must outlive the canvas.
  CairoCanvas(int width, int height, BandPool& bands);
  // Paints into the caller's buffer of `height` rows of `stride` bytes
  // (a multiple of 4, at least 4·width), which must outlive the canvas.
  // After the first clear only the canvas may write to it: later clears
  // wipe just what the canvas drew since the one before.
  CairoCanvas(uint8_t* pixels, int width, int height, int stride);
  CairoCanvas(uint8_t* pixels, int width, int height, int stride, BandPool& bands);
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  // False if the buffer could not be set up (bad size or stride); drawing
  // on such a canvas does nothing.
  bool ok() const;
  // With a pool: a frame is painted in bands only while painting frames
  // has lately cost more than `seconds` (of all threads' time; about 6 ms
  // unless set), else on the caller's thread alone. 0: always in bands.
  // Takes effect at the next clear.
  void setBandsAbove(double seconds);
  // Whether the frame since the last clear is painted in bands.
  bool paintsInBands() const;
  // Finishes pending drawing so the buffer holds the frame; reading a pixel
  // or writing a file does it too.
  void flush();
  // Writes the picture as a PNG file: with a background, as it would look
  // over that opaque colour; without, with its transparency (channels above
  // alpha, which straight-alpha PNG cannot hold, are clipped to it).
  bool writePng(const std::string& path, std::optional<Color> background = std::nullopt);
  // Premultiplied 0xAARRGGBB of one pixel; 0 outside the canvas.
  uint32_t pixelAt(int x, int y);
  // The squares of drawnSquareSide() pixels drawn on since the last clear,
  // one byte each (non-zero: drawn), row by row, drawnSquareColumns() to a
  // row; null before the first clear, while every pixel counts as drawn.
  const uint8_t* drawnSquares() const;
  int drawnSquareColumns() const;
  int drawnSquareRows() const;
  static int drawnSquareSide();

  int width() const override;
  int height() const override;
  float measureText(const FontFace& face, std::string_view utf8) override;

 protected:
  void draw(DrawCall&& call) override;

 private:
  CairoCanvas(int width, int height, BandPool* bands);
  CairoCanvas(uint8_t* pixels, int width, int height, int stride, BandPool* bands);
  static int bandsFor(const BandPool* pool);
  void wipe();
  // A checked text call: its glyphs laid out, one call per face they use.
  void layOutText(DrawCall&& call);

  struct state;
  std::unique_ptr<state> impl;
};

}  // namespace overlay
