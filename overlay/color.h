// Colours of the overlay: 8-bit R, G, B, A in premultiplied-alpha form,
// handed to the canvas unchanged (a colour whose channels exceed its alpha
// lightens what lies beneath it).
#pragma once

#include <cstdint>

namespace overlay {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// Per-channel multiplier for images and text; may exceed 1 (hit flash).
struct ColorScale {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const ColorScale&, const ColorScale&) = default;
};

}  // namespace overlay
