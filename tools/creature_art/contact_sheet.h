#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace creature_art {

// One species for the review picture: its label (key and element) and
// its finished sheet.
struct ContactEntry {
  std::string label;
  const Image* sheet;
};

// Lays the species out in species.txt order, left to right and top to
// bottom, five to a line. Each tile shows the first walk frame of the four
// rows (down, left, right, up) side by side on a checkerboard, doubled in
// size, with the label printed beneath in a small pixel font.
Image RenderContactSheet(const std::vector<ContactEntry>& entries);

}  // namespace creature_art
