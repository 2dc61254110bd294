#include "overlay/faded_canvas.h"

#include <algorithm>
#include <cmath>

namespace overlay {

FadedCanvas::FadedCanvas(Canvas& target, float opacity)
    : to(target), k(std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0) {}

void FadedCanvas::draw(DrawCall&& call) {
  if (call.kind == DrawKind::clear || k == 1) {
    drawOn(to, std::move(call));
    return;
  }
  if (k == 0) return;
  // In premultiplied form every channel fades alike.
  const Color c = premultiplied(call.col);
  const auto fade = [this](uint8_t v) { return static_cast<uint8_t>(std::lround(v * k)); };
  call.col = Color{fade(c.r), fade(c.g), fade(c.b), fade(c.a)};
  ColorScale tint = call.tint;
  // A text tint is a colour too (white glyphs times the tint), straight
  // when a channel exceeds its alpha; an image tint multiplies premultiplied
  // pixels and may exceed 1, so it is faded as it is.
  if (call.kind == DrawKind::text && (tint.r > tint.a || tint.g > tint.a || tint.b > tint.a)) {
    tint = {tint.r * tint.a, tint.g * tint.a, tint.b * tint.a, tint.a};
  }
  call.tint = {tint.r * k, tint.g * k, tint.b * k, tint.a * k};
  drawOn(to, std::move(call));
}

}  // namespace overlay
