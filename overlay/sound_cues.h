// What the display plays for a snapshot: a sound for each new event and
// each change it brings.
//
// Most sounds follow the event log, taken in once per event by the
// display's one event intake (beside the effects). The rest follow a
// change between two snapshots in a row, which is where the snapshot says
// it most plainly: a shot is a projectile that was not there before, a
// player joins when its id first appears, comes back when it turns from
// respawning to active and evolves when its species changes; the house
// waking wakes the guardian; the countdown beeps as its seconds change and
// "fight" sounds when the fight begins. The first snapshot after
// (re)connecting only sets the marks: its log is old news, and a display
// that joins late must not play forty sounds at once.
//
// Not thread-safe: the owner guards it (OverlayGame under `mu`).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "types/records.h"

namespace overlay {

// Sounds of one kind share a small number of voices (shots of every
// element are one kind).
enum class SoundKind {
  shot,
  hit,
  ko,
  respawn,
  ultimate,
  pickup,
  dig,
  evolution,
  countdown,
  matchEnd,
  guardian,
  join,
};
inline constexpr int kSoundKinds = static_cast<int>(SoundKind::join) + 1;

struct SoundCue {
  SoundKind kind = SoundKind::shot;
  std::string clip;  // a clip's name: "hit", "shot_fire", ...
  float pan = 0;     // -1 left … 1 right, from where it happened
};

class SoundCues {
 public:
  // One new event of `scene`, the snapshot that carries it.
  void HearEvent(const types::ArenaEvent& event, const types::ArenaSnapshot& scene);
  // The cues of `fresh`: those of its events heard since the last call,
  // then those of its changes since the last snapshot.
  std::vector<SoundCue> HearChanges(const types::ArenaSnapshot& fresh);
  // The link was lost: the next snapshot only sets the marks again.
  void Reset();

 private:
  void cue(SoundKind kind, std::string clip, double x);

  std::vector<SoundCue> pending;
  bool primed = false;
  std::string phase;
  int64_t countdownSec = 0;
  std::unordered_set<std::string> projectileIDs;
  struct PlayerMark {
    std::string state, specie;
  };
  std::unordered_map<std::string, PlayerMark> players;
  std::unordered_set<std::string> diggingMounds;
  bool houseSleeping = false;
  bool bossStanding = false;  // a boss with hit points left
};

// Where a sound sits between the speakers for an arena x (0 … 1280).
float panForArenaX(double x);

}  // namespace overlay
