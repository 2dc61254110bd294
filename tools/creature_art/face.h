#pragma once

#include <functional>
#include <optional>

#include "geometry.h"
#include "image.h"
#include "model.h"
#include "species.h"

namespace creature_art {

// How the head was drawn into a cell, so face features land on it.
struct FaceView {
  Mat3 rotation;
  float scale;
  float originX;
  float originY;
  int sheetLeft;  // where the cell sits in the sheet
  int sheetTop;
};

// Asks the drawn cell whether pixel (x, y) shows the part `group`, and, if a
// depth is given, at about that depth: a feature is stamped only where its
// spot on the head is seen, and only onto the head's own pixels.
using SurfaceTest = std::function<bool(int x, int y, std::optional<float> depth, int group)>;

// Stamps eyes, mouth and cheeks from small pixel patterns onto the head.
// Features on the far side of the head are hidden, so the back view has
// no face and a side view shows one eye.
void StampFace(const SpeciesGenes& genes, const HeadFrame& head, const FaceView& view,
               const SurfaceTest& seen, Image& sheet);

}  // namespace creature_art
