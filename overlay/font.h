// FontFace: the one text face of the display, a bold sans-serif TrueType
// font carried inside the program, at 14 pixels (em size).
//
// It lays text out itself (hinted advances, whole pixels, no kerning), so
// every canvas measures and places glyphs alike. Used by the frame-loop
// thread only: the FreeType face is not safe to share between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace overlay {

inline constexpr float kTextPixelSize = 14;

// Code points of UTF-8 text; a malformed byte becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view utf8);
// The code point starting at byte `pos` (which must be inside the text);
// moves `pos` past it.
char32_t nextCodePoint(std::string_view utf8, size_t& pos);

struct PlacedGlyph {
  uint32_t index = 0;  // glyph index in the face
  float x = 0;         // pen position, from the start of the line
};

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

  bool hasGlyph(char32_t codePoint) const;
  // Advance width of the text; code points the face lacks count 0.
  float advance(std::string_view utf8) const;
  float advance(char32_t codePoint) const;
  // Glyphs of the text with their pen positions; missing ones are left out.
  std::vector<PlacedGlyph> layout(std::string_view utf8) const;

  // Slot for a drawing backend's own wrapper of this face, made on first use.
  std::shared_ptr<void> backendFace;

 private:
  FontFace() = default;
  struct glyphMetrics {
    uint32_t index = 0;
    float advance = 0;
  };
  const glyphMetrics& metricsOf(char32_t codePoint) const;

  std::span<const uint8_t> data;
  float size = 0, ascender = 0, height = 0;
  FT_LibraryRec_* library = nullptr;
  FT_FaceRec_* face = nullptr;
  mutable std::unordered_map<char32_t, glyphMetrics> metricsCache;
};

// The TrueType bytes carried inside the program.
std::span<const uint8_t> embeddedFontBytes();

}  // namespace overlay
