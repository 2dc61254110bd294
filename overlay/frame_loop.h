// The frame loop: Update exactly 60 times a second, then Draw and present.
//
// Ticks fall on absolute deadlines of the steady clock, so rounding never
// accumulates into drift. A loop that falls behind (a slow frame, a
// suspended process) catches up a few ticks at once and then starts
// counting afresh rather than racing through a long backlog. Between
// frames the thread sleeps until the next deadline.
#pragma once

#include <chrono>
#include <cstdint>

namespace overlay {

class OverlayGame;
class OverlayWindow;
class WorkAreaWatch;

class TickSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kTicksPerSecond = 60;
  static constexpr int kMaxCatchUp = 4;

  explicit TickSchedule(Clock::time_point start) : base_(start) {}

  // Ticks due by `now` (at most kMaxCatchUp); counts them as run.
  int Due(Clock::time_point now);
  Clock::time_point NextDeadline() const { return deadline(index_); }

 private:
  Clock::time_point deadline(int64_t index) const;

  Clock::time_point base_;
  int64_t index_ = 0;  // ticks run since base_
};

struct FrameLoopOptions {
  // Writes one line a second with the update and frame counts and the
  // frame times' median and 99th percentile to stderr.
  bool reportStats = false;
  // Where the desktop's panels leave room, asked before each frame is
  // drawn; without it the cards and notes use the whole window.
  WorkAreaWatch* workArea = nullptr;
};

// Runs until the window closes (true) or the window system is lost (false).
bool RunFrameLoop(OverlayWindow& window, OverlayGame& game, const FrameLoopOptions& options);

}  // namespace overlay
