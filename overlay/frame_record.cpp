/*
 * Each drawing call is stored with its own copy of the text and its face's size, so two frames can
 * be compared and one replayed after the caller's text is gone.
 */
#include "overlay/frame_record.h"

#include <algorithm>

#include "overlay/font.h"

namespace overlay {

float FrameRecord::measureText(const FontFace& face, std::string_view utf8) {
  return face.advance(utf8);
}

void FrameRecord::draw(DrawCall&& call) {
  keptCall& kept = calls.emplace_back();
  kept.text.assign(call.utf8);
  kept.facePixels = call.face ? call.face->pixelSize() : 0;
  kept.call = std::move(call);
  kept.call.utf8 = {};
}

bool FrameRecord::same(const keptCall& a, const keptCall& b) {
  const DrawCall &x = a.call, &y = b.call;
  // Faces are compared by address and saved size without being dereferenced, as the older frame's
  // face may be gone.
  return x.kind == y.kind && x.x == y.x && x.y == y.y && x.x1 == y.x1 && x.y1 == y.y1 &&
         x.radius == y.radius && x.lineWidth == y.lineWidth && x.scale == y.scale &&
         x.col == y.col && x.tint == y.tint && x.frame == y.frame && x.face == y.face &&
         a.facePixels == b.facePixels && a.text == b.text;
}

bool FrameRecord::sameAs(const FrameRecord& other) const {
  return w == other.w && h == other.h &&
         std::equal(calls.begin(), calls.end(), other.calls.begin(), other.calls.end(), same);
}

void FrameRecord::replay(Canvas& target) const {
  for (const keptCall& kept : calls) {
    DrawCall call = kept.call;
    // The view is set only now: growth of `calls` can move a short string's characters, leaving an
    // earlier view dangling.
    call.utf8 = kept.text;
    drawOn(target, std::move(call));
  }
}

}  // namespace overlay
