// SeeThroughPanel: how opaque a panel over the arena (the join card, the
// lobby) is drawn. While a creature is under it, it fades to a low opacity
// so the child can still see their creature, and back once it has gone.
// The change is eased over a quarter of a second, and the panel stays
// see-through a little after the last creature left, so one that walks
// along its edge does not make it flicker. Frame-loop thread only.
#pragma once

#include <limits>
#include <vector>

#include "overlay/canvas.h"  // ScreenBox

namespace overlay {

class SeeThroughPanel {
 public:
  static constexpr float kCoveredOpacity = 0.25f;
  static constexpr double kFadeSeconds = 0.25;  // from opaque to see-through, or back
  static constexpr double kHoldSeconds = 0.4;   // see-through after the last creature left

  // Once a frame, from the drawing: whether any of `creatures` (their
  // sprites' boxes) meets the panel's `box` as drawn.
  void Cover(const ScreenBox& box, const std::vector<ScreenBox>& creatures);
  // Once a tick: `seconds` of game time pass.
  void Age(double seconds);
  float Opacity() const { return opacity; }

 private:
  double sinceCovered = std::numeric_limits<double>::infinity();
  float opacity = 1;
};

}  // namespace overlay
