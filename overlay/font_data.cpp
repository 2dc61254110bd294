// The display's font, carried inside the program: the assembler copies the
// TrueType file named by GKA_FONT_FILE into read-only data at build time.
#include <cstdint>
#include <span>

#include "overlay/font.h"

#ifndef GKA_FONT_FILE
#error "GKA_FONT_FILE must name the TrueType file to embed"
#endif

asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".global gka_font_begin\n"
    "gka_font_begin:\n"
    ".incbin \"" GKA_FONT_FILE "\"\n"
    ".global gka_font_end\n"
    "gka_font_end:\n"
    ".popsection\n");

extern "C" const uint8_t gka_font_begin[];
extern "C" const uint8_t gka_font_end[];

namespace overlay {

std::span<const uint8_t> embeddedFontBytes() {
  return {gka_font_begin, static_cast<size_t>(gka_font_end - gka_font_begin)};
}

}  // namespace overlay
