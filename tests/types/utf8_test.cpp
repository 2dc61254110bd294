// The lenient decoder the display draws text with: it reads the shape of the
// bytes only, and steps one byte on over anything else.
#include "types/utf8.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

struct DecodeCase {
  std::string_view name;
  std::string_view text;
  std::vector<char32_t> codes;  // one per call, until the text is used up
};

TEST(DecodeUtf8, ReadsShapesAndStepsOverStrayBytes) {
  const char32_t bad = types::utf8Invalid;
  const std::vector<DecodeCase> cases = {
      {"ascii", "Hi", {U'H', U'i'}},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\x9F", {0xE9, 0x20AC, 0x1F41F}},
      {"a real U+FFFD is not the marker", "\xEF\xBF\xBD", {0xFFFD}},
      // Lenient where the wire's check is strict: shape alone counts.
      {"overlong NUL", std::string_view("\xC0\x80", 2), {0}},
      {"surrogate", "\xED\xA0\x80", {0xD800}},
      // clang-format off
      {"stray continuation", "\x80" "a", {bad, U'a'}},
      {"truncated three-byte", "\xE2\x82", {bad, bad}},
      {"broken by ascii", "\xE2\x82" "A", {bad, bad, U'A'}},
      // clang-format on
      {"five-byte lead", "\xF8\x88\x80\x80\x80", {bad, bad, bad, bad, bad}},
  };
  for (const auto& c : cases) {
    std::vector<char32_t> got;
    for (std::size_t at = 0; at < c.text.size();) got.push_back(types::DecodeUtf8(c.text, at));
    EXPECT_EQ(got, c.codes) << c.name;
  }
}

}  // namespace
