// UTF-8 checks shared by the JSON writer and reader.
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

}  // namespace types
