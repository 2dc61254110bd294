/*
 * Converts each call to the target's pixels and forwards it, and converts measured widths back.
 */
#include "overlay/scaled_canvas.h"

namespace overlay {

float ScaledCanvas::measureText(const FontFace& face, std::string_view utf8) {
  return to.measureText(face, utf8) / k;
}

void ScaledCanvas::draw(DrawCall&& call) {
  if (call.kind != DrawKind::clear) {
    call.x = mapX(call.x);
    call.y = mapY(call.y);
    // x1, y1 is an end point here: with anchor 100 and scale 2, 110 becomes 120.
    if (call.kind == DrawKind::strokeLine) {
      call.x1 = mapX(call.x1);
      call.y1 = mapY(call.y1);
    } else {
      call.x1 *= k;  // a rectangle's size
      call.y1 *= k;
    }
    call.radius *= k;
    call.lineWidth *= k;
    call.scale *= k;
  }
  drawOn(to, std::move(call));
}

}  // namespace overlay
