/*
 * Opens a font from memory with FreeType and turns UTF-8 text into glyph indices with whole-pixel
 * pen positions. Measuring and layout both decode the text and then go through `metricsOf`, which
 * tries the carried face, the fallbacks already open and at last a system search, and caches the
 * outcome. The const methods therefore still change shared state: the cache, the fallback lists
 * and each FreeType face's current glyph slot.
 */
#include "overlay/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "types/utf8.h"

namespace overlay {

char32_t nextCodePoint(std::string_view utf8, size_t& pos) {
  const char32_t cp = types::DecodeUtf8(utf8, pos);
  return cp == types::utf8Invalid ? U'\uFFFD' : cp;
}

std::vector<char32_t> decodeUtf8(std::string_view utf8) {
  std::vector<char32_t> out;
  // One code point takes at least one byte, so the byte count is an upper bound and the vector
  // does not regrow.
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) out.push_back(nextCodePoint(utf8, pos));
  return out;
}

std::shared_ptr<FontFace> FontFace::LoadEmbedded(float pixelSize) {
  return FromBytes(embeddedFontBytes(), pixelSize);
}

std::shared_ptr<FontFace> FontFace::FromBytes(std::span<const uint8_t> bytes, float pixelSize) {
  // Owned from the start, so each early return below runs the destructor, which releases whatever
  // was opened so far.
  std::shared_ptr<FontFace> font(new FontFace());
  if (bytes.empty() || FT_Init_FreeType(&font->library) != 0) return nullptr;
  // FreeType reads from these bytes for as long as the face lives and makes no copy.
  if (FT_New_Memory_Face(font->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                         &font->face) != 0) {
    return nullptr;
  }
  const auto pixels = static_cast<FT_UInt>(std::lround(pixelSize));
  if (FT_Set_Pixel_Sizes(font->face, 0, pixels) != 0) return nullptr;
  font->data = bytes;
  font->size = pixelSize;
  // Hinted size metrics are whole pixels in 26.6 fixed point.
  font->ascender = static_cast<float>(font->face->size->metrics.ascender) / 64.0f;
  font->height = static_cast<float>(font->face->size->metrics.height) / 64.0f;
  return font;
}

FontFace::~FontFace() {
  // Order matters: wrappers go before the faces they wrap, and faces before the library that owns
  // them.
  backendFaces.clear();
  for (FT_Face fallback : fallbacks) FT_Done_Face(fallback);
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

bool FontFace::glyphIn(uint32_t faceNumber, char32_t codePoint, glyphMetrics& metrics) const {
  FT_Face source = faceNumber == 0 ? face : fallbacks[faceNumber - 1];
  const FT_UInt index = FT_Get_Char_Index(source, codePoint);
  // Index 0 is FreeType's answer for a character the face lacks. `metrics` is written only on
  // success, so a failed try leaves it untouched.
  if (index == 0 || FT_Load_Glyph(source, index, FT_LOAD_DEFAULT) != 0) return false;
  metrics = {index, std::round(static_cast<float>(source->glyph->advance.x) / 64.0f), faceNumber};
  return true;
}

uint32_t FontFace::openFallback(const FontFile& file) const {
  FT_Face opened = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &opened) != 0) return 0;
  // Colour-bitmap fonts come in fixed sizes only; they cannot be tinted
  // like the rest of the text either.
  if (!FT_IS_SCALABLE(opened) ||
      FT_Set_Pixel_Sizes(opened, 0, static_cast<FT_UInt>(std::lround(size))) != 0) {
    FT_Done_Face(opened);
    return 0;
  }
  // Both lists grow together, so entry n - 1 of each describes face n. The size after the push is
  // that number: the first fallback gets 1, leaving 0 for failure.
  fallbacks.push_back(opened);
  fallbackPaths.push_back(file);
  return static_cast<uint32_t>(fallbacks.size());
}

const FontFace::glyphMetrics& FontFace::metricsOf(char32_t codePoint) const {
  auto found = metricsCache.find(codePoint);
  if (found != metricsCache.end()) return found->second;
  glyphMetrics metrics;
  bool have = glyphIn(0, codePoint, metrics);
  for (uint32_t n = 1; !have && n <= fallbacks.size(); ++n) have = glyphIn(n, codePoint, metrics);
  FontFile file;
  if (!have && findSystemFontFor(codePoint, file)) {
    const auto known = std::find(fallbackPaths.begin(), fallbackPaths.end(), file);
    // A face already open lacked it: the system's answer cannot help.
    if (known == fallbackPaths.end()) {
      const uint32_t n = openFallback(file);
      have = n != 0 && glyphIn(n, codePoint, metrics);
    }
  }
  if (!have) {
    // No font has it: the carried face's missing-glyph box, so a letter
    // never vanishes without a trace.
    metrics = {0, 0, 0};
    if (FT_Load_Glyph(face, 0, FT_LOAD_DEFAULT) == 0) {
      metrics.advance = std::round(static_cast<float>(face->glyph->advance.x) / 64.0f);
    }
  }
  // Misses are cached too, so the slow system search is not repeated for that character.
  // References into an unordered_map survive later insertions.
  return metricsCache.emplace(codePoint, metrics).first->second;
}

bool FontFace::hasGlyph(char32_t codePoint) const {
  glyphMetrics metrics;
  return glyphIn(0, codePoint, metrics);
}

float FontFace::advance(char32_t codePoint) const { return metricsOf(codePoint).advance; }

float FontFace::advance(std::string_view utf8) const {
  float width = 0;
  for (char32_t cp : decodeUtf8(utf8)) width += metricsOf(cp).advance;
  return width;
}

std::vector<PlacedGlyph> FontFace::layout(std::string_view utf8) const {
  std::vector<PlacedGlyph> glyphs;
  float pen = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    const glyphMetrics& metrics = metricsOf(cp);
    glyphs.push_back({metrics.index, pen, metrics.face});
    // Advances of 8, 9 and 5 place glyphs at 0, 8 and 17; the final pen, 22, equals what `advance`
    // returns for the same text.
    pen += metrics.advance;
  }
  return glyphs;
}

}  // namespace overlay
