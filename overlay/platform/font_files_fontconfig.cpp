// Fallback fonts on Linux: among the installed faces that have the
// character, in fontconfig's order for bold sans-serif, a colour one (emoji
// in their own colours) before the rest, then a bold sans-serif one, so
// letters from other scripts stand as firmly as the carried bold face.
#include <fontconfig/fontconfig.h>

#include <string_view>

#include "overlay/font.h"

namespace overlay {
namespace {

// A serif face beside the carried sans-serif one looks out of place even
// when bold; fontconfig's own order already weighs the family.
bool isSerif(FcPattern* font) {
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) return false;
  const std::string_view name(reinterpret_cast<const char*>(family));
  return name.find("Serif") != std::string_view::npos &&
         name.find("Sans") == std::string_view::npos;
}

}  // namespace

bool findSystemFontFor(char32_t codePoint, FontFile& file) {
  // Loaded once: reading the font configuration and cache takes a while.
  static FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return false;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, codePoint);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  FcPattern* chosen = nullptr;
  FcPattern* bold = nullptr;
  FcPattern* first = nullptr;
  for (int i = 0; fonts && i < fonts->nfont && !chosen; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcCharSet* has = nullptr;
    FcBool scalable = FcFalse, color = FcFalse;
    int weight = 0;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetHasChar(has, codePoint)) {
      continue;
    }
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) chosen = font;
    if (!first) first = font;
    if (!bold && FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        weight >= FC_WEIGHT_BOLD && !isSerif(font)) {
      bold = font;
    }
  }
  if (!chosen) chosen = bold ? bold : first;
  FcChar8* path = nullptr;
  int index = 0;
  const bool found = chosen && FcPatternGetString(chosen, FC_FILE, 0, &path) == FcResultMatch;
  if (found) {
    FcPatternGetInteger(chosen, FC_INDEX, 0, &index);
    file = FontFile{reinterpret_cast<const char*>(path), index};
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace overlay
