#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace creature_art {

// Encodes an image as a non-interlaced 8-bit RGBA PNG. The encoder is given
// no time stamp or other varying chunk, so equal images give equal bytes.
// Returns an empty vector when libpng reports an error.
std::vector<std::uint8_t> EncodePng(const Image& image);

// Writes bytes to a file; true on success.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace creature_art
