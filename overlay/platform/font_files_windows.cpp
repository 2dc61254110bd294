// Fallback fonts on Windows: the fonts that come with the system, bold
// and broad ones first, the first whose face has the character.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>

#include "overlay/font.h"

namespace overlay {

bool findSystemFontFor(char32_t codePoint, FontFile& file) {
  static constexpr const char* kCandidates[] = {
      "segoeuib.ttf", "arialbd.ttf", "seguisym.ttf", "seguiemj.ttf", "msyhbd.ttc", "msyh.ttc",
      "YuGothB.ttc",  "meiryob.ttc", "malgunbd.ttf", "Nirmala.ttf",  "ebrima.ttf", "simsun.ttc",
  };
  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  const char* windows = std::getenv("WINDIR");
  if (!library || !windows) return false;
  for (const char* name : kCandidates) {
    const std::string path = std::string(windows) + "\\Fonts\\" + name;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) continue;
    const bool has = FT_IS_SCALABLE(face) && FT_Get_Char_Index(face, codePoint) != 0;
    FT_Done_Face(face);
    if (has) {
      file = FontFile{path, 0};
      return true;
    }
  }
  return false;
}

}  // namespace overlay
