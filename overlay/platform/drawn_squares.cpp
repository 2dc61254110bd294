/*
 * Turns a grid of marked squares into pixel rectangles clipped to a width and height. The first
 * function hands each horizontal run of marks to a callback; the second joins matching runs of
 * touching rows into taller rectangles, relying on runs arriving top to bottom and left to right.
 */
#include <algorithm>
#include <functional>

#include "overlay/platform/window.h"

namespace overlay {

void forEachMarkedRun(const DrawnSquares& squares, int width, int height,
                      const std::function<void(const PixelRect&)>& run) {
  if (!squares.marks || squares.side <= 0) return;
  const int side = squares.side;
  for (int row = 0; row < squares.rows && row * side < height; ++row) {
    const uint8_t* marks = squares.marks + static_cast<size_t>(row) * squares.columns;
    // The last row may be cut: squares of 64 in 1080 lines leave 56 for the row at 1024.
    const int top = row * side, rowHeight = std::min(side, height - top);
    for (int column = 0; column < squares.columns;) {
      if (!marks[column]) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < squares.columns && marks[column]) ++column;
      const int x = start * side;
      if (x >= width) break;
      run({x, top, std::min(column * side, width) - x, rowHeight});
    }
  }
}

std::vector<PixelRect> rectanglesOf(const DrawnSquares& squares, int width, int height) {
  std::vector<PixelRect> rects;
  std::vector<size_t> above, current;  // rectangles ending on the previous row, this row
  size_t next = 0;                     // the first rectangle of `above` not yet passed
  int rowTop = -1;
  forEachMarkedRun(squares, width, height, [&](const PixelRect& run) {
    if (run.y != rowTop) {
      // A new row of squares; one skipped between ends every rectangle.
      if (rowTop >= 0 && run.y == rowTop + squares.side) {
        std::swap(above, current);
      } else {
        above.clear();
      }
      current.clear();
      next = 0;
      rowTop = run.y;
    }
    while (next < above.size() && rects[above[next]].x < run.x) ++next;
    // Both lists run left to right, so one forward pass finds the match. Left edge and width must
    // both agree, or the run starts its own rectangle.
    if (next < above.size() && rects[above[next]].x == run.x && rects[above[next]].w == run.w) {
      rects[above[next]].h += run.h;
      current.push_back(above[next++]);
    } else {
      // Indices stay valid when the vector grows and moves its rectangles.
      current.push_back(rects.size());
      rects.push_back(run);
    }
  });
  return rects;
}

}  // namespace overlay
