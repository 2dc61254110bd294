/*
 * Works out scale factors from a desktop's dpi text, a monitor's size and a window's height, with
 * no state between calls. The first two functions answer 0 for unknown, which the last one counts
 * as 1, so their results can go straight into it.
 */
#include "overlay/platform/desktop_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace overlay {
namespace {

constexpr double kBaseDpi = 96;
constexpr double kSmallestScale = 0.5, kLargestScale = 4;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

double scaleFromXResources(std::string_view resources) {
  double found = 0;
  while (!resources.empty()) {
    const auto end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // A last line without a newline is still read: the rest becomes empty, which ends the loop
    // after it.
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string_view value = trimmed(line.substr(colon + 1));
    double dpi = 0;
    // The number must fill the whole value: "96dpi" is passed over and an earlier valid entry
    // stands.
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // The last entry wins, as in the resource database itself.
    if (error == std::errc{} && rest == value.data() + value.size() && dpi > 0) found = dpi;
  }
  if (!(found > 0)) return 0;
  return std::clamp(found / kBaseDpi, kSmallestScale, kLargestScale);
}

double scaleFromPhysicalSize(int widthPixels, int widthMillimetres) {
  // Below 10 cm no real monitor; projectors and some drivers report 0.
  if (widthPixels <= 0 || widthMillimetres < 100) return 0;
  // 25.4 mm to the inch: 3840 pixels over 600 mm are about 163 dpi, 1.69 times the base, which
  // rounds to 1.75.
  const double dpi = widthPixels * 25.4 / widthMillimetres;
  const double quarters = std::round(dpi / kBaseDpi * 4) / 4;
  return std::clamp(quarters, 1.0, kLargestScale);
}

double uiScaleFor(int windowHeight, double desktopScale) {
  constexpr double kDesignLines = 1080;
  if (!std::isfinite(desktopScale) || !(desktopScale > 0)) desktopScale = 1;
  const double fromHeight = windowHeight > 0 ? windowHeight / kDesignLines : 1;
  // The inner maximum keeps a short window from inflating the desktop's wish: 720 lines at 1.5
  // give 0.67 times 1.5, so 1, where dividing by 0.67 would give 1.5.
  const double beyond = std::max(1.0, desktopScale / std::max(1.0, fromHeight));
  const double quarters = std::round(fromHeight * beyond * 4) / 4;
  return std::clamp(quarters, kSmallestScale, kLargestScale);
}

}  // namespace overlay
