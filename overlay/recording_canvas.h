// RecordingCanvas: a canvas that draws nothing and keeps every operation
// it is given, in order, so tests can check what a routine drew.
#pragma once

#include <string>
#include <vector>

#include "overlay/canvas.h"

namespace overlay {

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

// One recorded operation. Fields that a kind does not use stay 0.
struct DrawOp {
  DrawKind kind = DrawKind::clear;
  // Circle centre, rectangle top left, line start, image translation or
  // text top left.
  float x = 0, y = 0;
  // Line end, or rectangle width and height.
  float x1 = 0, y1 = 0;
  float radius = 0, lineWidth = 0, scale = 0;
  Color col;
  ColorScale tint;
  SpriteFrame frame;
  std::string text;
};

class RecordingCanvas final : public Canvas {
 public:
  RecordingCanvas(int width = 1920, int height = 1080) : w(width), h(height) {}

  std::vector<DrawOp> ops;

  // The recorded operations of one kind, in order.
  std::vector<DrawOp> opsOf(DrawKind kind) const;

  int width() const override { return w; }
  int height() const override { return h; }
  void clear() override;
  void fillCircle(float cx, float cy, float radius, Color col) override;
  void strokeCircle(float cx, float cy, float radius, float lineWidth, Color col) override;
  void fillRect(float x, float y, float w, float h, Color col) override;
  void strokeRect(float x, float y, float w, float h, float lineWidth, Color col) override;
  void strokeLine(float x0, float y0, float x1, float y1, float lineWidth, Color col) override;
  void drawImage(const SpriteFrame& frame, float scale, float tx, float ty,
                 ColorScale tint) override;
  float measureText(const FontFace& face, std::string_view utf8) override;
  void drawText(const FontFace& face, std::string_view utf8, float x, float top,
                ColorScale tint) override;

 private:
  int w, h;
};

}  // namespace overlay
