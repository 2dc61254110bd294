/*
 * Blends and scales float colours, converts channels to bytes and reads hex text, all usable at
 * compile time.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace creature_art {

// A colour with channels in [0, 1], for mixing and shading.
struct Rgb {
  float r = 0;
  float g = 0;
  float b = 0;
};

constexpr Rgb Mix(Rgb from, Rgb to, float amount) {
  return {from.r + (to.r - from.r) * amount, from.g + (to.g - from.g) * amount,
          from.b + (to.b - from.b) * amount};
}

constexpr Rgb Scale(Rgb color, float factor) {
  return {color.r * factor, color.g * factor, color.b * factor};
}

constexpr std::uint8_t ToByte(float channel) {
  // Clamping comes first so the cast stays in range, and adding 0.5 rounds to nearest: 0.5 becomes
  // 128.
  return static_cast<std::uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Parses "rrggbb"; false on anything else.
constexpr bool ParseHexColor(std::string_view text, Rgb& out) {
  if (text.size() != 6) return false;
  int channels[3] = {0, 0, 0};
  for (int index = 0; index < 6; ++index) {
    char c = text[static_cast<std::size_t>(index)];
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    // Two digits build one channel, so "1a" gives 1 * 16 + 10 = 26. Uppercase digits are rejected,
    // and out is written only after all six pass.
    channels[index / 2] = channels[index / 2] * 16 + digit;
  }
  out = {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f};
  return true;
}

}  // namespace creature_art
