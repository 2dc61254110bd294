// A read-only set of files carried inside the program, looked up by path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace overlay {

struct EmbeddedFile {
  std::string_view path;
  std::span<const uint8_t> bytes;
};

class EmbeddedFileSet {
 public:
  EmbeddedFileSet() = default;
  explicit EmbeddedFileSet(std::vector<EmbeddedFile> files) : entries(std::move(files)) {}

  // The bytes of the file at `path`, or nothing when the set lacks it.
  std::optional<std::span<const uint8_t>> read(std::string_view path) const;
  const std::vector<EmbeddedFile>& files() const { return entries; }

 private:
  std::vector<EmbeddedFile> entries;
};

// The creature sprite sheets, "assets/sprites/zumlets/<key>.png", copied in
// at build time; empty when the build had no sheets.
const EmbeddedFileSet& embeddedSprites();
// The sound clips, "assets/sounds/<name>.wav", made at build time; empty
// when the build had none.
const EmbeddedFileSet& embeddedSounds();

}  // namespace overlay
