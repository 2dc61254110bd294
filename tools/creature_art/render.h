#pragma once

#include "image.h"
#include "species.h"

namespace creature_art {

// Sheet rows, as the display reads them: the creature facing the viewer,
// facing left, facing right (the left row mirrored) and seen from behind.
enum class Facing { Down = 0, Left = 1, Right = 2, Up = 3 };

constexpr int sheetColumns = 4;
constexpr int sheetRows = 12;
constexpr int facingRows = 4;

// Draws the whole sheet of one species: 4 columns by 12 rows of square
// cells of genes.cellSize, the walk frames in the top four rows, the rest
// transparent.
Image RenderSheet(const SpeciesGenes& genes);

}  // namespace creature_art
