#include "overlay/frame_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
// the drawing and of the presenting since the last line, and the area,
// share of the window and number of rectangles presented per frame.
struct loopStats {
  Clock::time_point start;
  Clock::time_point lastReport;
  int64_t updates = 0;
  int64_t frames = 0;   // frames presented
  int64_t skipped = 0;  // frames looked at and found unchanged
  std::vector<double> frameMs, drawMs, presentMs;
  double presentedPixels = 0;
  double presentedParts = 0;
  double windowPixels = 1;

  void presented(Clock::duration draw, Clock::duration present, double pixels, size_t parts) {
    presentedParts += static_cast<double>(parts);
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
    const double parts = drawMs.empty() ? 0 : presentedParts / static_cast<double>(drawMs.size());
    std::fprintf(stderr,
                 "overlay stats: seconds=%.3f updates=%lld frames=%lld frame_ms_p50=%.2f "
                 "frame_ms_p99=%.2f skipped=%lld draw_p50_ms=%.2f draw_p99_ms=%.2f "
                 "present_p50_ms=%.2f present_p99_ms=%.2f presented_kpx=%.0f "
                 "presented_share=%.3f presented_parts=%.1f\n",
                 seconds, static_cast<long long>(updates), static_cast<long long>(frames),
                 percentile(frameMs, 0.5), percentile(frameMs, 0.99),
                 static_cast<long long>(skipped), percentile(drawMs, 0.5), percentile(drawMs, 0.99),
                 percentile(presentMs, 0.5), percentile(presentMs, 0.99), shown / 1000,
                 shown / windowPixels, parts);
    frameMs.clear();
    drawMs.clear();
    presentMs.clear();
    presentedPixels = 0;
    presentedParts = 0;
  }
};

// Every part presented costs the window system about as much as a
// thousand pixels more of one: parts are joined into their bounding box
// where that adds at most this many pixels that neither holds.
constexpr double kJoinWaste = 1024;
// Parts further apart than this, one above the other, are never joined.
constexpr int kJoinReach = 16;

double areaOf(const PixelRect& r) { return static_cast<double>(r.w) * r.h; }

