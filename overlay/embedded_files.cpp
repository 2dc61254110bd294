#include "overlay/embedded_files.h"

namespace overlay {

// Defined by the file the build generates from the list of sheets.
std::span<const EmbeddedFile> embeddedSpriteTable();

std::optional<std::span<const uint8_t>> EmbeddedFileSet::read(std::string_view path) const {
  for (const EmbeddedFile& file : entries) {
    if (file.path == path) return file.bytes;
  }
  return std::nullopt;
}

const EmbeddedFileSet& embeddedSprites() {
  static const EmbeddedFileSet set = [] {
    std::span<const EmbeddedFile> table = embeddedSpriteTable();
    return EmbeddedFileSet(std::vector<EmbeddedFile>(table.begin(), table.end()));
  }();
  return set;
}

}  // namespace overlay
