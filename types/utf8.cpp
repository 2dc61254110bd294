// UTF-8 checks: see utf8.h.
#include "types/utf8.h"

namespace types {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t ValidUtf8SequenceLength(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  unsigned char lead = bytes[0];
  if (lead < 0x80) return 1;
  // The second byte's range also rules out overlong forms, surrogates and
  // code points beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (size < length) return 0;
  if (bytes[1] < low || bytes[1] > high) return 0;
  for (std::size_t at = 2; at < length; ++at) {
    if (!isContinuation(bytes[at])) return 0;
  }
  return length;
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
