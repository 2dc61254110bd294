// UTF-8 checks: see utf8.h.
#include "types/utf8.h"

namespace types {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Sequence {
  std::size_t length;
  char32_t code;
};

// The sequence that starts `text` (not empty): its length, 0 when invalid,
// and its code point. The lead byte's shape gives the length; `strict` also
// rules out, through the lead and the second byte's range, overlong forms,
// surrogates and code points beyond U+10FFFF.
template <bool strict>
Sequence readSequence(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char lead = bytes[0];
  if (lead < 0x80) return {1, lead};
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07;
  } else {
    return {0, 0};
  }
  if (text.size() < length) return {0, 0};
  if constexpr (strict) {
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0xC2 || lead > 0xF4) return {0, 0};
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (bytes[1] < low || bytes[1] > high) return {0, 0};
  }
  for (std::size_t at = 1; at < length; ++at) {
    if (!isContinuation(bytes[at])) return {0, 0};
    code = (code << 6) | (bytes[at] & 0x3F);
  }
  return {length, code};
}

}  // namespace

std::size_t ValidUtf8SequenceLength(std::string_view text) {
  return readSequence<true>(text).length;
}

char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
  Sequence sequence = readSequence<false>(text.substr(at));
  if (sequence.length == 0) {
    ++at;
    return utf8Invalid;
  }
  at += sequence.length;
  return sequence.code;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t length = ValidUtf8SequenceLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void ReplaceInvalidUtf8(std::string& text) {
  if (IsValidUtf8(text)) return;
  std::string repaired;
  repaired.reserve(text.size() + 8);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t length = ValidUtf8SequenceLength(rest);
    if (length == 0) {
      repaired.append(utf8ReplacementCharacter);
      rest.remove_prefix(1);
    } else {
      repaired.append(rest.substr(0, length));
      rest.remove_prefix(length);
    }
  }
  text = std::move(repaired);
}

}  // namespace types
