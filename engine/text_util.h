// Small text helpers: normalising the names that enter the engine, and
// writing numbers into ids and event texts.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline std::string_view trimWhiteSpace(std::string_view text) {
  while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII only: the keys compared against (modes, elements, species) are ASCII.
inline std::string lowerCase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Appends the number in decimal, with no temporary string: ids such as
// "p12" and event texts are built on every tick.
inline void appendNumber(std::string& text, int64_t number) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

}  // namespace engine