PixelRect boundingBox(const PixelRect& a, const PixelRect& b) {
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

double overlapOf(const PixelRect& a, const PixelRect& b) {
  const int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? static_cast<double>(w) * h : 0;
}

// Parts sorted by top (as rectanglesOf gives them) joined where that pays;
// they still cover every pixel they covered.
std::vector<PixelRect> joinNearParts(const std::vector<PixelRect>& parts) {
  std::vector<PixelRect> joined;
  std::vector<size_t> open;  // indices into `joined` that later parts may still reach
  for (const PixelRect& part : parts) {
    // Joined parts ending well above this one cannot reach any later part.
    std::erase_if(open, [&](size_t i) { return joined[i].y + joined[i].h + kJoinReach < part.y; });
    PixelRect grown = part;
    size_t into = joined.size();  // the open part `grown` replaces, if any
    for (bool joinedOne = true; joinedOne;) {
      joinedOne = false;
      for (size_t k = 0; k < open.size(); ++k) {
        const size_t i = open[k];
        if (i == into) continue;
        const PixelRect box = boundingBox(joined[i], grown);
        const double waste =
            areaOf(box) - areaOf(joined[i]) - areaOf(grown) + overlapOf(joined[i], grown);
        if (waste > kJoinWaste) continue;
        if (into != joined.size()) {
          // `grown` already stands in an open part: that one goes.
          joined[into] = {};
          std::erase(open, into);
        }
        joined[i] = grown = box;
        into = i;
        joinedOne = true;
        break;
      }
    }
    if (into == joined.size()) {
      open.push_back(joined.size());
      joined.push_back(grown);
    }
  }
  std::erase_if(joined, [](const PixelRect& r) { return r.w <= 0 || r.h <= 0; });
  return joined;
}

// The parts of the window a new frame changes. Only the squares the frame
// on screen drew and the new one draws can differ (all of the window while
// either is not known); of those, only the quarters whose pixels differ
// from what was presented last go to the window system, which copies and
// composites every pixel it is given: a creature that moves leaves much of
// its plate as it was.
class changedParts {
 public:
  explicit changedParts(const FrameBuffer& frame)
      : buffer(frame),
        columns((frame.width + kSide - 1) / kSide),
        rows((frame.height + kSide - 1) / kSide),
        shown(static_cast<size_t>(columns) * rows * kSide * kSide) {}

  // The parts to present for the canvas's new frame, whose pixels are in
  // the buffer; remembers its squares and what it shows.
  const std::vector<PixelRect>& of(const CairoCanvas& canvas) {
    const uint8_t* drawn = canvas.drawnSquares();
    const size_t count = static_cast<size_t>(columns) * rows;
    const bool sameGrid = canvas.drawnSquareColumns() == columns &&
                          canvas.drawnSquareRows() == rows &&
                          CairoCanvas::drawnSquareSide() == kSide;
    if (!drawn || !known || !sameGrid) {
      parts.assign(1, {0, 0, buffer.width, buffer.height});
      for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) takeChanges(column, row);
      }
    } else {
      changed.assign(4 * count, 0);
      for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
          const size_t at = static_cast<size_t>(row) * columns + column;
          if (!(drawn[at] | onScreen[at])) continue;
          const unsigned quarters = takeChanges(column, row);
          uint8_t* top = &changed[(2 * static_cast<size_t>(row)) * 2 * columns + 2 * column];
          uint8_t* bottom = top + 2 * columns;
          top[0] = quarters & 1, top[1] = (quarters >> 1) & 1;
          bottom[0] = (quarters >> 2) & 1, bottom[1] = (quarters >> 3) & 1;
        }
      }
      parts = joinNearParts(rectanglesOf({changed.data(), kSide / 2, 2 * columns, 2 * rows},
                                         buffer.width, buffer.height));
    }
    known = drawn != nullptr && sameGrid;
    if (known) onScreen.assign(drawn, drawn + count);
    return parts;
  }

  static double area(const std::vector<PixelRect>& parts) {
    double sum = 0;
    for (const PixelRect& part : parts) sum += static_cast<double>(part.w) * part.h;
    return sum;
  }

 private:
  static constexpr int kSide = 16;

  // Which quarters of the square differ from what was presented (bits:
  // top left, top right, bottom left, bottom right); the square is then
  // remembered as presented now. The remembered pixels lie square by
  // square, so that looking at one square reads one stretch of memory.
  unsigned takeChanges(int column, int row) {
    const int x0 = column * kSide, y0 = row * kSide;
    const int w = std::min(kSide, buffer.width - x0), h = std::min(kSide, buffer.height - y0);
    uint32_t* kept = &shown[(static_cast<size_t>(row) * columns + column) * kSide * kSide];
    const auto now = [&](int y) {
      return reinterpret_cast<const uint32_t*>(buffer.pixels +
                                               static_cast<size_t>(y0 + y) * buffer.stride) +
             x0;
    };
    uint64_t differ[4] = {};
    if (w == kSide) {
      // Whole rows of a square as words: the common case, kept fast. A
      // half whose two quarters both differ is not read further.
      for (int y = 0; y < h; ++y) {
        const int half = y < kSide / 2 ? 0 : 2;
        if (differ[half] && differ[half + 1]) {
          if (half == 2) break;
          y = kSide / 2 - 1;
          continue;
        }
        uint64_t a[kSide / 2], b[kSide / 2];
        std::memcpy(a, now(y), sizeof a);
        std::memcpy(b, kept + y * kSide, sizeof b);
        uint64_t left = 0, right = 0;
        for (int i = 0; i < kSide / 4; ++i) left |= a[i] ^ b[i];
        for (int i = kSide / 4; i < kSide / 2; ++i) right |= a[i] ^ b[i];
        differ[half] |= left;
        differ[half + 1] |= right;
      }
    } else {
      for (int y = 0; y < h; ++y) {
        const uint32_t* from = now(y);
        for (int x = 0; x < w; ++x) {
          differ[(y < kSide / 2 ? 0 : 2) + (x < kSide / 2 ? 0 : 1)] |=
              from[x] ^ kept[y * kSide + x];
        }
      }
    }
    const unsigned quarters =
        (differ[0] != 0) | (differ[1] != 0) << 1 | (differ[2] != 0) << 2 | (differ[3] != 0) << 3;
    if (quarters) {
      for (int y = 0; y < h; ++y) std::memcpy(kept + y * kSide, now(y), w * sizeof(uint32_t));
    }
    return quarters;
  }

  FrameBuffer buffer;
  int columns = 0, rows = 0;
  std::vector<uint32_t> shown;  // the pixels as last presented, square by square
  bool known = false;
  std::vector<uint8_t> onScreen, changed;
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
  changedParts changes(frame);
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
                        handedOver >= 0 ? handedOver : changedParts::area(parts), parts.size());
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
