// The dirty box a window that takes one rectangle is given.
#include "overlay/platform/pixel_changes.h"

#include <gtest/gtest.h>

#include <vector>

namespace overlay {
namespace {

// Tests takeChangedBox, which compares a drawn frame with the pixels last shown, looking only
// inside the given parts. It returns one box round the differences and brings the shown pixels up
// to date, so each call depends on the ones before it. The small frame keeps the expected boxes
// easy to work out by hand.
constexpr int kWidth = 8, kHeight = 6;

struct twoFrames {
  // Both buffers start all zero, so only pixels written through at() differ.
  std::vector<uint32_t> drawn = std::vector<uint32_t>(kWidth * kHeight, 0);
  std::vector<uint32_t> shown = std::vector<uint32_t>(kWidth * kHeight, 0);
  FrameBuffer frame() {
    return {reinterpret_cast<uint8_t*>(drawn.data()), kWidth, kHeight, kWidth * 4};
  }
  // Row by row and without a bounds check: (7, 5) is index 47, the last of 48.
  uint32_t& at(int x, int y) { return drawn[y * kWidth + x]; }
};

TEST(PixelChangesTest, BoxRoundTheDifferingPixelsInsideTheParts) {
  struct testCase {
    const char* what;
    std::vector<std::pair<int, int>> changed;  // pixels drawn anew
    std::vector<PixelRect> parts;
    PixelRect box;
  };
  // Boxes are x, y, width, height. Changes at (1, 0) and (6, 5) span 6 - 1 + 1 = 6 columns and 5 -
  // 0 + 1 = 6 rows, whichever part is listed first.
  const std::vector<testCase> cases = {
      {"nothing differs", {}, {{0, 0, kWidth, kHeight}}, {}},
      {"one pixel", {{3, 2}}, {{0, 0, kWidth, kHeight}}, {3, 2, 1, 1}},
      {"a row's first and last", {{0, 1}, {7, 1}}, {{0, 0, kWidth, kHeight}}, {0, 1, 8, 1}},
      {"pixels in two parts", {{1, 0}, {6, 5}}, {{0, 0, 2, 2}, {4, 4, 4, 2}}, {1, 0, 6, 6}},
      {"parts below before parts above",
       {{1, 0}, {6, 5}},
       {{4, 4, 4, 2}, {0, 0, 2, 2}},
       {1, 0, 6, 6}},
      {"a change outside every part", {{7, 0}, {2, 3}}, {{0, 2, 4, 4}}, {2, 3, 1, 1}},
      {"parts past the frame's edges", {{0, 0}, {7, 5}}, {{-3, -3, 20, 20}}, {0, 0, 8, 6}},
  };
  for (const testCase& test : cases) {
    // Fresh for each case, because the call writes to the shown pixels.
    twoFrames frames;
    for (auto [x, y] : test.changed) frames.at(x, y) = 0x80402010u;
    EXPECT_EQ(takeChangedBox(frames.frame(), frames.shown.data(), test.parts), test.box)
        << test.what;
  }
}

TEST(PixelChangesTest, TakenPixelsAreShownAndOthersKeepWhatWasShown) {
  twoFrames frames;
  frames.at(2, 1) = 0xff0000ffu;
  frames.at(7, 5) = 0xff00ff00u;  // outside the part: not handed to the window
  const std::vector<PixelRect> part = {{0, 0, 4, 4}};
  EXPECT_EQ(takeChangedBox(frames.frame(), frames.shown.data(), part), (PixelRect{2, 1, 1, 1}));
  EXPECT_EQ(frames.shown[1 * kWidth + 2], 0xff0000ffu);
  EXPECT_EQ(frames.shown[5 * kWidth + 7], 0u);
  // The same frame again differs nowhere; wiping the pixel differs there.
  EXPECT_EQ(takeChangedBox(frames.frame(), frames.shown.data(), part), (PixelRect{}));
  // Zero counts as a change now, since the first call stored the red value as shown.
  frames.at(2, 1) = 0;
  EXPECT_EQ(takeChangedBox(frames.frame(), frames.shown.data(), part), (PixelRect{2, 1, 1, 1}));
  EXPECT_EQ(frames.shown[1 * kWidth + 2], 0u);
}

}  // namespace
}  // namespace overlay
