// Pickups lying in the arena and the dirt mounds beside the house.
#include "engine/arena_engine.h"

namespace engine {

void ArenaEngine::spawnPickupLocked() {}
void ArenaEngine::stepPickupsLocked(double) {}
void ArenaEngine::collectPickupLocked(fighter&, const pickup&) {}
void ArenaEngine::digMoundLocked(fighter&, dirtMound&) {}
void ArenaEngine::excavatePlayerLootLocked(fighter&, std::string_view, double, double) {}
void ArenaEngine::MoveMound(std::string_view, double, double) {}

}  // namespace engine
