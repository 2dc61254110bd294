#include "overlay/frame_loop.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "overlay/band_pool.h"
#include "overlay/cairo_canvas.h"
#include "overlay/frame_record.h"
#include "overlay/overlay_game.h"
#include "overlay/platform/window.h"
#include "overlay/platform/work_area.h"
#include "timing/precise_sleep.h"

namespace overlay {
namespace {

using Clock = TickSchedule::Clock;

// Nothing keeps an override-redirect window on top, so windows opened
// later would cover it until it is raised again.
constexpr auto kRaiseInterval = std::chrono::seconds(2);

// While no host is connected the picture is empty; this small note in the
// bottom left corner of the work area is all that is drawn.
constexpr std::string_view kWaitingNote = "waiting for the game\u2026";

// A picture that stays the same this many frames in a row is calm: from
// then on it is looked at only every kCalmTicks ticks, until it changes.
constexpr int kCalmFrames = 30;
constexpr int kCalmTicks = 6;

void drawWaitingNote(Canvas& canvas, const OverlayGame& game) {
  const FontFace* face = game.TextFace();
  if (!face) return;
  const auto u = static_cast<float>(game.UiScale());
  const float margin = 12 * u, padding = 8 * u, height = 26 * u;
  const float width = canvas.measureText(*face, kWaitingNote) + 2 * padding;
  const ScreenBox area = game.WorkArea();
  const float left = area.x + margin, top = area.bottom() - margin - height;
  canvas.fillRect(left, top, width, height, {15, 23, 42, 200});
  game.drawCenteredText(canvas, kWaitingNote, {226, 232, 240, 255}, left + width / 2, top + 5 * u);
}

double percentile(std::vector<double>& samples, double share) {
  if (samples.empty()) return 0;
  const auto at = static_cast<size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                   samples.end());
  return samples[at];
}

// Running totals, printed about once a second so a reader can take the
// rate over any stretch of the run, with the median and 99th percentile
// (milliseconds) of the frame times (updates, drawing and presenting), of
// the drawing and of the presenting since the last line, and the share of
// the window presented per presented frame.
struct loopStats {
  Clock::time_point start;
  Clock::time_point lastReport;
  int64_t updates = 0;
  int64_t frames = 0;   // frames presented
  int64_t skipped = 0;  // frames looked at and found unchanged
  std::vector<double> frameMs, drawMs, presentMs;
  double presentedPixels = 0;
  double windowPixels = 1;

  void presented(Clock::duration draw, Clock::duration present, double pixels) {
    ++frames;
    drawMs.push_back(std::chrono::duration<double, std::milli>(draw).count());
    presentMs.push_back(std::chrono::duration<double, std::milli>(present).count());
    presentedPixels += pixels;
  }

  void report(Clock::time_point now) {
    if (now - lastReport < std::chrono::seconds(1)) return;
    lastReport = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double shown = drawMs.empty() ? 0 : presentedPixels / static_cast<double>(drawMs.size());
    std::fprintf(stderr,
                 "overlay stats: seconds=%.3f updates=%lld frames=%lld frame_ms_p50=%.2f "
                 "frame_ms_p99=%.2f skipped=%lld draw_p50_ms=%.2f draw_p99_ms=%.2f "
                 "present_p50_ms=%.2f present_p99_ms=%.2f presented_kpx=%.0f "
                 "presented_share=%.3f\n",
                 seconds, static_cast<long long>(updates), static_cast<long long>(frames),
                 percentile(frameMs, 0.5), percentile(frameMs, 0.99),
                 static_cast<long long>(skipped), percentile(drawMs, 0.5), percentile(drawMs, 0.99),
                 percentile(presentMs, 0.5), percentile(presentMs, 0.99), shown / 1000,
                 shown / windowPixels);
    frameMs.clear();
    drawMs.clear();
    presentMs.clear();
    presentedPixels = 0;
  }
};

// The parts of the window a new frame changes: what the frame on screen
// drew and what the new one draws. All of it while either is not known.
class changedParts {
 public:
  changedParts(int width, int height) : w(width), h(height) {}

