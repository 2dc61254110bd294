// The tick schedule of the frame loop: absolute deadlines 1/60 s apart, a
// bounded catch-up, and a fresh start after a long stall.
#include <gtest/gtest.h>

#include "overlay/frame_loop.h"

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

}  // namespace
}  // namespace overlay
