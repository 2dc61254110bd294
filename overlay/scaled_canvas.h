// ScaledCanvas: a view of another canvas that draws `scale` times larger
// around an anchor, so a routine written in pixels of a 96-dpi screen draws
// at the size a denser screen needs.
//
// A point p lands at anchor + (p − anchor)·scale; radii, line widths and
// image scales are multiplied by it. Text is the exception: the face is
// already made at the scaled size, so measured widths are divided by the
// scale to stay in the routine's units, and the text itself is drawn as
// the face makes it. At scale 1 every call is passed on unchanged.
// Used like the canvas it wraps: on the frame-loop thread.
#pragma once

#include "overlay/canvas.h"

namespace overlay {

class ScaledCanvas final : public Canvas {
 public:
  ScaledCanvas(Canvas& target, float scale, float anchorX, float anchorY)
      : to(target), k(scale), ax(anchorX), ay(anchorY) {}

  int width() const override { return to.width(); }
  int height() const override { return to.height(); }
  float measureText(const FontFace& face, std::string_view utf8) override;

 protected:
  void draw(DrawCall&& call) override;

 private:
  float mapX(float x) const { return k == 1 ? x : ax + (x - ax) * k; }
  float mapY(float y) const { return k == 1 ? y : ay + (y - ay) * k; }

  Canvas& to;
  float k, ax, ay;
};

}  // namespace overlay
