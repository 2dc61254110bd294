#include "overlay/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cmath>

#include "types/utf8.h"

namespace overlay {

namespace {

// Marks that only choose how their neighbours look (variation selectors,
// the zero-width joiner of emoji sequences).
bool takesNoRoom(char32_t cp) {
  return (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x200D || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// The source samples that make each of `to` samples out of `from`, and
// their weights: a tent one source sample wide when enlarging (bilinear),
// one target sample wide when shrinking (an average of what it covers).
struct filterTaps {
  int first = 0;
  std::vector<float> weights;
};

std::vector<filterTaps> tapsFor(int from, int to) {
  const double ratio = static_cast<double>(from) / to;
  const double radius = std::max(1.0, ratio);
  std::vector<filterTaps> all(static_cast<size_t>(to));
  for (int o = 0; o < to; ++o) {
    const double centre = (o + 0.5) * ratio - 0.5;
    const int lo = std::max(0, static_cast<int>(std::ceil(centre - radius)));
    const int hi = std::min(from - 1, static_cast<int>(std::floor(centre + radius)));
    filterTaps& taps = all[static_cast<size_t>(o)];
    taps.first = lo;
    double sum = 0;
    for (int i = lo; i <= hi; ++i) {
      const double weight = std::max(0.0, 1.0 - std::abs(i - centre) / radius);
      taps.weights.push_back(static_cast<float>(weight));
      sum += weight;
    }
    if (sum > 0) {
      for (float& weight : taps.weights) weight = static_cast<float>(weight / sum);
    } else {
      taps.first = std::clamp(static_cast<int>(std::lround(centre)), 0, from - 1);
      taps.weights = {1.0f};
    }
  }
  return all;
}

// A premultiplied BGRA bitmap (FreeType's colour glyphs; in memory the
// layout of 0xAARRGGBB) scaled to `width` x `height`.
std::vector<uint32_t> resampled(const uint8_t* rows, int w, int h, int pitch, int width,
                                int height) {
  const std::vector<filterTaps> across = tapsFor(w, width), down = tapsFor(h, height);
  // Across first, into four floats a pixel, then down.
  std::vector<float> wide(static_cast<size_t>(h) * width * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = rows + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      const filterTaps& taps = across[static_cast<size_t>(x)];
      float* out = &wide[(static_cast<size_t>(y) * width + x) * 4];
      for (size_t k = 0; k < taps.weights.size(); ++k) {
        const uint8_t* in = row + (static_cast<size_t>(taps.first) + k) * 4;
        for (int c = 0; c < 4; ++c) out[c] += taps.weights[k] * in[c];
      }
    }
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const filterTaps& taps = down[static_cast<size_t>(y)];
    for (int x = 0; x < width; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (size_t k = 0; k < taps.weights.size(); ++k) {
        const float* in = &wide[((static_cast<size_t>(taps.first) + k) * width + x) * 4];
        for (int c = 0; c < 4; ++c) sum[c] += taps.weights[k] * in[c];
      }
      const auto channel = [](float v) {
        return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
      };
      const uint32_t a = channel(sum[3]);
      const uint32_t r = std::min(a, channel(sum[2])), g = std::min(a, channel(sum[1])),
                     b = std::min(a, channel(sum[0]));
      pixels[static_cast<size_t>(y) * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return pixels;
}

}  // namespace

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

FT_Face FontFace::faceNumbered(uint32_t faceNumber) const {
  return faceNumber == 0 ? face : fallbacks[faceNumber - 1];
}

bool FontFace::glyphIn(uint32_t faceNumber, char32_t codePoint, glyphMetrics& metrics) const {
  FT_Face source = faceNumbered(faceNumber);
  const FT_UInt index = FT_Get_Char_Index(source, codePoint);
  if (index == 0) return false;
  // Rendered in a colour font to tell its colour glyphs from the plain
  // ones it may also have.
  const bool colorFont = FT_HAS_COLOR(source);
  if (FT_Load_Glyph(source, index, colorFont ? FT_LOAD_COLOR | FT_LOAD_RENDER : FT_LOAD_DEFAULT) !=
      0) {
    return false;
  }
  const FT_GlyphSlot slot = source->glyph;
  const bool color = colorFont && slot->format == FT_GLYPH_FORMAT_BITMAP &&
                     slot->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
  // A bitmap font's plain glyphs would come out at its fixed size.
  if (!FT_IS_SCALABLE(source) && !color) return false;
  const float scale = faceNumber == 0 ? 1.0f : fallbackScales[faceNumber - 1];
  metrics = {index, std::round(static_cast<float>(slot->advance.x) / 64.0f * scale), faceNumber,
             color};
  return true;
}

uint32_t FontFace::openFallback(const FontFile& file) const {
  FT_Face opened = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &opened) != 0) return 0;
  float scale = 1;
  bool sized = false;
  if (FT_IS_SCALABLE(opened)) {
    sized = FT_Set_Pixel_Sizes(opened, 0, static_cast<FT_UInt>(std::lround(size))) == 0;
  } else if (FT_HAS_COLOR(opened) && opened->num_fixed_sizes > 0) {
    // Colour-bitmap fonts come in fixed sizes only: the smallest at or
    // above ours (sharper when shrunk), else the largest, scaled to ours.
    int best = 0;
    const auto ppem = [&](int i) {
      return static_cast<float>(opened->available_sizes[i].y_ppem) / 64.0f;
    };
    for (int i = 1; i < opened->num_fixed_sizes; ++i) {
      const bool bestTooSmall = ppem(best) < size;
      if ((bestTooSmall && ppem(i) > ppem(best)) || (ppem(i) >= size && ppem(i) < ppem(best))) {
        best = i;
      }
    }
    sized = FT_Select_Size(opened, best) == 0 && opened->size->metrics.y_ppem > 0;
    if (sized) scale = size / static_cast<float>(opened->size->metrics.y_ppem);
  }
  if (!sized) {
    FT_Done_Face(opened);
    return 0;
  }
  fallbacks.push_back(opened);
  fallbackPaths.push_back(file);
  fallbackScales.push_back(scale);
  return static_cast<uint32_t>(fallbacks.size());
}

const FontFace::glyphMetrics& FontFace::metricsOf(char32_t codePoint) const {
  auto found = metricsCache.find(codePoint);
  if (found != metricsCache.end()) return found->second;
  glyphMetrics metrics;
  bool have = glyphIn(0, codePoint, metrics);
  // The system's choice first, even when an open face has the character
  // too: a plain symbol font taken in for one sign must not stand in for
  // the colour emoji font, or a regular face for a bold one.
  FontFile file;
  if (!have && findSystemFontFor(codePoint, file)) {
    const auto known = std::find(fallbackPaths.begin(), fallbackPaths.end(), file);
    const uint32_t n = known != fallbackPaths.end()
                           ? static_cast<uint32_t>(known - fallbackPaths.begin()) + 1
                           : openFallback(file);
    have = n != 0 && glyphIn(n, codePoint, metrics);
  }
  for (uint32_t n = 1; !have && n <= fallbacks.size(); ++n) have = glyphIn(n, codePoint, metrics);
  if (!have) {
    // No font has it: the carried face's missing-glyph box, so a letter
    // never vanishes without a trace.
    metrics = {};
    if (FT_Load_Glyph(face, 0, FT_LOAD_DEFAULT) == 0) {
      metrics.advance = std::round(static_cast<float>(face->glyph->advance.x) / 64.0f);
    }
  }
  return metricsCache.emplace(codePoint, metrics).first->second;
}

bool FontFace::hasGlyph(char32_t codePoint) const {
  glyphMetrics metrics;
  return glyphIn(0, codePoint, metrics);
}

float FontFace::advance(char32_t codePoint) const { return metricsOf(codePoint).advance; }

float FontFace::advance(std::string_view utf8) const {
  float width = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    if (!takesNoRoom(cp)) width += metricsOf(cp).advance;
  }
  return width;
}

std::vector<PlacedGlyph> FontFace::layout(std::string_view utf8) const {
  std::vector<PlacedGlyph> glyphs;
  float pen = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    if (takesNoRoom(cp)) continue;
    const glyphMetrics& metrics = metricsOf(cp);
    glyphs.push_back({metrics.index, pen, metrics.face, metrics.color});
    pen += metrics.advance;
  }
  return glyphs;
}

const ColorGlyph* FontFace::colorGlyph(uint32_t faceNumber, uint32_t index) const {
  const uint64_t key = (uint64_t{faceNumber} << 32) | index;
  auto found = colorGlyphs.find(key);
  if (found != colorGlyphs.end()) return found->second.get();
  std::unique_ptr<ColorGlyph> made;
  FT_Face source = faceNumber <= fallbacks.size() ? faceNumbered(faceNumber) : nullptr;
  if (source && FT_Load_Glyph(source, index, FT_LOAD_COLOR | FT_LOAD_RENDER) == 0 &&
      source->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA && source->glyph->bitmap.width > 0 &&
      source->glyph->bitmap.rows > 0) {
    const FT_GlyphSlot slot = source->glyph;
    const float scale = faceNumber == 0 ? 1.0f : fallbackScales[faceNumber - 1];
    made = std::make_unique<ColorGlyph>();
    made->left = static_cast<int>(std::lround(static_cast<float>(slot->bitmap_left) * scale));
    made->top = static_cast<int>(std::lround(static_cast<float>(slot->bitmap_top) * scale));
    made->width = std::max(1, static_cast<int>(std::lround(slot->bitmap.width * scale)));
    made->height = std::max(1, static_cast<int>(std::lround(slot->bitmap.rows * scale)));
    made->pixels = resampled(slot->bitmap.buffer, static_cast<int>(slot->bitmap.width),
                             static_cast<int>(slot->bitmap.rows), slot->bitmap.pitch, made->width,
                             made->height);
  }
  return colorGlyphs.emplace(key, std::move(made)).first->second.get();
}

}  // namespace overlay
