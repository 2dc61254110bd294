// FadedCanvas: a view of another canvas that draws everything at a part of
// its opacity, so a routine with colours of its own can be faded out as a
// whole. `opacity` runs from 1 (unchanged) to 0 (nothing drawn); colours,
// image tints and text tints are all multiplied by it. Used like the
// canvas it wraps: on the frame-loop thread.
#pragma once

#include "overlay/canvas.h"

namespace overlay {

class FadedCanvas final : public Canvas {
 public:
  FadedCanvas(Canvas& target, float opacity);

  int width() const override { return to.width(); }
  int height() const override { return to.height(); }
  float measureText(const FontFace& face, std::string_view utf8) override {
    return to.measureText(face, utf8);
  }

 protected:
  void draw(DrawCall&& call) override;

 private:
  Canvas& to;
  float k;
};

}  // namespace overlay
