// Which pixels of a frame differ from the frame a window shows, for window
// systems that take one dirty rectangle (Windows' layered windows): the
// frame loop's parts hold everything drawn in either frame, unchanged
// drawing such as the house or a card included, and a window system that
// blends its dirty rectangle pays for every pixel in it.
#pragma once

#include <cstdint>
#include <vector>

#include "overlay/platform/window.h"

namespace overlay {

// The box round the pixels inside `parts` where `frame` differs from
// `shown` (a copy of the frame on screen, same size, stride width * 4),
// which then takes those pixels; empty (w == 0) when none differ. Parts are
// cut to the frame and must not overlap.
PixelRect takeChangedBox(const FrameBuffer& frame, uint32_t* shown,
                         const std::vector<PixelRect>& parts);

}  // namespace overlay
