// The game's words: the texts that the host, the display, the controllers
// and the tools compare or write to mean one thing, each named once.
//
// They stay texts on the wire, compared exactly and case-sensitively; a
// name's value is its wire text to the byte. Code compares and writes the
// names, never the texts, so a misspelt word fails to compile instead of
// silently matching nothing (a dropped effect, an ignored message). Player
// texts (names, shouts, event texts such as "WALL!") are not words: they
// are shown, never compared, and stay where they are written.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace types {

// Message types a client writes in ClientMessage's `type`.
namespace clientMsg {
inline constexpr std::string_view ping = "PING";
inline constexpr std::string_view joinArena = "JOIN_ARENA";
inline constexpr std::string_view leaveArena = "LEAVE_ARENA";
inline constexpr std::string_view inputMove = "INPUT_MOVE";
inline constexpr std::string_view inputAttack = "INPUT_ATTACK";
inline constexpr std::string_view inputUltimate = "INPUT_ULTIMATE";
// The four the display sends.
inline constexpr std::string_view moundMove = "MOUND_MOVE";
inline constexpr std::string_view houseMove = "HOUSE_MOVE";
inline constexpr std::string_view houseClick = "HOUSE_CLICK";
inline constexpr std::string_view bossClick = "BOSS_CLICK";
}  // namespace clientMsg

// Message types the host writes.
namespace hostMsg {
inline constexpr std::string_view arenaState = "ARENA_STATE";  // every snapshot
inline constexpr std::string_view pong = "PONG";               // the answer to a ping
}  // namespace hostMsg

// The UDP discovery datagrams: the request a controller broadcasts, and
// the beacon's `type` and `hostType`.
namespace discovery {
inline constexpr std::string_view request = "GLOAMFIN_KIDS_DISCOVER";
inline constexpr std::string_view beaconType = "GLOAMFIN_KIDS_HOST";
inline constexpr std::string_view hostType = "desktop_arena";
}  // namespace discovery

// Game modes: players against each other, or all against the boss.
namespace mode {
inline constexpr std::string_view pvp = "pvp";
inline constexpr std::string_view boss = "boss";
}  // namespace mode

// Match phases.
namespace phase {
inline constexpr std::string_view warmUp = "warm_up";
inline constexpr std::string_view countdown = "countdown";
inline constexpr std::string_view fighting = "fighting";
inline constexpr std::string_view ended = "ended";
}  // namespace phase

// A player's `state`.
namespace fighterState {
inline constexpr std::string_view idle = "idle";
inline constexpr std::string_view active = "active";
inline constexpr std::string_view respawning = "respawning";
inline constexpr std::string_view ko = "ko";  // out of hearts until the next match
}  // namespace fighterState

// What the boss is doing. The engine's own: never on the wire.
namespace bossState {
inline constexpr std::string_view fight = "fight";
inline constexpr std::string_view patrol = "patrol";
inline constexpr std::string_view protectPet = "protect_pet";
inline constexpr std::string_view goDig = "go_dig";
inline constexpr std::string_view digging = "digging";
}  // namespace bossState

// An event's `kind`.
namespace eventKind {
inline constexpr std::string_view spawn = "spawn";
inline constexpr std::string_view countdown = "countdown";
inline constexpr std::string_view ultimate = "ultimate";
inline constexpr std::string_view pickup = "pickup";
inline constexpr std::string_view damage = "damage";
inline constexpr std::string_view ko = "ko";
inline constexpr std::string_view wallHit = "wall_hit";
inline constexpr std::string_view matchEnd = "match_end";
}  // namespace eventKind

// A pickup's `kind`.
namespace pickupKind {
inline constexpr std::string_view berry = "berry";
inline constexpr std::string_view rageOrb = "rage_orb";
inline constexpr std::string_view shieldStar = "shield_star";
}  // namespace pickupKind

// A mound's `kind`: what digging it gives.
namespace moundKind {
inline constexpr std::string_view brown = "brown";
inline constexpr std::string_view green = "green";
inline constexpr std::string_view red = "red";
}  // namespace moundKind

// What the boss digs for (its `diggingItem`).
namespace digItem {
inline constexpr std::string_view medicine = "medicine";
inline constexpr std::string_view flower = "flower";
inline constexpr std::string_view mushroom = "mushroom";
}  // namespace digItem

// The ten elements a creature, a shot or an event can have.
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

// The ten in the game's order: bots hand them out in it, and a table with
// one entry per element may be indexed by the position here.
inline constexpr std::array<std::string_view, 10> elementNames{
    element::fire,    element::water,  element::grass, element::electric, element::ice,
    element::psychic, element::dragon, element::dark,  element::fighting, element::normal};

// The position of an element name in elementNames (exact match), or none.
constexpr std::optional<std::size_t> elementIndex(std::string_view name) {
  for (std::size_t index = 0; index < elementNames.size(); ++index) {
    if (elementNames[index] == name) return index;
  }
  return std::nullopt;
}

// True when the names that `nameOf` reads from the entries of `table` are
// the ten elements, each exactly once: lets a table keyed by element refuse,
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

}  // namespace types
