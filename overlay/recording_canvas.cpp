#include "overlay/recording_canvas.h"

#include "overlay/font.h"

namespace overlay {
namespace {

DrawOp shapeOp(DrawKind kind, float x, float y, Color col) {
  DrawOp op;
  op.kind = kind;
  op.x = x;
  op.y = y;
  op.col = col;
  return op;
}

}  // namespace

std::vector<DrawOp> RecordingCanvas::opsOf(DrawKind kind) const {
  std::vector<DrawOp> out;
  for (const DrawOp& op : ops) {
    if (op.kind == kind) out.push_back(op);
  }
  return out;
}

void RecordingCanvas::clear() { ops.push_back(shapeOp(DrawKind::clear, 0, 0, {})); }

void RecordingCanvas::fillCircle(float cx, float cy, float radius, Color col) {
  DrawOp op = shapeOp(DrawKind::fillCircle, cx, cy, col);
  op.radius = radius;
  ops.push_back(op);
}

void RecordingCanvas::strokeCircle(float cx, float cy, float radius, float lineWidth, Color col) {
  DrawOp op = shapeOp(DrawKind::strokeCircle, cx, cy, col);
  op.radius = radius;
  op.lineWidth = lineWidth;
  ops.push_back(op);
}

void RecordingCanvas::fillRect(float x, float y, float w, float h, Color col) {
  DrawOp op = shapeOp(DrawKind::fillRect, x, y, col);
  op.x1 = w;
  op.y1 = h;
  ops.push_back(op);
}

void RecordingCanvas::strokeRect(float x, float y, float w, float h, float lineWidth, Color col) {
  DrawOp op = shapeOp(DrawKind::strokeRect, x, y, col);
  op.x1 = w;
  op.y1 = h;
  op.lineWidth = lineWidth;
  ops.push_back(op);
}

void RecordingCanvas::strokeLine(float x0, float y0, float x1, float y1, float lineWidth,
                                 Color col) {
  DrawOp op = shapeOp(DrawKind::strokeLine, x0, y0, col);
  op.x1 = x1;
  op.y1 = y1;
  op.lineWidth = lineWidth;
  ops.push_back(op);
}

void RecordingCanvas::drawImage(const SpriteFrame& frame, float scale, float tx, float ty,
                                ColorScale tint) {
  DrawOp op = shapeOp(DrawKind::image, tx, ty, {});
  op.scale = scale;
  op.tint = tint;
  op.frame = frame;
  ops.push_back(op);
}

float RecordingCanvas::measureText(const FontFace& face, std::string_view utf8) {
  return face.advance(utf8);
}

void RecordingCanvas::drawText(const FontFace&, std::string_view utf8, float x, float top,
                               ColorScale tint) {
  DrawOp op = shapeOp(DrawKind::text, x, top, {});
  op.tint = tint;
  op.text = std::string(utf8);
  ops.push_back(op);
}

}  // namespace overlay
