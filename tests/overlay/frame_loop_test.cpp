// The tick schedule of the frame loop: absolute deadlines 1/60 s apart, a
// bounded catch-up, and a fresh start after a long stall; what the loop
// presents of its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "overlay/desktop_input.h"
#include "overlay/frame_loop.h"
#include "overlay/overlay_game.h"
#include "overlay/platform/window.h"
#include "tests/overlay/overlay_game_test_access.h"

namespace overlay {
namespace {

using namespace std::chrono_literals;
using Clock = TickSchedule::Clock;

TEST(TickScheduleTest, SixtyTicksASecondWithoutDrift) {
  const auto start = Clock::time_point{} + 1h;
  TickSchedule schedule(start);
  EXPECT_EQ(schedule.Due(start), 1);  // the first tick runs at once
  EXPECT_EQ(schedule.Due(start + 16ms), 0);
  EXPECT_EQ(schedule.Due(start + 17ms), 1);
  // Waking exactly at each deadline for a minute: 3600 ticks in all.
  int ticks = 2;
  while (schedule.NextDeadline() <= start + 60s) ticks += schedule.Due(schedule.NextDeadline());
  EXPECT_EQ(ticks, 3601);  // deadlines 0 .. 60 s inclusive
  EXPECT_EQ(schedule.NextDeadline() - start, std::chrono::nanoseconds(60'016'666'666));
}

TEST(TickScheduleTest, CatchesUpAFewTicksThenResynchronises) {
  const auto start = Clock::time_point{} + 1h;
  TickSchedule schedule(start);
  schedule.Due(start);
  // 50 ms late: three deadlines passed, all run.
  EXPECT_EQ(schedule.Due(start + 50ms), 3);
  EXPECT_EQ(schedule.NextDeadline(), start + std::chrono::nanoseconds(66'666'666));
  // A stall of a second runs only the cap and then counts from now.
  const auto late = start + 1s;
  EXPECT_EQ(schedule.Due(late), TickSchedule::kMaxCatchUp);
  EXPECT_EQ(schedule.NextDeadline(), late + std::chrono::nanoseconds(16'666'666));
  EXPECT_EQ(schedule.Due(late + 1ms), 0);
}

// A window that keeps what it is asked to present, copies those parts to
// its "screen" as a window system would, and closes after a number of
// polls. It counts the presents after which the screen did not show the
// frame.
class keptWindow final : public OverlayWindow {
 public:
  keptWindow(int w, int h, int polls) : width(w), height(h), pollsLeft(polls) {
    pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    screen.assign(pixels.size(), 0xAB);
  }
  FrameBuffer Frame() override { return {pixels.data(), width, height, width * 4}; }
  void Present() override { PresentParts({{0, 0, width, height}}); }
  void PresentParts(const std::vector<PixelRect>& changed) override {
    presents.push_back(changed);
    for (const PixelRect& part : changed) {
      for (int y = part.y; y < part.y + part.h; ++y) {
        const size_t at = (static_cast<size_t>(y) * width + part.x) * 4;
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(at), part.w * 4,
                    screen.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    if (screen != pixels) ++stale;
  }
  WindowStatus Poll() override {
    if (onPoll) onPoll(pollsLeft);
    return --pollsLeft > 0 ? WindowStatus::open : WindowStatus::closed;
  }
  void Raise() override {}

  int width, height, pollsLeft;
  std::vector<uint8_t> pixels, screen;
  int stale = 0;
  std::vector<std::vector<PixelRect>> presents;
  std::function<void(int)> onPoll;
};

class stillDesktop final : public DesktopInput {
 public:
  void enforceNoFocus(uintptr_t, std::string_view) override {}
  LeftClick getLeftClickPos() override { return {}; }
};

double areaOf(const std::vector<PixelRect>& parts) {
  double sum = 0;
  for (const PixelRect& part : parts) sum += static_cast<double>(part.w) * part.h;
  return sum;
}

// With no host the picture (the waiting note) never changes: it is painted
// and presented once, not 60 times a second. A frame that changes presents
// only what changed: the squares this frame and the one before draw in,
// less those whose pixels stayed as they were (the note's), and the screen
// then shows the frame exactly.
TEST(FrameLoopTest, PresentsOnlyFramesThatChangeAndOnlyTheirChangedParts) {
  stillDesktop desktop;
  OverlayGame game(640, 360);
  game.SetDesktopInput(desktop);
  keptWindow window(640, 360, 40);  // about 40 ticks: two thirds of a second
  ASSERT_TRUE(RunFrameLoop(window, game, {}));
  ASSERT_EQ(window.presents.size(), 1u);
  EXPECT_EQ(areaOf(window.presents[0]), 640.0 * 360);

  // A popup that appears halfway: what the frames draw (the popup where it
  // is and where it was, the note) is presented, not the empty rest.
  keptWindow moving(640, 360, 40);
  moving.onPoll = [&](int left) {
    if (left != 20) return;
    std::unique_lock lock(OverlayGameTestAccess::mu(game));
    OverlayGameTestAccess::popups(game) = {{"-12", {255, 107, 53, 255}, 640, 300, 0, 1.1}};
  };
  ASSERT_TRUE(RunFrameLoop(moving, game, {}));
  ASSERT_GE(moving.presents.size(), 3u);
  EXPECT_EQ(moving.stale, 0);
  for (size_t i = 1; i < moving.presents.size(); ++i) {
    EXPECT_LT(areaOf(moving.presents[i]), 640.0 * 360 / 8) << i;
    for (const PixelRect& part : moving.presents[i]) {
      EXPECT_FALSE(part.x + part.w > 600 && part.y < 40) << i;  // nothing drawn up there
      EXPECT_LT(part.y, 330) << i;  // the note at the bottom stays as it was
    }
  }
}

TEST(FrameLoopTest, DrawnSquaresBecomeFewRectanglesCutToTheFrame) {
  // 4 by 3 squares of 16 pixels over a 60 by 40 frame.
  const uint8_t marks[] = {
      1, 1, 0, 1,  //
      1, 1, 0, 1,  //
      0, 1, 1, 1,  //
  };
  const std::vector<PixelRect> want = {
      {0, 0, 32, 32},   // the first two rows' left run, one rectangle
      {48, 0, 12, 32},  // cut at the frame's right edge
      {16, 32, 44, 8},  // cut at the bottom
  };
  EXPECT_EQ(rectanglesOf({marks, 16, 4, 3}, 60, 40), want);
  EXPECT_TRUE(rectanglesOf({nullptr, 16, 4, 3}, 60, 40).empty());
}

}  // namespace
}  // namespace overlay
