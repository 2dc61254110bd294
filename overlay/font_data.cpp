// The display's font, carried inside the program (gka_embed_file in the
// build copies the TrueType file into read-only data).
#include <cstdint>
#include <span>

#include "overlay/font.h"

extern "C" const unsigned char gka_font_begin[];
extern "C" const unsigned char gka_font_end[];

namespace overlay {

std::span<const uint8_t> embeddedFontBytes() {
  return {gka_font_begin, static_cast<size_t>(gka_font_end - gka_font_begin)};
}

}  // namespace overlay
