#include "overlay/scaled_canvas.h"

namespace overlay {

void ScaledCanvas::fillCircle(float cx, float cy, float radius, Color col) {
  to.fillCircle(mapX(cx), mapY(cy), radius * k, col);
}

void ScaledCanvas::strokeCircle(float cx, float cy, float radius, float lineWidth, Color col) {
  to.strokeCircle(mapX(cx), mapY(cy), radius * k, lineWidth * k, col);
}

void ScaledCanvas::fillRect(float x, float y, float w, float h, Color col) {
  to.fillRect(mapX(x), mapY(y), w * k, h * k, col);
}

void ScaledCanvas::strokeRect(float x, float y, float w, float h, float lineWidth, Color col) {
  to.strokeRect(mapX(x), mapY(y), w * k, h * k, lineWidth * k, col);
}

void ScaledCanvas::strokeLine(float x0, float y0, float x1, float y1, float lineWidth, Color col) {
  to.strokeLine(mapX(x0), mapY(y0), mapX(x1), mapY(y1), lineWidth * k, col);
}

void ScaledCanvas::drawImage(const SpriteFrame& frame, float scale, float tx, float ty,
                             ColorScale tint) {
  to.drawImage(frame, scale * k, mapX(tx), mapY(ty), tint);
}

float ScaledCanvas::measureText(const FontFace& face, std::string_view utf8) {
  return to.measureText(face, utf8) / k;
}

void ScaledCanvas::drawText(const FontFace& face, std::string_view utf8, float x, float top,
                            ColorScale tint) {
  to.drawText(face, utf8, mapX(x), mapY(top), tint);
}

}  // namespace overlay
