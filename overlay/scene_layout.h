// SceneLayout: where one frame's creatures, banner, name plates and
// floating texts go, so that each stays inside the window, no label hides a
// creature, and labels keep off each other.
//
// The scene renderer fills it in a fixed order each frame: begin, every
// creature, what else labels should keep off (the house and its name), the
// banner, the plates, then the floating texts. A placement looks only at
// what was placed before it, so a frame always lays out the same way. All
// boxes are window pixels. The lists keep their storage from frame to
// frame: a frame allocates nothing once the largest scene has been seen.
// Frame-loop thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "overlay/canvas.h"  // ScreenBox

namespace overlay {

class SceneLayout {
 public:
  // A new frame in a window `w` by `h`; `gap` is kept between labels, their
  // creatures and the window's edges.
  void begin(float w, float h, float gap);

  // A creature whose visible picture fills `box`: returns the box moved just
  // far enough to lie inside the window (centred in a window too small for
  // it). Its arena position is the caller's; only where it is drawn moves.
  ScreenBox addCreature(ScreenBox box);
  const ScreenBox& creature(size_t index) const { return creatures[index]; }
  size_t creatureCount() const { return creatures.size(); }
  // Every creature's box as drawn, in the order added.
  const std::vector<ScreenBox>& creatureBoxes() const { return creatures; }

  // Something drawn under the labels that plates and texts keep off.
  void addObstacle(ScreenBox box);

  // The banner, at `natural` unless a creature is under it: then slid along
  // the top edge of `within` (the desktop's work area) to the nearest place
  // free of creatures, else along its bottom edge; where neither has room,
  // it stays at `natural`.
  ScreenBox placeBanner(ScreenBox natural, ScreenBox within);

  // A plate `w` by `h` for creature `index`: centred above it, else nudged
  // up past what is in the way, else leaning sideways away from it, else
  // the same below the creature (where the window's top or the banner
  // leaves no room above), else a step or two further off. Where nothing
  // is free, the place that covers least, other labels counting most.
  // Always inside the window.
  ScreenBox placePlate(size_t index, float w, float h);
  // The same for a label of something else that fills `anchor` (the
  // house's name), below it first with `belowFirst`.
  ScreenBox placeLabel(const ScreenBox& anchor, float w, float h, bool belowFirst);

  // A floating text whose box is `natural` (inside the window): stacked
  // just above the texts and labels placed before it that it would cover,
  // or below them where the window's top leaves no room. Texts placed first
  // keep their place, so the newest text goes first and older ones move up.
  ScreenBox placeText(ScreenBox natural);

 private:
  ScreenBox inWindow(ScreenBox box) const;
  // The first creature or label `box` covers; null if none.
  const ScreenBox* firstCovered(const ScreenBox& box) const;
  // How badly `box` covers creatures and labels: the areas covered, labels
  // counting more; counting stops once it reaches `enough`.
  float coveredCost(const ScreenBox& box, float enough) const;
  const ScreenBox* firstTextCovered(const ScreenBox& box) const;

  float width = 0, height = 0, gap = 0;
  std::vector<ScreenBox> creatures;
  std::vector<ScreenBox> labels;  // obstacles, the banner and placed plates
  std::vector<ScreenBox> texts;   // placed floating texts
};

// Whether two boxes share any area (touching edges do not).
bool boxesOverlap(const ScreenBox& a, const ScreenBox& b);

}  // namespace overlay
