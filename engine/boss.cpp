// The mega boss, its pet and the house.
#include "engine/arena_engine.h"

namespace engine {

void ArenaEngine::stepBossLocked(double) {}
void ArenaEngine::stepBossTimersLocked(double) {}
void ArenaEngine::stepBossPetLocked(double) {}
void ArenaEngine::stepBossHopLocked(double) {}
void ArenaEngine::stepBossPatrolLocked(double) {}
void ArenaEngine::stepBossDigTripLocked(double) {}
void ArenaEngine::stepBossDiggingLocked(double) {}
void ArenaEngine::stepBossFightLocked(double) {}
void ArenaEngine::applyBossPowerUpLocked() {}
void ArenaEngine::executeRandomBossActionLocked(std::string_view) {}
bool ArenaEngine::bossTakesClickLocked() { return false; }
void ArenaEngine::clickWakeUpLocked() {}
void ArenaEngine::thiefWakeUpLocked() {}
void ArenaEngine::shotWakeUpLocked() {}

bool ArenaEngine::TriggerBossClick() { return false; }
bool ArenaEngine::TriggerHouseClick() { return false; }
void ArenaEngine::MoveHouse(double, double) {}

}  // namespace engine
