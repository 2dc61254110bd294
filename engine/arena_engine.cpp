// Placeholder bodies until the engine lands; they keep the host linkable.
#include "engine/arena_engine.h"

namespace engine {

ArenaEngine::ArenaEngine(std::string_view name) : hostName(name) {}
std::string ArenaEngine::SetMode(std::string_view m) {
  std::lock_guard lock(mu);
  mode = (m == "boss") ? "boss" : "pvp";
  return mode;
}
std::string ArenaEngine::GetMode() {
  std::lock_guard lock(mu);
  return mode;
}
void ArenaEngine::Step(double) {}
void ArenaEngine::JoinPlayer(std::string_view, std::string_view, std::string_view, std::string_view) {}
void ArenaEngine::LeavePlayer(std::string_view) {}
void ArenaEngine::SetMoveInput(std::string_view, double, double) {}
bool ArenaEngine::TriggerAttack(std::string_view) { return false; }
bool ArenaEngine::TriggerUltimate(std::string_view) { return false; }
void ArenaEngine::MoveMound(std::string_view, double, double) {}
void ArenaEngine::MoveHouse(double, double) {}
bool ArenaEngine::TriggerHouseClick() { return false; }
bool ArenaEngine::TriggerBossClick() { return false; }
types::ArenaSnapshot ArenaEngine::Snapshot() {
  std::lock_guard lock(mu);
  types::ArenaSnapshot snap;
  snap.Type = "ARENA_STATE";
  snap.HostName = hostName;
  snap.Mode = mode;
  snap.Phase = "warm_up";
  return snap;
}

}  // namespace engine
