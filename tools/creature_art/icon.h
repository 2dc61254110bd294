#pragma once

#include <cstdint>
#include <vector>

#include "image.h"

namespace creature_art {

// The program's icon at `size` by `size` pixels: the first walk frame
// (facing the viewer) of `sheet`, cut to its opaque pixels, centred with a
// small margin. Whole-pixel enlargement keeps the pixel art crisp; smaller
// sizes are averaged down from the largest whole-pixel picture.
Image IconPicture(const Image& sheet, int cellSize, int size);

// A Windows .ico file holding `pictures` (square, 256 px at most): pictures
// below 256 px as 32-bit bitmaps, the 256 px one as PNG, as Windows reads
// them.
std::vector<std::uint8_t> EncodeIco(const std::vector<Image>& pictures);

}  // namespace creature_art
