// The join card: a QR code big enough for a couch while the game waits,
// one line during a match, nothing without an address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "overlay/join_card.h"
#include "overlay/recording_canvas.h"

namespace overlay {
namespace {

constexpr Color kPaper{255, 255, 255, 255};

ScreenBox wholeOf(int w, int h) { return {0, 0, static_cast<float>(w), static_cast<float>(h)}; }
const ScreenBox kFullHD = wholeOf(1920, 1080);

// The light square behind the code, if one was drawn.
std::optional<DrawOp> paperOf(const RecordingCanvas& screen) {
  for (const DrawOp& op : screen.opsOf(DrawKind::fillRect)) {
    if (op.col == kPaper) return op;
  }
  return std::nullopt;
}

bool drewText(const RecordingCanvas& screen, std::string_view part) {
  auto texts = screen.opsOf(DrawKind::text);
  return std::any_of(texts.begin(), texts.end(),
                     [&](const DrawOp& op) { return op.text.find(part) != std::string::npos; });
}

TEST(JoinCard, CodeOfTheAddressOrNone) {
  auto code = MakeJoinCode("http://192.168.1.20:47852/");
  ASSERT_TRUE(code);
  EXPECT_EQ(code->address, "http://192.168.1.20:47852/");
  EXPECT_GE(code->size, 21);  // the smallest QR code
  EXPECT_EQ(code->dark.size(), static_cast<size_t>(code->size * code->size));
  EXPECT_TRUE(code->isDark(0, 0));  // the corner finder pattern
  EXPECT_FALSE(MakeJoinCode(""));
}

TEST(JoinCard, WaitingShowsACodeForTheCouchInACorner) {
  auto code = MakeJoinCode("http://192.168.1.20:47852/");
  ASSERT_TRUE(code);
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}, std::pair{1280, 720}}) {
    RecordingCanvas screen(w, h);
    DrawJoinCard(screen, *code, "warm_up", wholeOf(w, h), h / 1080.0f);
    auto paper = paperOf(screen);
    ASSERT_TRUE(paper) << w;
    // At least about 200 px on a 1080-line screen, and as large relative to others.
    EXPECT_GE(paper->x1, 200.0f * h / 1080) << w;
    EXPECT_EQ(paper->x1, paper->y1);
    // In the bottom-left corner, clear of the arena's middle.
    EXPECT_LT(paper->x + paper->x1, w * 0.3f) << w;
    EXPECT_GT(paper->y, h * 0.5f) << w;
    EXPECT_TRUE(drewText(screen, "http://192.168.1.20:47852/")) << w;
  }
}

TEST(JoinCard, GatheringPlayersShowsTheCardAMatchASmallCornerCode) {
  auto code = MakeJoinCode("http://10.0.0.7:47852/");
  ASSERT_TRUE(code);
  // The second child's join starts the countdown at once: the card stays.
  RecordingCanvas gathering;
  DrawJoinCard(gathering, *code, "countdown", kFullHD, 1);
  ASSERT_TRUE(paperOf(gathering));
  EXPECT_GE(paperOf(gathering)->x1, 200.0f);
  for (const char* phase : {"fighting", "ended"}) {
    RecordingCanvas screen;
    const ScreenBox box = DrawJoinCard(screen, *code, phase, kFullHD, 1);
    auto paper = paperOf(screen);
    ASSERT_TRUE(paper) << phase;
    // Small, in whole pixels of at least 3 per module, in the corner.
    const float module = paper->x1 / (code->size + 8);
    EXPECT_FLOAT_EQ(module, std::floor(module)) << phase;
    EXPECT_GE(module, 3.0f) << phase;
    EXPECT_LE(paper->x1, 130.0f) << phase;
    EXPECT_LT(box.right(), 1920 * 0.2f) << phase;
    EXPECT_GT(box.y, 1080 * 0.8f) << phase;
    EXPECT_TRUE(drewText(screen, "http://10.0.0.7:47852/")) << phase;
    EXPECT_EQ(screen.opsOf(DrawKind::text).size(), 1u) << phase;
  }
}

TEST(JoinCard, APadlockOnlyWhileNoNewPlayersMayJoin) {
  auto code = MakeJoinCode("http://10.0.0.7:47852/");
  ASSERT_TRUE(code);
  for (const char* phase : {"warm_up", "fighting"}) {
    RecordingCanvas open, locked;
    const ScreenBox box = DrawJoinCard(open, *code, phase, kFullHD, 1, false);
    DrawJoinCard(locked, *code, phase, kFullHD, 1, true);
    // The padlock's shackle is the only ring on the card.
    EXPECT_TRUE(open.opsOf(DrawKind::strokeCircle).empty()) << phase;
    const auto rings = locked.opsOf(DrawKind::strokeCircle);
    ASSERT_FALSE(rings.empty()) << phase;
    EXPECT_NEAR(rings.back().x, box.right(), 30) << phase;
    EXPECT_NEAR(rings.back().y, box.y, 30) << phase;
  }
}

// With no game linked (the empty picture has no phase) the address may be
// dead: nothing is drawn, so the waiting note stands alone.
TEST(JoinCard, NothingWithoutAGame) {
  auto code = MakeJoinCode("http://10.0.0.7:47852/");
  ASSERT_TRUE(code);
  RecordingCanvas screen;
  DrawJoinCard(screen, *code, "", kFullHD, 1);
  EXPECT_TRUE(screen.ops.empty());
}

}  // namespace
}  // namespace overlay
