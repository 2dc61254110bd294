/*
 * Cover restarts a timer when a creature overlaps the box; Age advances that timer and moves the
 * opacity toward the target it implies.
 */
#include "overlay/see_through_panel.h"

#include <algorithm>

namespace overlay {
namespace {

bool meets(const ScreenBox& a, const ScreenBox& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace

void SeeThroughPanel::Cover(const ScreenBox& box, const std::vector<ScreenBox>& creatures) {
  if (!(box.w > 0 && box.h > 0)) return;
  if (std::any_of(creatures.begin(), creatures.end(),
                  [&](const ScreenBox& creature) { return meets(box, creature); })) {
    sinceCovered = 0;
  }
}

void SeeThroughPanel::Age(double seconds) {
  if (!(seconds > 0)) return;
  // Infinity plus anything stays infinity, so a panel never yet covered keeps its full opacity.
  sinceCovered += seconds;
  const float target = sinceCovered < kHoldSeconds ? kCoveredOpacity : 1.0f;
  // A tick of 0.05 s gives 0.2 * 0.75 = 0.15; the clamp below stops at the target.
  const auto step = static_cast<float>(seconds / kFadeSeconds) * (1 - kCoveredOpacity);
  opacity = opacity < target ? std::min(target, opacity + step) : std::max(target, opacity - step);
}

}  // namespace overlay
