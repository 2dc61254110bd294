// Canvas: the drawing surface every drawing routine of the display talks to.
//
// Two backends implement it: CairoCanvas (the real frames and PNG files) and
// RecordingCanvas (tests). Coordinates are window pixels with the origin at
// the top left. Colours are premultiplied, or straight when a channel
// exceeds the alpha (see color.h); all shapes are anti-aliased. Only the frame-loop thread draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "overlay/color.h"

namespace overlay {

struct FontFace;

// A decoded picture: premultiplied ARGB32 pixels, one uint32 each
// (0xAARRGGBB), rows `width` pixels apart.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A rectangular view into a shared image: a sprite frame. Frames of one
// sheet share its image and copy no pixels.
struct SpriteFrame {
  std::shared_ptr<const Image> image;
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const SpriteFrame&, const SpriteFrame&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;

  // Every pixel fully transparent.
  virtual void clear() = 0;
  virtual void fillCircle(float cx, float cy, float radius, Color col) = 0;
  virtual void strokeCircle(float cx, float cy, float radius, float lineWidth, Color col) = 0;
  // Rectangles are (left, top, width, height).
  virtual void fillRect(float x, float y, float w, float h, Color col) = 0;
  virtual void strokeRect(float x, float y, float w, float h, float lineWidth, Color col) = 0;
  virtual void strokeLine(float x0, float y0, float x1, float y1, float lineWidth, Color col) = 0;
  // The frame scaled by `scale`, then moved by (tx, ty); nearest-neighbour
  // sampling, each channel of each pixel multiplied by `tint` (capped at
  // full intensity), source-over.
  virtual void drawImage(const SpriteFrame& frame, float scale, float tx, float ty,
                         ColorScale tint) = 0;
  // Advance width of a single line of text in the face.
  virtual float measureText(const FontFace& face, std::string_view utf8) = 0;
  // White glyphs tinted by `tint`, the top-left corner of the line box at
  // (x, top). Characters the face lacks are skipped.
  virtual void drawText(const FontFace& face, std::string_view utf8, float x, float top,
                        ColorScale tint) = 0;
};

}  // namespace overlay
