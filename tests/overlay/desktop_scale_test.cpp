// The desktop's scale, from the resource text and from a monitor's size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "overlay/platform/desktop_scale.h"

namespace overlay {
namespace {

// Compares three scale functions with tables of known answers: from X resource text, from a
// monitor's width, and from a height combined with a desktop scale. The first two answer 0 for
// input they cannot use, and uiScaleFor reads a desktop scale of 0 as 1.
TEST(DesktopScaleTest, XftDpiFromTheResourceText) {
  // The scale is the dpi over 96, so 144 gives 1.5. The name must match from its start, which is
  // why MyApp.Xft.dpi gives 0.
  const std::vector<std::pair<std::string, double>> cases = {
      {"Xft.dpi:\t96\n", 1.0},
      {"Xcursor.size:\t24\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0},
      {"Xft.dpi: 144", 1.5},
      {"  Xft.dpi :\t120.0\r\n", 1.25},
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},  // the last one counts
      {"Xft.antialias:\t1\n", 0},
      {"Xft.dpi:\tlarge\n", 0},
      {"Xft.dpi:\t0\n", 0},
      {"MyApp.Xft.dpi:\t192\n", 0},
      {"Xft.dpi:\t9600\n", 4.0},  // capped
      {"", 0},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_DOUBLE_EQ(scaleFromXResources(text), expected) << text;
  }
}

TEST(DesktopScaleTest, MonitorSizeGivesWholeQuartersAndNeverLessThanOne) {
  struct sizeCase {
    int pixels, millimetres;
    double expected;
  };
  // 3840 pixels over 597 mm is 3840 * 25.4 / 597 = 163 dpi, or 1.70 times 96, which rounds to
  // 1.75.
  const std::vector<sizeCase> cases = {
      {1920, 527, 1.0},   // 24-inch 1080p: 92.5 dpi
      {1920, 508, 1.0},   // 96 dpi
      {3840, 597, 1.75},  // 27-inch 4K: 163 dpi
      {3840, 508, 2.0},   // 192 dpi
      {1366, 344, 1.0},   // 13-inch laptop: 101 dpi
      {1280, 1000, 1.0},  // a television
      {1920, 0, 0},       // not reported
      {1920, 50, 0},      // not believable
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(scaleFromPhysicalSize(c.pixels, c.millimetres), c.expected)
        << c.pixels << " " << c.millimetres;
  }
}

TEST(DesktopScaleTest, UiScaleFollowsTheHeightTimesWhatTheDesktopAsksBeyondIt) {
  struct scaleCase {
    int height;
    double desktop, expected;
  };
  // Height 2160 alone gives 2160 / 1080 = 2, so a desktop scale of 1.5 adds nothing and 3 lifts it
  // to 3. Results stay within 0.5 and 4.
  const std::vector<scaleCase> cases = {
      {1080, 1, 1}, {720, 1, 0.75}, {1440, 1, 1.25}, {2160, 1, 2},  {1080, 1.5, 1.5}, {720, 1.5, 1},
      {2160, 2, 2}, {2160, 3, 3},   {2160, 1.5, 2},  {480, 1, 0.5}, {300, 1, 0.5},    {8640, 1, 4},
      {1080, 0, 1}, {1080, -2, 1},  {1080, NAN, 1},  {0, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(uiScaleFor(c.height, c.desktop), c.expected) << c.height << " " << c.desktop;
  }
}

}  // namespace
}  // namespace overlay
