#pragma once

#include <vector>

#include "color.h"
#include "geometry.h"
#include "species.h"

namespace creature_art {

// One solid piece of a creature. Pieces of the same group (say the links
// of one tail) blend into each other; where pieces of different groups
// overlap the renderer draws a dividing line.
struct Ellipsoid {
  Vec3 center;
  Vec3 radii;
  Mat3 axes;
  Rgb color;
  int group = 0;
};

// Where the face goes: the head ellipsoid, unrotated, in model space.
struct HeadFrame {
  Vec3 center;
  Vec3 radii;
  int group = 0;
  bool hasBeak = false;
  bool hasSnout = false;
};

// A creature in one walking pose, in model space: y up from the ground,
// z towards the way it faces, units of one pixel on a 32-pixel cell.
struct PosedModel {
  std::vector<Ellipsoid> parts;
  HeadFrame head;
};

constexpr int walkFrameCount = 4;

// Builds the creature of these genes in walk frame 0..3.
PosedModel BuildPosedModel(const SpeciesGenes& genes, int frame);

}  // namespace creature_art
