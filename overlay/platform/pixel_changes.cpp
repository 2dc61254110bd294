/*
 * Compares each row of the parts with the copy in one go and searches only a differing row from
 * both ends, so unchanged rows cost a read and no write.
 */
#include "overlay/platform/pixel_changes.h"

#include <algorithm>
#include <cstring>

namespace overlay {

PixelRect takeChangedBox(const FrameBuffer& frame, uint32_t* shown,
                         const std::vector<PixelRect>& parts) {
  // Starts inside out, so the first change sets all four sides and right stays 0 when nothing
  // differs.
  int left = frame.width, top = frame.height, right = 0, bottom = 0;
  for (const PixelRect& part : parts) {
    const int x0 = std::max(part.x, 0), x1 = std::min(part.x + part.w, frame.width);
    const int y0 = std::max(part.y, 0), y1 = std::min(part.y + part.h, frame.height);
    // A negative width would turn into a huge byte count below.
    if (x0 >= x1) continue;
    for (int y = y0; y < y1; ++y) {
      const auto* now =
          reinterpret_cast<const uint32_t*>(frame.pixels + static_cast<size_t>(y) * frame.stride);
      uint32_t* was = shown + static_cast<size_t>(y) * frame.width;
      const size_t bytes = static_cast<size_t>(x1 - x0) * 4;
      if (std::memcmp(now + x0, was + x0, bytes) == 0) continue;
      // Neither search needs a bound, as the row is known to differ: changes at columns 5 and 9
      // give left 5, right 10.
      int first = x0, last = x1 - 1;
      while (now[first] == was[first]) ++first;
      while (now[last] == was[last]) --last;
      std::memcpy(was + first, now + first, static_cast<size_t>(last - first + 1) * 4);
      left = std::min(left, first);
      right = std::max(right, last + 1);
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (right <= left) return {};
  return {left, top, right - left, bottom - top};
}

}  // namespace overlay
