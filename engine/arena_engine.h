// The arena engine: the whole game behind one lock.
//
// Threading contract: every public (UpperCamelCase) operation takes `mu`
// for its whole run and never calls another public operation. Helpers whose
// names end in Locked (and emit, spawnBossLocked) expect `mu` held. The
// engine does no I/O, starts no threads and reads no clock: time arrives
// only through Step(dt), randomness only from its one generator, seeded
// with 42, so a run is reproducible for the same sequence of calls.
//
// NOTE: this is the public surface the host codes against; the state and
// the Locked helpers are filled in by the engine work.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "types/records.h"

namespace engine {

class ArenaEngine {
 public:
  explicit ArenaEngine(std::string_view hostName);  // NewArenaEngine
  ArenaEngine(const ArenaEngine&) = delete;
  ArenaEngine& operator=(const ArenaEngine&) = delete;

  // Returns the mode now in force: "pvp" or "boss".
  std::string SetMode(std::string_view mode);
  std::string GetMode();
  void Step(double dt);

  void JoinPlayer(std::string_view id, std::string_view name, std::string_view specie,
                  std::string_view element);
  void LeavePlayer(std::string_view id);
  void SetMoveInput(std::string_view id, double dx, double dy);

  bool TriggerAttack(std::string_view id);
  bool TriggerUltimate(std::string_view id);

  void MoveMound(std::string_view id, double x, double y);
  void MoveHouse(double x, double y);
  bool TriggerHouseClick();
  bool TriggerBossClick();

  types::ArenaSnapshot Snapshot();

 private:
  std::mutex mu;  // guards everything below
  std::string hostName;
  std::string mode = "pvp";
};

}  // namespace engine
