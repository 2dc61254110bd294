// The scaled view: every kind of call lands on the canvas beneath with its
// points moved about the anchor and its sizes multiplied, and nothing else.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "overlay/recording_canvas.h"
#include "overlay/scaled_canvas.h"

namespace overlay {
namespace {

// x, y, x1, y1, radius, lineWidth, scale.
using geometry = std::array<float, 7>;

geometry geometryOf(const DrawCall& c) {
  return {c.x, c.y, c.x1, c.y1, c.radius, c.lineWidth, c.scale};
}

TEST(ScaledCanvasTest, MovesPointsAboutTheAnchorAndMultipliesSizes) {
  const Color red{200, 0, 0, 255};
  const ColorScale tint{1, 0.5f, 1, 1};
  const SpriteFrame frame{std::make_shared<Image>(), 0, 0, 4, 4};
  struct row {
    const char* what;
    std::function<void(Canvas&)> draw;
    geometry want;  // at scale 2 around (100, 50)
  };
  // A rectangle's second pair is a size; a line's is its other end.
  const row rows[] = {
      {"clear", [](Canvas& c) { c.clear(); }, {0, 0, 0, 0, 0, 0, 0}},
      {"fillCircle", [&](Canvas& c) { c.fillCircle(110, 40, 5, red); }, {120, 30, 0, 0, 10, 0, 0}},
      {"strokeCircle",
       [&](Canvas& c) { c.strokeCircle(90, 60, 5, 1.5f, red); },
       {80, 70, 0, 0, 10, 3, 0}},
      {"fillRect",
       [&](Canvas& c) { c.fillRect(100, 50, 30, 20, red); },
       {100, 50, 60, 40, 0, 0, 0}},
      {"strokeRect",
       [&](Canvas& c) { c.strokeRect(104, 46, 30, 20, 2, red); },
       {108, 42, 60, 40, 0, 4, 0}},
      {"strokeLine",
       [&](Canvas& c) { c.strokeLine(90, 40, 120, 70, 2, red); },
       {80, 30, 140, 90, 0, 4, 0}},
      {"drawImage",
       [&](Canvas& c) { c.drawImage(frame, 1.5f, 96, 52, tint); },
       {92, 54, 0, 0, 0, 0, 3}},
  };
  for (const row& r : rows) {
    RecordingCanvas plain;
    r.draw(plain);
    ASSERT_EQ(plain.ops.size(), 1u) << r.what;
    const DrawOp& given = plain.ops[0];
    for (const float scale : {1.0f, 2.0f}) {
      RecordingCanvas under;
      ScaledCanvas view(under, scale, 100, 50);
      r.draw(view);
      ASSERT_EQ(under.ops.size(), 1u) << r.what;
      const DrawOp& got = under.ops[0];
      // At scale 1 the call is passed on as it was made.
      const geometry want = scale == 1 ? geometryOf(given) : r.want;
      const geometry seen = geometryOf(got);
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(seen[i], want[i]) << r.what << " at " << scale << ", field " << i;
      }
      EXPECT_EQ(got.kind, given.kind) << r.what;
      EXPECT_EQ(got.col, given.col) << r.what;
      EXPECT_EQ(got.tint, given.tint) << r.what;
      EXPECT_EQ(got.frame, given.frame) << r.what;
    }
  }
}

}  // namespace
}  // namespace overlay
