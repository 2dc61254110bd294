#include "overlay/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace overlay {

char32_t nextCodePoint(std::string_view utf8, size_t& pos) {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07;
  } else {
    ++pos;
    return U'\uFFFD';
  }
  for (int k = 1; k <= extra; ++k) {
    const auto next = pos + k < utf8.size() ? static_cast<unsigned char>(utf8[pos + k]) : 0;
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return U'\uFFFD';
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

std::vector<char32_t> decodeUtf8(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) out.push_back(nextCodePoint(utf8, pos));
  return out;
}

std::shared_ptr<FontFace> FontFace::LoadEmbedded(float pixelSize) {
  return FromBytes(embeddedFontBytes(), pixelSize);
}

std::shared_ptr<FontFace> FontFace::FromBytes(std::span<const uint8_t> bytes, float pixelSize) {
  std::shared_ptr<FontFace> font(new FontFace());
  if (bytes.empty() || FT_Init_FreeType(&font->library) != 0) return nullptr;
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
  backendFace.reset();
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

const FontFace::glyphMetrics& FontFace::metricsOf(char32_t codePoint) const {
  auto found = metricsCache.find(codePoint);
  if (found != metricsCache.end()) return found->second;
  glyphMetrics metrics;
  metrics.index = FT_Get_Char_Index(face, codePoint);
  if (metrics.index != 0 && FT_Load_Glyph(face, metrics.index, FT_LOAD_DEFAULT) == 0) {
    metrics.advance = std::round(static_cast<float>(face->glyph->advance.x) / 64.0f);
  } else {
    metrics.index = 0;
  }
  return metricsCache.emplace(codePoint, metrics).first->second;
}

bool FontFace::hasGlyph(char32_t codePoint) const { return metricsOf(codePoint).index != 0; }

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
    if (metrics.index == 0) continue;
    glyphs.push_back({metrics.index, pen});
    pen += metrics.advance;
  }
  return glyphs;
}

}  // namespace overlay
