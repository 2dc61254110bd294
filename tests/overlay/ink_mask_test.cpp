// The band height of a window's shape, from the rectangles of real masks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "overlay/platform/ink_mask.h"

namespace overlay {
namespace {

// A mask of `steps` opaque pixels down diagonal lines, each pixel a row of
// its own: about steps / k rectangles in bands of k rows.
InkMask staircase(int steps) {
  constexpr int kWidth = 1024, kHeight = 512;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int i = 0; i < steps; ++i) {
    const int line = i / kHeight, y = i % kHeight;
    pixels[static_cast<size_t>(y) * kWidth + line * 16 + y % 16] = 0xFF112233;
  }
  InkMask mask(kWidth, kHeight);
  mask.takeAll({reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 4});
  return mask;
}

TEST(ShapeBandsTest, BandsAreAsFineAsTheBudgetAllowsAndTurnFinerOnlyWellWithinIt) {
  struct step {
    int inkRows;
    int bandRows;
    size_t rectangles;
  };
  // In order, on one ShapeBands with a budget of 300.
  const step steps[] = {
      {200, 1, 200},   // within the budget: exact
      {400, 2, 200},   // over: bands of 2
      {280, 2, 140},   // exact would fit, but not well within: stays
      {200, 1, 200},   // well within: exact again
      {2000, 8, 250},  // as fine as fits
      {4000, 8, 500},  // nothing coarser: the coarsest, over the budget
      {400, 2, 200},   // finer by more than one step where it fits
  };
  ShapeBands bands(300);
  for (const step& s : steps) {
    const std::vector<PixelRect> shape = bands.shapeOf(staircase(s.inkRows));
    EXPECT_EQ(bands.rows(), s.bandRows) << s.inkRows;
    EXPECT_EQ(shape.size(), s.rectangles) << s.inkRows;
  }
}

}  // namespace
}  // namespace overlay
