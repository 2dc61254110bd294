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

#include <string_view>

#include "types/elements.h"  // the elements' names, with all else each element has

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
// Only to the display: who is away, the lock and the sound level.
inline constexpr std::string_view partyState = "PARTY_STATE";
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

}  // namespace types
