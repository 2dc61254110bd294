// Colours of the overlay: 8-bit R, G, B, A. A colour whose channels all lie
// within its alpha is in premultiplied form; one with a channel above its
// alpha is a straight colour at that alpha (what fading effects write, such
// as an element colour with a falling alpha), so it fades with its alpha
// instead of lightening what lies beneath it.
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

// The colour with its alpha replaced; the colour channels stay as they are.
constexpr Color withAlpha(Color c, uint8_t a) { return Color{c.r, c.g, c.b, a}; }

// The premultiplied form the canvas paints a colour in (see above).
constexpr Color premultiplied(Color c) {
  if (c.r <= c.a && c.g <= c.a && c.b <= c.a) return c;
  const auto scaled = [a = unsigned{c.a}](uint8_t v) {
    return static_cast<uint8_t>((v * a + 127) / 255);
  };
  return Color{scaled(c.r), scaled(c.g), scaled(c.b), c.a};
}

// Alpha from a real in 0..255, truncated; out-of-range values are clamped
// so a fading effect past its end never wraps around to opaque.
constexpr uint8_t alphaOf(double a) {
  if (!(a > 0)) return 0;
  if (a >= 255) return 255;
  return static_cast<uint8_t>(a);
}

// The multiplier that tints white glyphs to the given colour.
constexpr ColorScale scaleOf(Color c) {
  return ColorScale{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

}  // namespace overlay
