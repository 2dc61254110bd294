#include "overlay/frame_loop.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "overlay/band_pool.h"
#include "overlay/cairo_canvas.h"
#include "overlay/overlay_game.h"
#include "overlay/platform/window.h"
#include "timing/precise_sleep.h"

namespace overlay {
namespace {

using Clock = TickSchedule::Clock;

// Nothing keeps an override-redirect window on top, so windows opened
// later would cover it until it is raised again.
constexpr auto kRaiseInterval = std::chrono::seconds(2);

// While no host is connected the picture is empty; this small note in the
// bottom left corner is all that is drawn.
constexpr std::string_view kWaitingNote = "waiting for the game\u2026";

void drawWaitingNote(CairoCanvas& canvas, const OverlayGame& game) {
  const FontFace* face = game.TextFace();
  if (!face) return;
  const auto u = static_cast<float>(game.UiScale());
  const float margin = 12 * u, padding = 8 * u, height = 26 * u;
  const float width = canvas.measureText(*face, kWaitingNote) + 2 * padding;
  // The logical screen does not depend on the outside size.
  const float top = static_cast<float>(game.Layout(0, 0).second) - margin - height;
  canvas.fillRect(margin, top, width, height, {15, 23, 42, 200});
  game.drawCenteredText(canvas, kWaitingNote, {226, 232, 240, 255}, margin + width / 2,
                        top + 5 * u);
}

// Running totals, printed about once a second so a reader can take the
// rate over any stretch of the run, and the median and 99th percentile of
// the frame times (updates, drawing and presenting) since the last line.
struct loopStats {
  Clock::time_point start;
  Clock::time_point lastReport;
  int64_t updates = 0;
  int64_t frames = 0;
  std::vector<double> frameMs;

  void report(Clock::time_point now) {
    if (now - lastReport < std::chrono::seconds(1)) return;
    lastReport = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    std::fprintf(stderr,
                 "overlay stats: seconds=%.3f updates=%lld frames=%lld frame_ms_p50=%.2f "
                 "frame_ms_p99=%.2f\n",
                 seconds, static_cast<long long>(updates), static_cast<long long>(frames),
                 percentile(0.5), percentile(0.99));
    frameMs.clear();
  }

  double percentile(double fraction) {
    if (frameMs.empty()) return 0;
    const auto at = frameMs.begin() + static_cast<std::ptrdiff_t>(fraction * (frameMs.size() - 1));
    std::nth_element(frameMs.begin(), at, frameMs.end());
    return *at;
  }
};

}  // namespace

Clock::time_point TickSchedule::deadline(int64_t index) const {
  // index * 1e9 / 60 in nanoseconds: exact on average, no drift.
  return base_ + std::chrono::nanoseconds(index * 1'000'000'000 / kTicksPerSecond);
}

int TickSchedule::Due(Clock::time_point now) {
  int due = 0;
  while (due < kMaxCatchUp && deadline(index_) <= now) {
    ++index_;
    ++due;
  }
  if (deadline(index_) <= now) {
    // Too far behind: drop the backlog and keep the rhythm from here.
    base_ = now;
    index_ = 1;
  }
  return due;
}

bool RunFrameLoop(OverlayWindow& window, OverlayGame& game, const FrameLoopOptions& options) {
  const FrameBuffer frame = window.Frame();
  // This thread records each frame's drawing while the pool's threads paint
  // it in horizontal bands, and joins them at flush (on one CPU, this thread
  // paints alone).
  BandPool bands(BandPool::FrameThreads());
  // Draws straight into the window's buffer: no copy between drawing and
  // presenting.
  CairoCanvas canvas(frame.pixels, frame.width, frame.height, frame.stride, bands);
  TickSchedule schedule(Clock::now());
  auto lastRaise = Clock::now();
  loopStats stats{Clock::now(), Clock::now(), 0, 0, {}};

  for (;;) {
    switch (window.Poll()) {
      case WindowStatus::open:
        break;
      case WindowStatus::closed:
        return true;
      case WindowStatus::connectionLost:
        return false;
    }
    const auto now = Clock::now();
    const int due = schedule.Due(now);
    for (int tick = 0; tick < due; ++tick) game.Update();
    if (due > 0) {
      game.Layout(frame.width, frame.height);
      game.Draw(canvas);
      if (!game.hubConnected()) drawWaitingNote(canvas, game);
      canvas.flush();
      window.ShowOnly({canvas.drawnSquares(), CairoCanvas::drawnSquareSide(),
                       canvas.drawnSquareColumns(), canvas.drawnSquareRows()});
      window.Present();
      stats.updates += due;
      ++stats.frames;
      if (options.reportStats) {
        stats.frameMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - now).count());
      }
    }
    if (now - lastRaise >= kRaiseInterval) {
      window.Raise();
      lastRaise = now;
    }
    if (options.reportStats) stats.report(now);
    timing::sleepUntil(schedule.NextDeadline());
  }
}

}  // namespace overlay
