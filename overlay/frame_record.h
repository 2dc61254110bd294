// FrameRecord: a canvas that keeps a frame's drawing calls, so that a frame
// can be compared with the one before and painted only when it differs.
//
// It measures text as every canvas does (the face's own advances), so a
// frame recorded here and replayed onto another canvas lays out exactly as
// if it had been drawn there. A replay must come before the faces the calls
// name go (within the frame they were recorded in). Frame-loop thread only.
#pragma once

#include <string>
#include <vector>

#include "overlay/canvas.h"

namespace overlay {

class FrameRecord final : public Canvas {
 public:
  FrameRecord(int width, int height) : w(width), h(height) {}

  int width() const override { return w; }
  int height() const override { return h; }
  float measureText(const FontFace& face, std::string_view utf8) override;

  // Forgets the calls, for the next frame.
  void reset() { calls.clear(); }
  // Whether the two frames draw the very same calls: the same shapes,
  // colours, pictures and texts in faces of the same size, in order.
  bool sameAs(const FrameRecord& other) const;
  // Makes every recorded call on `target`, in order.
  void replay(Canvas& target) const;

 protected:
  void draw(DrawCall&& call) override;

 private:
  struct keptCall {
    DrawCall call;
    std::string text;      // the text's own copy; call.utf8 is left empty
    float facePixels = 0;  // the face's size: a face gone may leave its address to another
  };
  static bool same(const keptCall& a, const keptCall& b);

  int w, h;
  std::vector<keptCall> calls;
};

}  // namespace overlay
