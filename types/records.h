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

namespace types {

// Client to host (controllers and the overlay).
//
// | key        | field      | type    | omission   |
// | type       | Type       | text    | always     |
// | clientType | ClientType | text    | omit-empty |
// | playerId   | PlayerID   | text    | always     |
// | playerName | PlayerName | text    | omit-empty |
// | specie     | Specie     | text    | omit-empty |
// | element    | Element    | text    | omit-empty |
// | dx         | DX         | real    | omit-zero  |
// | dy         | DY         | real    | omit-zero  |
//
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

// One joined player. Every key is always written except nearMoundKind
// (omit-empty).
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

// The mega boss and its pet. Omitted when empty/zero: diggingItem,
// petSpecie, petX, petY, actionText; everything else is always written.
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
  std::string PetSpecie;  // omit-empty
  double PetX = 0, PetY = 0;  // omit-zero
  bool HitFlash = false;
  std::string ActionText;  // omit-empty
};

// A projectile in flight; every key always written.
struct ProjectileView {
  std::string ID;
  std::string OwnerID;
  std::string Element;
  double X = 0, Y = 0;
  double VX = 0, VY = 0;
  double Radius = 0;
  bool IsUltimate = false;
};

// A pickup lying in the arena; every key always written.
struct PickupView {
  std::string ID;
  std::string Kind;  // "berry", "rage_orb" or "shield_star"
  double X = 0, Y = 0;
};

// A dirt mound; every key always written.
struct MoundView {
  std::string ID;  // "m1".."m3"
  double X = 0, Y = 0;
  std::string Kind;  // "brown", "green" or "red"
  bool Empty = false;
  bool Digging = false;
};

// The boss's house; every key always written.
struct HouseView {
  double X = 0, Y = 0;
  bool Sleeping = false;
  bool Shaking = false;
};

// One entry of the engine's event log. text, element and value are
// omitted when empty/zero.
struct ArenaEvent {
  int64_t ID = 0;
  std::string Kind;
  std::string Text;
  std::string Element;
  double X = 0, Y = 0;
  int64_t Value = 0;
};

// Host to every WebSocket client: the whole arena.
//
// | key          | field        | omission     |
// | type         | Type         | always       |
// | hostName     | HostName     | always       |
// | mode         | Mode         | always       |
// | phase        | Phase        | always       |
// | timeLeftSec  | TimeLeftSec  | always       |
// | countdownSec | CountdownSec | always       |
// | winnerId     | WinnerID     | omit-empty   |
// | winnerName   | WinnerName   | omit-empty   |
// | winnerSpecie | WinnerSpecie | omit-empty   |
// | screenShake  | ScreenShake  | always       |
// | magnetActive | MagnetActive | always       |
// | house        | House        | omit-absent  |
// | mounds       | Mounds       | omit-empty   |
// | boss         | Boss         | omit-absent  |
// | players      | Players      | always ([])  |
// | projectiles  | Projectiles  | always ([])  |
// | pickups      | Pickups      | always ([])  |
// | recentEvents | RecentEvents | omit-empty   |
// | matchNumber  | MatchNumber  | always       |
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

// UDP discovery datagram, host to the local network; every key always
// written, no trailing line feed.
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

// Bodies of the HTTP control requests.
struct ModeRequest {
  std::string Mode;  // key "mode"
};
struct HouseMoveRequest {
  double X = 0;  // key "x"
  double Y = 0;  // key "y"
};
struct MoundMoveRequest {
  std::string ID;  // key "id"
  double X = 0;    // key "x"
  double Y = 0;    // key "y"
};

}  // namespace types
