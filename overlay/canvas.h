// Canvas: the drawing surface every drawing routine of the display talks to.
//
// Backends implement it: CairoCanvas (the real frames and PNG files),
// RecordingCanvas (tests) and ScaledCanvas (a larger view of another).
// Coordinates are window pixels with the origin at the top left. Colours are
// premultiplied, or straight when a channel exceeds the alpha (see color.h);
// all shapes are anti-aliased. Only the frame-loop thread draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "overlay/color.h"

namespace overlay {

struct FontFace;

// A rectangle of window pixels.
struct ScreenBox {
  float x = 0, y = 0, w = 0, h = 0;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
};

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

enum class DrawKind {
  clear,
  fillCircle,
  strokeCircle,
  fillRect,
  strokeRect,
  strokeLine,
  image,
  text
};

// One drawing call, as the canvas's operations below describe it; fields a
// kind does not use stay 0. `utf8` and `face` are only valid during the call.
struct DrawCall {
  DrawKind kind = DrawKind::clear;
  // Circle centre, rectangle top left, line start, image translation or
  // text top left. A text's lineWidth and col are its outline's.
  float x = 0, y = 0;
  // Line end, or rectangle width and height.
  float x1 = 0, y1 = 0;
  float radius = 0, lineWidth = 0, scale = 0;
  Color col{};
  ColorScale tint{};
  SpriteFrame frame{};
  std::string_view utf8{};
  const FontFace* face = nullptr;
};

// Routines draw through the named operations; each makes one DrawCall and
// hands it to the backend's draw().
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual int width() const = 0;
  virtual int height() const = 0;

  // Every pixel fully transparent.
  void clear() { draw({.kind = DrawKind::clear}); }
  void fillCircle(float cx, float cy, float radius, Color col) {
    draw({.kind = DrawKind::fillCircle, .x = cx, .y = cy, .radius = radius, .col = col});
  }
  void strokeCircle(float cx, float cy, float radius, float lineWidth, Color col) {
    draw({.kind = DrawKind::strokeCircle,
          .x = cx,
          .y = cy,
          .radius = radius,
          .lineWidth = lineWidth,
          .col = col});
  }
  // Rectangles are (left, top, width, height).
  void fillRect(float x, float y, float w, float h, Color col) {
    draw(shape(DrawKind::fillRect, x, y, w, h, 0, col));
  }
  void strokeRect(float x, float y, float w, float h, float lineWidth, Color col) {
    draw(shape(DrawKind::strokeRect, x, y, w, h, lineWidth, col));
  }
  void strokeLine(float x0, float y0, float x1, float y1, float lineWidth, Color col) {
    draw(shape(DrawKind::strokeLine, x0, y0, x1, y1, lineWidth, col));
  }
  // The frame scaled by `scale`, then moved by (tx, ty); nearest-neighbour
  // sampling, each channel of each pixel multiplied by `tint` (capped at
  // full intensity), source-over.
  void drawImage(const SpriteFrame& frame, float scale, float tx, float ty, ColorScale tint) {
    draw({.kind = DrawKind::image, .x = tx, .y = ty, .scale = scale, .tint = tint, .frame = frame});
  }
  // Advance width of a single line of text in the face.
  virtual float measureText(const FontFace& face, std::string_view utf8) = 0;
  // White glyphs tinted by `tint`, the top-left corner of the line box at
  // (x, top). Characters the face lacks are skipped.
  void drawText(const FontFace& face, std::string_view utf8, float x, float top, ColorScale tint) {
    draw({.kind = DrawKind::text, .x = x, .y = top, .tint = tint, .utf8 = utf8, .face = &face});
  }
  // The same over an outline `outline` pixels wide round every glyph, in
  // `outlineCol`: text floating over the desktop reads on any colour.
  void drawOutlinedText(const FontFace& face, std::string_view utf8, float x, float top,
                        ColorScale tint, float outline, Color outlineCol) {
    draw({.kind = DrawKind::text,
          .x = x,
          .y = top,
          .lineWidth = outline,
          .col = outlineCol,
          .tint = tint,
          .utf8 = utf8,
          .face = &face});
  }

 protected:
  // Carries out one call; the call may be changed or moved from.
  virtual void draw(DrawCall&& call) = 0;
  // Lets a backend that wraps another hand a call on.
  static void drawOn(Canvas& target, DrawCall&& call) { target.draw(std::move(call)); }

 private:
  static DrawCall shape(DrawKind kind, float x, float y, float x1, float y1, float lineWidth,
                        Color col) {
    return {.kind = kind, .x = x, .y = y, .x1 = x1, .y1 = y1, .lineWidth = lineWidth, .col = col};
  }
};

}  // namespace overlay
