// Sprite sheets: the creature pictures, cut into four rows of walking
// frames (down, left, right, up) on first use and cached for the run.
//
// A sheet is decoded once into one image; its frames are views into it.
// Used by the frame-loop thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "overlay/canvas.h"
#include "overlay/embedded_files.h"

namespace overlay {

// Rows of a sheet, by facing.
inline constexpr int dirDown = 0;  // towards the viewer
inline constexpr int dirLeft = 1;
inline constexpr int dirRight = 2;
inline constexpr int dirUp = 3;

// Where a sheet's pictures lie in their cells: the smallest box, in cell
// pixels from a cell's top left, that holds every frame's pixels at least
// half opaque. A sheet with none gives the whole cell.
struct CellBox {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const CellBox&, const CellBox&) = default;
};

// A sheet's four rows of frames, by facing, and where the creature lies in
// every cell of it (the same box for every frame, so whatever is laid out
// around the creature stays still while it walks and turns).
struct SpriteRows : std::array<std::vector<SpriteFrame>, 4> {
  CellBox ink;
};
using SpriteCache = std::unordered_map<std::string, SpriteRows>;

inline constexpr std::string_view kSpriteFolder = "assets/sprites/zumlets/";
inline constexpr std::string_view kFallbackSpecies = "boltail";

// PNG bytes to premultiplied pixels; nothing for bytes that do not decode
// or a picture too large to be a sprite sheet.
std::optional<Image> decodePng(std::span<const uint8_t> bytes);

// Trimmed, lower case, spaces turned into underscores; empty means boltail.
std::string normalizedSpeciesKey(std::string_view specie);

// Cuts a sheet into four rows of frames. Sheets three times as high as wide
// have four columns of square cells; other pictures a multiple of 8 high are
// taken as eight rows of roughly square cells. Only the top four rows are
// used; a picture with fewer repeats its last full row. Pictures under 4 by
// 4 give four empty rows.
SpriteRows cutSpriteSheet(const std::shared_ptr<const Image>& sheet);

// The rows for a species from `files`, falling back to the boltail sheet;
// four empty rows when neither is usable. The result is cached under the
// normalised key, failures included, so each key is read at most once.
const SpriteRows& lookupSpriteRows(SpriteCache& cache, const EmbeddedFileSet& files,
                                   std::string_view specie);

// The facing row for a direction: the larger axis wins, ties go sideways,
// and a zero vector faces right.
int facingRow(double fx, double fy);

}  // namespace overlay
