// The element list and the check that keeps tables keyed by element whole.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "types/game_words.h"

namespace types {
namespace {

// Checks the lookup from an element name to its index and the test that a table names the elements
// once each. This helper passes plain names through the table check with an identity key, and the
// faulty lists are copies of the full one with a single change.
bool namesEachOnce(const std::vector<std::string_view>& names) {
  return namesEachElementOnce(names, [](std::string_view name) { return name; });
}

TEST(ElementNames, IndexFindsExactNamesOnly) {
  for (std::size_t index = 0; index < elementNames.size(); ++index) {
    EXPECT_EQ(elementIndex(elementNames[index]), index) << elementNames[index];
  }
  for (std::string_view other : {"Fire", " fire", "", "lava"})
    EXPECT_EQ(elementIndex(other), std::nullopt) << other;
}

TEST(ElementNames, TableCheckWantsEachElementExactlyOnce) {
  std::vector<std::string_view> all(elementNames.begin(), elementNames.end());
  EXPECT_TRUE(namesEachOnce(all));
  EXPECT_TRUE(namesEachOnce({all.rbegin(), all.rend()}));  // order does not matter

  std::vector<std::string_view> missing(all.begin() + 1, all.end());
  EXPECT_FALSE(namesEachOnce(missing));
  std::vector<std::string_view> twice = all;
  // The length stays right here: one name is doubled and another is gone, so counting entries
  // alone would not notice.
  twice[9] = twice[0];
  EXPECT_FALSE(namesEachOnce(twice));
  std::vector<std::string_view> extra = all;
  extra.push_back(element::fire);
  EXPECT_FALSE(namesEachOnce(extra));
  std::vector<std::string_view> unknown = all;
  // Again the right length, but with a name that is no element.
  unknown[3] = "lava";
  EXPECT_FALSE(namesEachOnce(unknown));
}

}  // namespace
}  // namespace types
