#include "overlay/embedded_files.h"

namespace overlay {

namespace {

EmbeddedFileSet setOf(std::span<const EmbeddedFile> table) {
  return EmbeddedFileSet(std::vector<EmbeddedFile>(table.begin(), table.end()));
}

}  // namespace

// Defined by the files the build generates from the lists of sheets and
// clips.
std::span<const EmbeddedFile> embeddedSpriteTable();
std::span<const EmbeddedFile> embeddedSoundTable();

std::optional<std::span<const uint8_t>> EmbeddedFileSet::read(std::string_view path) const {
  for (const EmbeddedFile& file : entries) {
    if (file.path == path) return file.bytes;
  }
  return std::nullopt;
}

const EmbeddedFileSet& embeddedSprites() {
  static const EmbeddedFileSet set = setOf(embeddedSpriteTable());
  return set;
}

const EmbeddedFileSet& embeddedSounds() {
  static const EmbeddedFileSet set = setOf(embeddedSoundTable());
  return set;
}

}  // namespace overlay
