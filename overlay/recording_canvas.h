// RecordingCanvas: a canvas that draws nothing and keeps every operation
// it is given, in order, so tests can check what a routine drew.
#pragma once

#include <string>
#include <vector>

#include "overlay/canvas.h"

namespace overlay {

// One recorded call, with a copy of its text: the call's text and face
// last only as long as the call, so those two fields are left empty here.
struct DrawOp : DrawCall {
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
  float measureText(const FontFace& face, std::string_view utf8) override;

 protected:
  void draw(DrawCall&& call) override;

 private:
  int w, h;
};

}  // namespace overlay
