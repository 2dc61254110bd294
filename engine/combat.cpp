// Attacks, ultimates, projectiles and damage.
#include "engine/arena_engine.h"

namespace engine {

attackProfile attackProfileFor(std::string_view) { return {}; }

bool ArenaEngine::TriggerAttack(std::string_view) { return false; }
bool ArenaEngine::TriggerUltimate(std::string_view) { return false; }

vec2 ArenaEngine::aimAssistLocked(const fighter& f, double, double) {
  return {f.facingX, f.facingY};
}
void ArenaEngine::stepProjectilesLocked(double) {}
bool ArenaEngine::resolveProjectileHitLocked(projectile&) { return false; }
void ArenaEngine::hitBossLocked(const projectile&) {}
void ArenaEngine::creditShotOwnerLocked(const projectile&) {}
void ArenaEngine::applyDamageLocked(fighter&, std::string_view, std::string_view, int64_t, double,
                                    double, bool) {}

}  // namespace engine