  // The parts to present for the canvas's new frame; remembers its squares.
  const std::vector<PixelRect>& of(const CairoCanvas& canvas) {
    const uint8_t* drawn = canvas.drawnSquares();
    const int columns = canvas.drawnSquareColumns(), rows = canvas.drawnSquareRows();
    const size_t count = static_cast<size_t>(columns) * rows;
    if (!drawn || !known) {
      parts.assign(1, {0, 0, w, h});
    } else {
      both.resize(count);
      for (size_t i = 0; i < count; ++i) both[i] = drawn[i] | onScreen[i];
      parts = rectanglesOf({both.data(), CairoCanvas::drawnSquareSide(), columns, rows}, w, h);
    }
    known = drawn != nullptr;
    if (drawn) onScreen.assign(drawn, drawn + count);
    return parts;
  }

  static double area(const std::vector<PixelRect>& parts) {
    double sum = 0;
    for (const PixelRect& part : parts) sum += static_cast<double>(part.w) * part.h;
    return sum;
  }

 private:
  int w, h;
  bool known = false;
  std::vector<uint8_t> onScreen, both;
  std::vector<PixelRect> parts;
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
  // This thread hands each frame's drawing to the canvas while the pool's
  // threads paint it in horizontal bands, and joins them at flush (on one
  // CPU, this thread paints alone).
  BandPool bands(BandPool::FrameThreads());
  // Draws straight into the window's buffer: no copy between drawing and
  // presenting.
  CairoCanvas canvas(frame.pixels, frame.width, frame.height, frame.stride, bands);
  // Each frame is first recorded; one that draws what the frame on screen
  // drew is neither painted nor presented.
  FrameRecord next(frame.width, frame.height), onScreen(frame.width, frame.height);
  bool anyShown = false;
  int calmFrames = 0, ticksToLook = 0;
  changedParts changes(frame.width, frame.height);
  TickSchedule schedule(Clock::now());
  auto lastRaise = Clock::now();
  loopStats stats;
  stats.start = stats.lastReport = Clock::now();
  stats.windowPixels = std::max(1.0, static_cast<double>(frame.width) * frame.height);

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
    stats.updates += due;
    ticksToLook -= due;
    if (due > 0 && ticksToLook <= 0) {
      const auto drawStart = Clock::now();
      game.Layout(frame.width, frame.height);
      if (options.workArea) {
        const PixelRect free = options.workArea->Current();
        game.SetWorkArea({static_cast<float>(free.x), static_cast<float>(free.y),
                          static_cast<float>(free.w), static_cast<float>(free.h)});
      }
      next.reset();
      game.Draw(next);
      if (!game.hubConnected()) drawWaitingNote(next, game);
      if (anyShown && next.sameAs(onScreen)) {
        ++stats.skipped;
        ++calmFrames;
      } else {
        calmFrames = 0;
        next.replay(canvas);
        canvas.flush();
        const auto presentStart = Clock::now();
        const std::vector<PixelRect>& parts = changes.of(canvas);
        window.ShowOnly({canvas.drawnSquares(), CairoCanvas::drawnSquareSide(),
                         canvas.drawnSquareColumns(), canvas.drawnSquareRows()});
        window.PresentParts(parts);
        const auto presented = Clock::now();
        const double handedOver = window.HandedOverPixels();
        stats.presented(presentStart - drawStart, presented - presentStart,
                        handedOver >= 0 ? handedOver : changedParts::area(parts));
        stats.frameMs.push_back(std::chrono::duration<double, std::milli>(presented - now).count());
        std::swap(next, onScreen);
        anyShown = true;
      }
      ticksToLook = calmFrames >= kCalmFrames ? kCalmTicks : 1;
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
