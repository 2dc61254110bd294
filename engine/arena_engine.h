// The arena engine: the whole game behind one lock.
//
// Threading contract: every operation may be called from any thread; each
// takes the engine's one lock for its whole run. The engine does no I/O,
// starts no threads and reads no clock: time arrives only through Step(dt),
// randomness only from its one generator, seeded with 42, so a run is
// reproducible for the same sequence of calls.
//
// Every real the engine publishes stays finite: inputs that are not finite
// numbers are normalised where they enter.
//
// The game's state and rules live in engine/engine_state.h, private to the
// engine; what leaves it is the wire records of types/records.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "types/records.h"

namespace engine {

struct engineState;

class ArenaEngine {
 public:
  explicit ArenaEngine(std::string_view hostName);  // NewArenaEngine
  ~ArenaEngine();
  ArenaEngine(const ArenaEngine&) = delete;
  ArenaEngine& operator=(const ArenaEngine&) = delete;

  // Restarts the match under the given mode; returns the mode now in
  // force: "pvp" or "boss".
  std::string SetMode(std::string_view mode);
  std::string GetMode();
  // Advances the game by dt seconds (at most 0.1 per call).
  void Step(double dt);

  // True when the player is in the arena after the call: joined, or an
  // existing one updated; false when the join was refused.
  bool JoinPlayer(std::string_view id, std::string_view name, std::string_view specie,
                  std::string_view element);
  void LeavePlayer(std::string_view id);
  void SetMoveInput(std::string_view id, double dx, double dy);

  // True when a shot was fired or a mound dug.
  bool TriggerAttack(std::string_view id);
  // True when the ultimate was fired.
  bool TriggerUltimate(std::string_view id);

  void MoveMound(std::string_view id, double x, double y);
  void MoveHouse(double x, double y);
  // True when the click woke the boss or the boss took it.
  bool TriggerHouseClick();
  // True when the boss took the click.
  bool TriggerBossClick();

  types::ArenaSnapshot Snapshot();

  // The player's phone has gone: for the away time (15 s unless set) it stays as it was,
  // standing still, neither hit nor aimed at, and counts for the match; a
  // join of its id in that time brings it back, after it the player leaves.
  // False for an id that has not joined.
  bool MarkPlayerAway(std::string_view id);
  enum class Presence { absent, here, away };
  Presence PlayerPresence(std::string_view id);
  // The away players' ids, in join order.
  std::vector<std::string> AwayPlayerIDs();
  // Grows whenever the away players change, so a caller can skip
  // re-reading them while it stays the same.
  std::uint64_t AwayRevision();
  // The ids whose away time ran out (and who left) since the last call.
  std::vector<std::string> TakeAwayTimedOut();

  // Match settings, kept across matches. Off, a shot at the sleeping house
  // passes it by; a click or a dig still wakes the guardian.
  void SetSurpriseGuardian(bool on);
  bool SurpriseGuardian();
  // The fight's length from the next fight on: 60, 90 or 120 s; false
  // (and unchanged) for anything else.
  bool SetMatchSeconds(int seconds);
  int MatchSeconds();
  // Ends a running fight now, decided as when its time runs out; false
  // outside a fight.
  bool EndMatchNow();
  // Why the last match ended, in a few words ("last one standing", "time
  // up: most hearts", "guardian defeated", ...); empty before the first.
  std::string LastMatchReason();

  // The away time; 0 or less makes a gone phone's player leave at once.
  void SetAwaySeconds(double seconds);

 private:
  friend struct EngineTestAccess;  // tests set up fixtures through it

  // Never null: made by the constructor, kept for the engine's life.
  std::unique_ptr<engineState> state;
};

}  // namespace engine
