// Fallback fonts on Windows: the fonts that come with the system, the
// colour emoji font and bold and broad ones first, the first whose face has
// the character.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "overlay/font.h"

namespace overlay {
namespace {

struct candidateFace {
  std::string path;
  FT_Face face = nullptr;
};

// The candidates that exist, opened once: opening a large collection such
// as Microsoft YaHei for every character would cost milliseconds each.
const std::vector<candidateFace>& candidateFaces() {
  static const std::vector<candidateFace> faces = [] {
    static constexpr const char* kCandidates[] = {
        "segoeuib.ttf", "arialbd.ttf", "seguiemj.ttf", "seguisym.ttf", "msyhbd.ttc", "msyh.ttc",
        "YuGothB.ttc",  "meiryob.ttc", "malgunbd.ttf", "Nirmala.ttf",  "ebrima.ttf", "simsun.ttc",
    };
    std::vector<candidateFace> opened;
    FT_Library library = nullptr;
    const char* windows = std::getenv("WINDIR");
    if (!windows || FT_Init_FreeType(&library) != 0) return opened;
    for (const char* name : kCandidates) {
      candidateFace candidate{std::string(windows) + "\\Fonts\\" + name};
      if (FT_New_Face(library, candidate.path.c_str(), 0, &candidate.face) != 0) continue;
      if (FT_IS_SCALABLE(candidate.face)) {
        opened.push_back(std::move(candidate));
      } else {
        FT_Done_Face(candidate.face);
      }
    }
    return opened;
  }();
  return faces;
}

}  // namespace

bool findSystemFontFor(char32_t codePoint, FontFile& file) {
  for (const candidateFace& candidate : candidateFaces()) {
    if (FT_Get_Char_Index(candidate.face, codePoint) != 0) {
      file = FontFile{candidate.path, 0};
      return true;
    }
  }
  return false;
}

}  // namespace overlay
