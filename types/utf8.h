// UTF-8 reading shared by the JSON writer and reader (strict) and by the
// display's text and window-title code (lenient).
//
// Texts on the wire are UTF-8. Bytes that do not form a valid sequence
// (overlong forms, surrogates, code points above U+10FFFF, stray or
// truncated continuation bytes) are replaced one byte at a time by U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace types {

// The UTF-8 bytes of U+FFFD REPLACEMENT CHARACTER.
inline constexpr std::string_view utf8ReplacementCharacter = "\xEF\xBF\xBD";

// Length (1 to 4) of the valid sequence that starts `text`, or 0 when the
// first byte does not start one. `text` must not be empty.
std::size_t ValidUtf8SequenceLength(std::string_view text);

// True when every byte of `text` belongs to a valid sequence.
bool IsValidUtf8(std::string_view text);

// Replaces each byte that does not belong to a valid sequence by U+FFFD.
void ReplaceInvalidUtf8(std::string& text);

// What DecodeUtf8 gives for a byte that starts no sequence; unlike U+FFFD it
// cannot come from the text itself.
inline constexpr char32_t utf8Invalid = 0xFFFFFFFF;

// The code point whose sequence starts at byte `at` (which must be inside
// the text), moving `at` past it; or utf8Invalid, moving `at` one byte on.
// Lenient: only the shape of the bytes counts (a lead byte of 1 to 4 bytes
// and its continuation bytes), so overlong forms and surrogates decode as
// they are. Text that has been on the wire is valid already.
char32_t DecodeUtf8(std::string_view text, std::size_t& at);

}  // namespace types
