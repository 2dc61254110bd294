// FontFace: the one text face of the display, a bold sans-serif TrueType
// font carried inside the program, at 14 pixels (em size), with the
// system's fonts behind it for the characters it lacks.
//
// It lays text out itself (hinted advances, whole pixels, no kerning), so
// every canvas measures and places glyphs alike. A character the carried
// face lacks comes from the first system font that has it (found once per
// character, then kept); one that no font has is the carried face's
// missing-glyph box. Colour glyphs (emoji) are kept as pictures at the
// face's size, scaled from a bitmap font's fixed size where need be. Used
// by the frame-loop thread only: the FreeType faces are not safe to share
// between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace overlay {

inline constexpr float kTextPixelSize = 14;
// The match's calls (the countdown, "FIGHT!"), across a room.
inline constexpr float kHeadlinePixelSize = 120;

// Code points of UTF-8 text; a malformed byte becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view utf8);
// The code point starting at byte `pos` (which must be inside the text);
// moves `pos` past it.
char32_t nextCodePoint(std::string_view utf8, size_t& pos);

struct PlacedGlyph {
  uint32_t index = 0;  // glyph index in its face; 0 is the missing-glyph box
  float x = 0;         // pen position, from the start of the line
  uint32_t face = 0;   // 0: the carried face; n: fallback face n
  bool color = false;  // drawn from its colorGlyph picture, in its own colours
};

// A colour glyph as a picture: premultiplied 0xAARRGGBB, row by row, its
// top left `left` pixels right of the pen and `top` above the baseline.
struct ColorGlyph {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// A font file of the system, and the face's number inside it.
struct FontFile {
  std::string path;
  int index = 0;
  friend bool operator==(const FontFile&, const FontFile&) = default;
};

// The system font file that has a glyph for the character, if any: through
// fontconfig on Linux, from the Windows fonts folder on Windows; a colour
// font first, then a bold one. Slow (a search of the installed fonts);
// FontFace asks once per character.
bool findSystemFontFor(char32_t codePoint, FontFile& file);

struct FontFace {
  // The embedded bold face at `pixelSize`; null if it cannot be loaded.
  static std::shared_ptr<FontFace> LoadEmbedded(float pixelSize = kTextPixelSize);
  // A face from TrueType bytes that outlive it; null if FreeType rejects them.
  static std::shared_ptr<FontFace> FromBytes(std::span<const uint8_t> bytes, float pixelSize);

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  float pixelSize() const { return size; }
  // Distance from the top of the line box to the baseline.
  float ascent() const { return ascender; }
  float lineHeight() const { return height; }
  std::span<const uint8_t> bytes() const { return data; }

  // Whether the carried face itself has the character.
  bool hasGlyph(char32_t codePoint) const;
  // Advance width of the text, fallback glyphs and missing-glyph boxes
  // included.
  float advance(std::string_view utf8) const;
  float advance(char32_t codePoint) const;
  // Glyphs of the text with their faces and pen positions. Variation
  // selectors and joiners take no room: without shaping they would show
  // as boxes beside the emoji they belong to.
  std::vector<PlacedGlyph> layout(std::string_view utf8) const;
  // The picture of a glyph laid out with `color` set, made on first use
  // and kept as long as the face; null if it cannot be rendered.
  const ColorGlyph* colorGlyph(uint32_t faceNumber, uint32_t index) const;

  // The fallback faces taken in so far; face n of a PlacedGlyph is
  // fallbackFiles()[n - 1].
  const std::vector<FontFile>& fallbackFiles() const { return fallbackPaths; }

  // Slots for a drawing backend's own wrappers of the faces, by face
  // number, made on first use.
  mutable std::vector<std::shared_ptr<void>> backendFaces;

 private:
  FontFace() = default;
  struct glyphMetrics {
    uint32_t index = 0;
    float advance = 0;
    uint32_t face = 0;
    bool color = false;
  };
  const glyphMetrics& metricsOf(char32_t codePoint) const;
  // The glyph of the character in face `faceNumber`, if it has one.
  bool glyphIn(uint32_t faceNumber, char32_t codePoint, glyphMetrics& metrics) const;
  // Opens a fallback face at this face's size; its number, or 0 if it fails.
  uint32_t openFallback(const FontFile& file) const;

  std::span<const uint8_t> data;
  float size = 0, ascender = 0, height = 0;
  FT_LibraryRec_* library = nullptr;
  FT_FaceRec_* face = nullptr;
  FT_FaceRec_* faceNumbered(uint32_t faceNumber) const;

  // The fallback faces, in the order they were first needed, and how much
  // each face's glyphs are scaled to this size (1 but for bitmap fonts).
  mutable std::vector<FT_FaceRec_*> fallbacks;
  mutable std::vector<FontFile> fallbackPaths;
  mutable std::vector<float> fallbackScales;
  mutable std::unordered_map<char32_t, glyphMetrics> metricsCache;
  mutable std::unordered_map<uint64_t, std::unique_ptr<ColorGlyph>> colorGlyphs;
};

// The TrueType bytes carried inside the program.
std::span<const uint8_t> embeddedFontBytes();

}  // namespace overlay
