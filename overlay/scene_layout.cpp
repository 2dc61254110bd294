#include "overlay/scene_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace overlay {
namespace {

float centreX(const ScreenBox& box) { return box.x + box.w / 2; }

float overlapArea(const ScreenBox& a, const ScreenBox& b) {
  const float w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
  const float h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// `box` moved along one axis into [low, high]; centred where it is too long.
float clampSpan(float at, float length, float low, float high) {
  if (length > high - low) return (low + high - length) / 2;
  return std::clamp(at, low, high - length);
}

const ScreenBox* firstOverlapping(const std::vector<ScreenBox>& boxes, const ScreenBox& box) {
  const auto found = std::find_if(boxes.begin(), boxes.end(),
                                  [&](const ScreenBox& other) { return boxesOverlap(box, other); });
  return found == boxes.end() ? nullptr : &*found;
}

}  // namespace

bool boxesOverlap(const ScreenBox& a, const ScreenBox& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

void SceneLayout::begin(float w, float h, float labelGap) {
  width = w, height = h, gap = labelGap;
  creatures.clear();
  labels.clear();
  texts.clear();
}

ScreenBox SceneLayout::addCreature(ScreenBox box) {
  box.x = clampSpan(box.x, box.w, 0, width);
  box.y = clampSpan(box.y, box.h, 0, height);
  creatures.push_back(box);
  return box;
}

void SceneLayout::addObstacle(ScreenBox box) { labels.push_back(box); }

ScreenBox SceneLayout::inWindow(ScreenBox box) const {
  box.x = clampSpan(box.x, box.w, gap, width - gap);
  box.y = clampSpan(box.y, box.h, gap, height - gap);
  return box;
}

const ScreenBox* SceneLayout::firstCovered(const ScreenBox& box) const {
  if (const ScreenBox* creature = firstOverlapping(creatures, box)) return creature;
  return firstOverlapping(labels, box);
}

float SceneLayout::coveredCost(const ScreenBox& box, float enough) const {
  // A label over a label hides words; over a creature only a part of it.
  constexpr float kLabelWeight = 4;
  float cost = 0;
  for (const ScreenBox& other : labels) {
    cost += kLabelWeight * overlapArea(box, other);
    if (cost >= enough) return cost;
  }
  for (const ScreenBox& other : creatures) {
    cost += overlapArea(box, other);
    if (cost >= enough) return cost;
  }
  return cost;
}

ScreenBox SceneLayout::placeBanner(ScreenBox natural, ScreenBox within) {
  const auto freeOfCreatures = [&](const ScreenBox& box) {
    return std::none_of(creatures.begin(), creatures.end(),
                        [&](const ScreenBox& c) { return boxesOverlap(box, c); });
  };
  // Along one edge: the free place nearest the middle, beside a creature
  // in that band or at the middle itself.
  const auto alongEdge = [&](float top, ScreenBox& found) {
    ScreenBox best{};
    float bestShift = std::numeric_limits<float>::infinity();
    const auto consider = [&](float left) {
      ScreenBox box{clampSpan(left, natural.w, within.x, within.right()), top, natural.w,
                    natural.h};
      const float shift = std::abs(box.x - natural.x);
      if (shift < bestShift && freeOfCreatures(box)) best = box, bestShift = shift;
    };
    consider(natural.x);
    for (const ScreenBox& c : creatures) {
      if (c.y >= top + natural.h || c.bottom() <= top) continue;
      consider(c.x - gap - natural.w);
      consider(c.right() + gap);
    }
    if (!std::isfinite(bestShift)) return false;
    found = best;
    return true;
  };
  ScreenBox banner = natural;
  if (!alongEdge(natural.y, banner)) {
    // The bottom edge, as far in from it as the natural place is from the top.
    const float fromTop = natural.y - within.y;
    if (!alongEdge(within.bottom() - fromTop - natural.h, banner)) banner = natural;
  }
  labels.push_back(banner);
  return banner;
}

ScreenBox SceneLayout::placePlate(size_t index, float w, float h) {
  return placeLabel(creatures.at(index), w, h, false);
}

ScreenBox SceneLayout::placeLabel(const ScreenBox& own, float w, float h, bool belowFirst) {
  const float left = centreX(own) - w / 2;
  ScreenBox best{};
  float bestCost = std::numeric_limits<float>::infinity();
  // True when `box` is free; remembers the least harmful place tried.
  const auto tryAt = [&](const ScreenBox& box) {
    const float cost = coveredCost(box, bestCost);
    if (cost < bestCost) best = box, bestCost = cost;
    return cost <= 0;
  };
  // Away from what it covers, as far as that takes, by half its width at most.
  const auto leanAway = [&](const ScreenBox& box, const ScreenBox& in) {
    ScreenBox leaned = box;
    leaned.x = centreX(in) <= centreX(box) ? in.right() + gap : in.x - gap - w;
    if (std::abs(leaned.x - left) > w / 2) return box;
    return inWindow(leaned);
  };
  const auto take = [&](const ScreenBox& box) {
    labels.push_back(box);
    return box;
  };
  ScreenBox starts[2];
  float away = 1;  // the way from what the label's first place covers
  for (const bool above : {!belowFirst, belowFirst}) {
    const ScreenBox start = inWindow({left, above ? own.y - gap - h : own.bottom() + gap, w, h});
    starts[above ? 0 : 1] = start;
    const ScreenBox* covered = firstCovered(start);
    if (!covered) return take(start);
    if (above != belowFirst) away = centreX(*covered) <= centreX(start) ? 1 : -1;
    tryAt(start);
    // Past what is in the way, up above or down below, by a plate's height
    // at most.
    ScreenBox nudged = start;
    nudged.y = above ? covered->y - gap - h : covered->bottom() + gap;
    nudged = inWindow(nudged);
    const bool nudges = nudged.y != start.y && std::abs(nudged.y - start.y) <= h + gap;
    if (nudges && tryAt(nudged)) return take(nudged);
    if (const ScreenBox leaned = leanAway(start, *covered); tryAt(leaned)) return take(leaned);
    if (nudges) {
      if (const ScreenBox* next = firstCovered(nudged)) {
        if (const ScreenBox leaned = leanAway(nudged, *next); tryAt(leaned)) return take(leaned);
      }
    }
  }
  // A pile-up: beside what it labels, or whole steps further up (or down),
  // straight or leaning, the nearer first.
  const float besideY = own.y + own.h / 2 - h / 2;
  for (const float side : {away, -away}) {
    const float x = side > 0 ? own.right() + gap : own.x - gap - w;
    if (tryAt(inWindow({x, besideY, w, h}))) return take(inWindow({x, besideY, w, h}));
  }
  constexpr int kStepsUp = 4, kStepsDown = 2;
  for (int step = 1; step <= kStepsUp + kStepsDown; ++step) {
    const bool up = step <= kStepsUp;
    ScreenBox level = starts[up ? 0 : 1];
    level.y += (up ? -step : step - kStepsUp) * (h + gap);
    for (const float lean : {0.0f, away / 2, -away / 2, away, -away}) {
      ScreenBox moved = level;
      moved.x += lean * w;
      moved = inWindow(moved);
      if (tryAt(moved)) return take(moved);
    }
  }
  return take(best);
}

const ScreenBox* SceneLayout::firstTextCovered(const ScreenBox& box) const {
  if (const ScreenBox* text = firstOverlapping(texts, box)) return text;
  return firstOverlapping(labels, box);
}

ScreenBox SceneLayout::placeText(ScreenBox natural) {
  // Outlined texts touch when stacked line on line: half a gap between.
  const float apart = gap / 2;
  ScreenBox box = natural;
  bool downward = false;
  // Each step clears one placed text or label, going up and then perhaps
  // down.
  for (size_t step = 0; step <= 2 * (texts.size() + labels.size()) + 1; ++step) {
    const ScreenBox* covered = firstTextCovered(box);
    if (!covered) break;
    if (!downward && covered->y - apart - box.h >= gap) {
      box.y = covered->y - apart - box.h;
      continue;
    }
    if (!downward) {
      // No room above: from the start again, stacking downwards.
      downward = true;
      box = natural;
      if (!firstTextCovered(box)) break;
      covered = firstTextCovered(box);
    }
    if (covered->bottom() + apart + box.h > height - gap) {
      box = natural;  // a full column: better over another than outside
      break;
    }
    box.y = covered->bottom() + apart;
  }
  texts.push_back(box);
  return box;
}

}  // namespace overlay
