// Wire records shared by the host, the overlay and the controllers.
//
// General rules of the wire format:
//  - Every record travels as one compact JSON object (no spaces, no line
//    breaks) whose keys appear in the order the fields are declared below.
//  - Over WebSocket a message is one text frame holding one record and a
//    single trailing line feed; the UDP beacon carries no line feed.
//  - Coordinates are arena units: x from 0 to 1280 to the right, y from 0 to
//    720 downward, origin at the top left. Velocities are units per second,
//    times are seconds.
//  - Field types: text (UTF-8 string), real (IEEE double), integer (signed
//    64-bit), flag (JSON boolean).
//  - Each record's table below (key, member, kind, omission) is the one
//    definition of its JSON form; the writer and the reader both follow it.
//  - "always" keys are written whatever their value; "omit-empty" texts and
//    lists, "omit-zero" numbers and "omit-absent" nested records are left out
//    in that case. Always-written lists are "[]" when empty, never null.
//  - Readers match keys without regard to letter case, ignore unknown keys,
//    and leave missing keys (and JSON null) at the zero value.
//
// The field names are part of the system's vocabulary and are shared with
// the other programs' sources; keep them as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types/wire_table.h"

namespace types {

// The arena's size in arena units (see above).
inline constexpr double arenaWidth = 1280, arenaHeight = 720;

// Client to host (controllers and the overlay).
// Example (the overlay's house click): {"type":"HOUSE_CLICK","playerId":""}
struct ClientMessage {
  std::string Type;
  std::string ClientType;
  std::string PlayerID;  // for MOUND_MOVE: the mound id
  std::string PlayerName;
  std::string Specie;
  std::string Element;
  double DX = 0;  // movement x, or the target x of a move
  double DY = 0;  // movement y, or the target y of a move
};
// clang-format off
template <> struct wire::Form<ClientMessage> { using Fields = FieldList<
    Field<"type",       &ClientMessage::Type,       text>,
    Field<"clientType", &ClientMessage::ClientType, text, omitEmpty>,
    Field<"playerId",   &ClientMessage::PlayerID,   text>,
    Field<"playerName", &ClientMessage::PlayerName, text, omitEmpty>,
    Field<"specie",     &ClientMessage::Specie,     text, omitEmpty>,
    Field<"element",    &ClientMessage::Element,    text, omitEmpty>,
    Field<"dx",         &ClientMessage::DX,         real, omitZero>,
    Field<"dy",         &ClientMessage::DY,         real, omitZero>>; };
// clang-format on

// One joined player.
struct PlayerView {
  std::string ID;
  std::string Name;
  std::string Specie;
  std::string Element;
  double X = 0, Y = 0;
  double VX = 0, VY = 0;
  double FacingX = 0, FacingY = 0;
  int64_t HP = 0;
  int64_t MaxHP = 0;
  int64_t Hearts = 0;
  int64_t MaxHearts = 0;
  int64_t Rage = 0;
  std::string State;
  bool UltReady = false;
  bool Shielded = false;
  bool Slowed = false;
  bool Burned = false;
  bool MagnetPulled = false;
  bool HitFlash = false;
  int64_t Kills = 0;
  int64_t DamageDealt = 0;
  int64_t ColorIndex = 0;
  std::string NearMoundKind;  // omit-empty
};
// clang-format off
template <> struct wire::Form<PlayerView> { using Fields = FieldList<
    Field<"id",            &PlayerView::ID,            text>,
    Field<"name",          &PlayerView::Name,          text>,
    Field<"specie",        &PlayerView::Specie,        text>,
    Field<"element",       &PlayerView::Element,       text>,
    Field<"x",             &PlayerView::X,             real>,
    Field<"y",             &PlayerView::Y,             real>,
    Field<"vx",            &PlayerView::VX,            real>,
    Field<"vy",            &PlayerView::VY,            real>,
    Field<"facingX",       &PlayerView::FacingX,       real>,
    Field<"facingY",       &PlayerView::FacingY,       real>,
    Field<"hp",            &PlayerView::HP,            integer>,
    Field<"maxHp",         &PlayerView::MaxHP,         integer>,
    Field<"hearts",        &PlayerView::Hearts,        integer>,
    Field<"maxHearts",     &PlayerView::MaxHearts,     integer>,
    Field<"rage",          &PlayerView::Rage,          integer>,
    Field<"state",         &PlayerView::State,         text>,
    Field<"ultReady",      &PlayerView::UltReady,      flag>,
    Field<"shielded",      &PlayerView::Shielded,      flag>,
    Field<"slowed",        &PlayerView::Slowed,        flag>,
    Field<"burned",        &PlayerView::Burned,        flag>,
    Field<"magnetPulled",  &PlayerView::MagnetPulled,  flag>,
    Field<"hitFlash",      &PlayerView::HitFlash,      flag>,
    Field<"kills",         &PlayerView::Kills,         integer>,
    Field<"damageDealt",   &PlayerView::DamageDealt,   integer>,
    Field<"colorIndex",    &PlayerView::ColorIndex,    integer>,
    Field<"nearMoundKind", &PlayerView::NearMoundKind, text, omitEmpty>>; };
// clang-format on

// The mega boss and its pet.
struct BossView {
  std::string ID;
  std::string Name;
  std::string Specie;
  std::string Element;
  double X = 0, Y = 0;
  double Z = 0;  // height of a jump above the ground
  double FacingX = 0, FacingY = 0;
  int64_t HP = 0, MaxHP = 0;
  double Scale = 0;
  double MushroomSec = 0;
  double FlowerSec = 0;
  std::string DiggingItem;  // omit-empty
  bool PetActive = false;
  std::string PetSpecie;      // omit-empty
  double PetX = 0, PetY = 0;  // omit-zero
  bool HitFlash = false;
  std::string ActionText;  // omit-empty
};
// clang-format off
template <> struct wire::Form<BossView> { using Fields = FieldList<
    Field<"id",          &BossView::ID,          text>,
    Field<"name",        &BossView::Name,        text>,
    Field<"specie",      &BossView::Specie,      text>,
    Field<"element",     &BossView::Element,     text>,
    Field<"x",           &BossView::X,           real>,
    Field<"y",           &BossView::Y,           real>,
    Field<"z",           &BossView::Z,           real>,
    Field<"facingX",     &BossView::FacingX,     real>,
    Field<"facingY",     &BossView::FacingY,     real>,
    Field<"hp",          &BossView::HP,          integer>,
    Field<"maxHp",       &BossView::MaxHP,       integer>,
    Field<"scale",       &BossView::Scale,       real>,
    Field<"mushroomSec", &BossView::MushroomSec, real>,
    Field<"flowerSec",   &BossView::FlowerSec,   real>,
    Field<"diggingItem", &BossView::DiggingItem, text, omitEmpty>,
    Field<"petActive",   &BossView::PetActive,   flag>,
    Field<"petSpecie",   &BossView::PetSpecie,   text, omitEmpty>,
    Field<"petX",        &BossView::PetX,        real, omitZero>,
    Field<"petY",        &BossView::PetY,        real, omitZero>,
    Field<"hitFlash",    &BossView::HitFlash,    flag>,
    Field<"actionText",  &BossView::ActionText,  text, omitEmpty>>; };
// clang-format on

// A projectile in flight.
struct ProjectileView {
  std::string ID;
  std::string OwnerID;
  std::string Element;
  double X = 0, Y = 0;
  double VX = 0, VY = 0;
  double Radius = 0;
  bool IsUltimate = false;
};
// clang-format off
template <> struct wire::Form<ProjectileView> { using Fields = FieldList<
    Field<"id",         &ProjectileView::ID,         text>,
    Field<"ownerId",    &ProjectileView::OwnerID,    text>,
    Field<"element",    &ProjectileView::Element,    text>,
    Field<"x",          &ProjectileView::X,          real>,
    Field<"y",          &ProjectileView::Y,          real>,
    Field<"vx",         &ProjectileView::VX,         real>,
    Field<"vy",         &ProjectileView::VY,         real>,
    Field<"radius",     &ProjectileView::Radius,     real>,
    Field<"isUltimate", &ProjectileView::IsUltimate, flag>>; };
// clang-format on

// A pickup lying in the arena.
struct PickupView {
  std::string ID;
  std::string Kind;  // "berry", "rage_orb" or "shield_star"
  double X = 0, Y = 0;
};
// clang-format off
template <> struct wire::Form<PickupView> { using Fields = FieldList<
    Field<"id",   &PickupView::ID,   text>,
    Field<"kind", &PickupView::Kind, text>,
    Field<"x",    &PickupView::X,    real>,
    Field<"y",    &PickupView::Y,    real>>; };
// clang-format on

// A dirt mound.
struct MoundView {
  std::string ID;  // "m1".."m3"
  double X = 0, Y = 0;
  std::string Kind;  // "brown", "green" or "red"
  bool Empty = false;
  bool Digging = false;
};
// clang-format off
template <> struct wire::Form<MoundView> { using Fields = FieldList<
    Field<"id",      &MoundView::ID,      text>,
    Field<"x",       &MoundView::X,       real>,
    Field<"y",       &MoundView::Y,       real>,
    Field<"kind",    &MoundView::Kind,    text>,
    Field<"empty",   &MoundView::Empty,   flag>,
    Field<"digging", &MoundView::Digging, flag>>; };
// clang-format on

// The boss's house.
struct HouseView {
  double X = 0, Y = 0;
  bool Sleeping = false;
  bool Shaking = false;
};
// clang-format off
template <> struct wire::Form<HouseView> { using Fields = FieldList<
    Field<"x",        &HouseView::X,        real>,
    Field<"y",        &HouseView::Y,        real>,
    Field<"sleeping", &HouseView::Sleeping, flag>,
    Field<"shaking",  &HouseView::Shaking,  flag>>; };
// clang-format on

// One entry of the engine's event log.
struct ArenaEvent {
  int64_t ID = 0;
  std::string Kind;
  std::string Text;
  std::string Element;
  double X = 0, Y = 0;
  int64_t Value = 0;
};
// clang-format off
template <> struct wire::Form<ArenaEvent> { using Fields = FieldList<
    Field<"id",      &ArenaEvent::ID,      integer>,
    Field<"kind",    &ArenaEvent::Kind,    text>,
    Field<"text",    &ArenaEvent::Text,    text, omitEmpty>,
    Field<"element", &ArenaEvent::Element, text, omitEmpty>,
    Field<"x",       &ArenaEvent::X,       real>,
    Field<"y",       &ArenaEvent::Y,       real>,
    Field<"value",   &ArenaEvent::Value,   integer, omitZero>>; };
// clang-format on

// Host to every WebSocket client: the whole arena.
struct ArenaSnapshot {
  std::string Type;  // "ARENA_STATE"
  std::string HostName;
  std::string Mode;
  std::string Phase;
  int64_t TimeLeftSec = 0;
  int64_t CountdownSec = 0;
  std::string WinnerID;
  std::string WinnerName;
  std::string WinnerSpecie;
  double ScreenShake = 0;
  bool MagnetActive = false;
  std::optional<HouseView> House;
  std::vector<MoundView> Mounds;
  std::optional<BossView> Boss;
  std::vector<PlayerView> Players;
  std::vector<ProjectileView> Projectiles;
  std::vector<PickupView> Pickups;
  std::vector<ArenaEvent> RecentEvents;
  int64_t MatchNumber = 0;
};
// clang-format off
template <> struct wire::Form<ArenaSnapshot> { using Fields = FieldList<
    Field<"type",         &ArenaSnapshot::Type,         text>,
    Field<"hostName",     &ArenaSnapshot::HostName,     text>,
    Field<"mode",         &ArenaSnapshot::Mode,         text>,
    Field<"phase",        &ArenaSnapshot::Phase,        text>,
    Field<"timeLeftSec",  &ArenaSnapshot::TimeLeftSec,  integer>,
    Field<"countdownSec", &ArenaSnapshot::CountdownSec, integer>,
    Field<"winnerId",     &ArenaSnapshot::WinnerID,     text, omitEmpty>,
    Field<"winnerName",   &ArenaSnapshot::WinnerName,   text, omitEmpty>,
    Field<"winnerSpecie", &ArenaSnapshot::WinnerSpecie, text, omitEmpty>,
    Field<"screenShake",  &ArenaSnapshot::ScreenShake,  real>,
    Field<"magnetActive", &ArenaSnapshot::MagnetActive, flag>,
    Field<"house",        &ArenaSnapshot::House,        record, omitAbsent>,
    Field<"mounds",       &ArenaSnapshot::Mounds,       list, omitEmpty>,
    Field<"boss",         &ArenaSnapshot::Boss,         record, omitAbsent>,
    Field<"players",      &ArenaSnapshot::Players,      list>,
    Field<"projectiles",  &ArenaSnapshot::Projectiles,  list>,
    Field<"pickups",      &ArenaSnapshot::Pickups,      list>,
    Field<"recentEvents", &ArenaSnapshot::RecentEvents, list, omitEmpty>,
    Field<"matchNumber",  &ArenaSnapshot::MatchNumber,  integer>>; };
// clang-format on

// UDP discovery datagram, host to the local network; no trailing line feed.
// Example: {"type":"GLOAMFIN_KIDS_HOST","hostType":"desktop_arena",
//           "hostName":"Den","wsPort":47851,"players":2,"phase":"countdown"}
struct DiscoveryBeacon {
  std::string Type;      // "GLOAMFIN_KIDS_HOST"
  std::string HostType;  // "desktop_arena"
  std::string HostName;
  int64_t WSPort = 0;
  int64_t Players = 0;
  std::string Phase;
};
// clang-format off
template <> struct wire::Form<DiscoveryBeacon> { using Fields = FieldList<
    Field<"type",     &DiscoveryBeacon::Type,     text>,
    Field<"hostType", &DiscoveryBeacon::HostType, text>,
    Field<"hostName", &DiscoveryBeacon::HostName, text>,
    Field<"wsPort",   &DiscoveryBeacon::WSPort,   integer>,
    Field<"players",  &DiscoveryBeacon::Players,  integer>,
    Field<"phase",    &DiscoveryBeacon::Phase,    text>>; };
// clang-format on

// Bodies of the HTTP control requests.
struct ModeRequest {
  std::string Mode;
};
// clang-format off
template <> struct wire::Form<ModeRequest> { using Fields = FieldList<
    Field<"mode", &ModeRequest::Mode, text>>; };
// clang-format on
struct HouseMoveRequest {
  double X = 0;
  double Y = 0;
};
// clang-format off
template <> struct wire::Form<HouseMoveRequest> { using Fields = FieldList<
    Field<"x", &HouseMoveRequest::X, real>,
    Field<"y", &HouseMoveRequest::Y, real>>; };
// clang-format on
struct MoundMoveRequest {
  std::string ID;
  double X = 0;
  double Y = 0;
};
// clang-format off
template <> struct wire::Form<MoundMoveRequest> { using Fields = FieldList<
    Field<"id", &MoundMoveRequest::ID, text>,
    Field<"x",  &MoundMoveRequest::X,  real>,
    Field<"y",  &MoundMoveRequest::Y,  real>>; };
// clang-format on

}  // namespace types
