/*
 * Appends each call to `ops` and answers text widths straight from the face, so layout code runs
 * without a real canvas.
 */
#include "overlay/recording_canvas.h"

#include "overlay/font.h"

namespace overlay {

std::vector<DrawOp> RecordingCanvas::opsOf(DrawKind kind) const {
  std::vector<DrawOp> out;
  for (const DrawOp& op : ops) {
    if (op.kind == kind) out.push_back(op);
  }
  return out;
}

float RecordingCanvas::measureText(const FontFace& face, std::string_view utf8) {
  return face.advance(utf8);
}

void RecordingCanvas::draw(DrawCall&& call) {
  DrawOp& op = ops.emplace_back();
  static_cast<DrawCall&>(op) = std::move(call);
  // Copy first: the view is emptied next.
  op.text = op.utf8;
  op.utf8 = {};
  op.face = nullptr;
}

}  // namespace overlay
