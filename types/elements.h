// The elements a creature, a shot or an event can have, each listed once
// with everything the game gives it: its name (its wire text), the colour
// the display and the phone page show it in, and the attack profile of its
// shots. An entry cannot leave out a colour or a profile: neither has a
// default, so the build refuses it. Tables elsewhere that are keyed by
// element (the display's shot pictures, the art generator's palettes)
// check with namesEachElementOnce that they cover every element.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace types {

namespace element {
inline constexpr std::string_view fire = "fire";
inline constexpr std::string_view water = "water";
inline constexpr std::string_view grass = "grass";
inline constexpr std::string_view electric = "electric";
inline constexpr std::string_view ice = "ice";
inline constexpr std::string_view psychic = "psychic";
inline constexpr std::string_view dragon = "dragon";
inline constexpr std::string_view dark = "dark";
inline constexpr std::string_view fighting = "fighting";
inline constexpr std::string_view normal = "normal";
}  // namespace element

// An opaque colour.
struct ElementColor {
  constexpr ElementColor(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
  uint8_t r, g, b;
};

// How a shot flies and hits: arena units per second, arena units, hit
// points, and the push it gives in arena units per second.
struct AttackProfile {
  constexpr AttackProfile(double shotSpeed, double shotRadius, int64_t hitDamage,
                          double hitKnockback)
      : speed(shotSpeed), radius(shotRadius), damage(hitDamage), knockback(hitKnockback) {}
  double speed;
  double radius;
  int64_t damage;
  double knockback;
};

struct ElementEntry {
  std::string_view name;
  ElementColor color;
  AttackProfile attack;
};

// In the game's order: bots hand the elements out in it, the phone page
// offers them in it, and a table with one entry per element may be indexed
// by the position here.
inline constexpr std::array elementTable{
    ElementEntry{element::fire, {255, 107, 53}, {500, 14, 14, 160}},
    ElementEntry{element::water, {52, 152, 219}, {520, 18, 14, 250}},
    ElementEntry{element::grass, {46, 204, 113}, {560, 14, 12, 160}},
    ElementEntry{element::electric, {250, 204, 21}, {660, 14, 13, 160}},
    ElementEntry{element::ice, {116, 185, 255}, {520, 14, 14, 160}},
    ElementEntry{element::psychic, {168, 85, 247}, {520, 14, 14, 160}},
    ElementEntry{element::dragon, {108, 92, 231}, {440, 22, 17, 220}},
    ElementEntry{element::dark, {148, 163, 184}, {520, 14, 14, 160}},
    ElementEntry{element::fighting, {239, 68, 68}, {440, 22, 17, 220}},
    ElementEntry{element::normal, {203, 213, 225}, {520, 14, 14, 160}},
};

inline constexpr std::array<std::string_view, elementTable.size()> elementNames = [] {
  std::array<std::string_view, elementTable.size()> names{};
  for (std::size_t index = 0; index < elementTable.size(); ++index) {
    names[index] = elementTable[index].name;
  }
  return names;
}();

// The position of an element name in elementNames (exact match), or none.
constexpr std::optional<std::size_t> elementIndex(std::string_view name) {
  for (std::size_t index = 0; index < elementNames.size(); ++index) {
    if (elementNames[index] == name) return index;
  }
  return std::nullopt;
}

// The entry of an element name (exact match), or that of `fallback`.
constexpr const ElementEntry& elementEntry(std::string_view name, std::string_view fallback) {
  const std::optional<std::size_t> index = elementIndex(name);
  return elementTable[index ? *index : *elementIndex(fallback)];
}

// True when the names that `nameOf` reads from the entries of `table` are
// the elements, each exactly once: lets a table keyed by element refuse,
// at compile time, to miss one or to list one twice.
template <class Table, class NameOf>
constexpr bool namesEachElementOnce(const Table& table, NameOf nameOf) {
  std::array<int, elementNames.size()> seen{};
  std::size_t entries = 0;
  for (const auto& entry : table) {
    const std::optional<std::size_t> index = elementIndex(nameOf(entry));
    if (!index || seen[*index]++ > 0) return false;
    ++entries;
  }
  return entries == elementNames.size();
}

static_assert(namesEachElementOnce(elementNames, [](std::string_view name) { return name; }),
              "each element is listed once");

}  // namespace types
