#include <algorithm>

#include "overlay/platform/window.h"

namespace overlay {

std::vector<PixelRect> rectanglesOf(const DrawnSquares& squares, int width, int height) {
  std::vector<PixelRect> rects;
  if (!squares.marks || squares.side <= 0) return rects;
  const int side = squares.side;
  std::vector<size_t> above, current;  // rectangles ending on the previous row, this row
  for (int row = 0; row < squares.rows && row * side < height; ++row) {
    const uint8_t* marks = squares.marks + static_cast<size_t>(row) * squares.columns;
    const int top = row * side, rowHeight = std::min(side, height - top);
    current.clear();
    size_t next = 0;  // the first rectangle of `above` not yet passed
    for (int column = 0; column < squares.columns;) {
      if (!marks[column]) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < squares.columns && marks[column]) ++column;
      const int x = start * side;
      if (x >= width) break;
      const int w = std::min(column * side, width) - x;
      while (next < above.size() && rects[above[next]].x < x) ++next;
      if (next < above.size() && rects[above[next]].x == x && rects[above[next]].w == w) {
        rects[above[next]].h += rowHeight;
        current.push_back(above[next++]);
      } else {
        current.push_back(rects.size());
        rects.push_back({x, top, w, rowHeight});
      }
    }
    std::swap(above, current);
  }
  return rects;
}

}  // namespace overlay
