// Fury: each source, played through the engine's own operations, changes
// the bar by its rule and keeps it within 0..100. The rows come from the
// engine's list of sources, so a source without a case here fails.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/fury.h"
#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::joinPlayers;
using testing_support::place;
using testing_support::startFight;
using testing_support::tickSeconds;
using A = EngineTestAccess;

// kid1 at (400, 360) facing kid2 at (600, 360) in a running pvp fight,
// pickups held back; both start with `fury`.
void duel(ArenaEngine& e, int64_t fury) {
  joinPlayers(e, 2);
  startFight(e);
  A::pickupTimer(e) = 1000;
  place(e, "kid1", 400, 360).facingX = 1;
  place(e, "kid2", 600, 360);
  A::player(e, "kid1").rage = fury;
  A::player(e, "kid2").rage = fury;
}

// kid1's shot flies into kid2.
void shootAcross(ArenaEngine& e) {
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  for (int tick = 0; tick < 125 && !A::projectiles(e).empty(); ++tick) e.Step(tickSeconds);
}

struct furyCase {
  std::vector<int64_t> starts;                // the fury the fighter has before
  std::function<int64_t(int64_t)> furyAfter;  // plays the source on a fresh engine
};

const std::map<furySource, furyCase>& furyCases() {
  static const std::map<furySource, furyCase> cases{
      {furySource::landedShot,
       {{0, 60, 90},
        [](int64_t fury) {
          ArenaEngine e("Test");
          duel(e, fury);
          shootAcross(e);
          return A::player(e, "kid1").rage;
        }}},
      {furySource::takenHit,
       {{0, 60, 95},
        [](int64_t fury) {
          ArenaEngine e("Test");
          duel(e, fury);
          shootAcross(e);
          return A::player(e, "kid2").rage;
        }}},
      {furySource::rageOrb,
       {{0, 70},
        [](int64_t fury) {
          ArenaEngine e("Test");
          duel(e, fury);
          pickup& orb = A::pickups(e).emplace_back();
          orb.id = "pk1", orb.kind = "rage_orb", orb.x = 400, orb.y = 360, orb.life = 16;
          A::stepPickups(e, tickSeconds);
          return A::player(e, "kid1").rage;
        }}},
      {furySource::brownMound,
       {{0, 80},
        [](int64_t fury) {
          ArenaEngine e("Test");
          duel(e, fury);
          A::excavatePlayerLoot(e, "kid1", "brown", 0, 0);
          return A::player(e, "kid1").rage;
        }}},
      {furySource::redMoundAtTheTop,
       {{0, 40},
        [](int64_t fury) {
          ArenaEngine e("Test");
          duel(e, fury);
          A::player(e, "kid1").specie = "thundermaw";
          A::excavatePlayerLoot(e, "kid1", "red", 0, 0);
          return A::player(e, "kid1").rage;
        }}},
      {furySource::ultimateFired,
       {{100},
        [](int64_t fury) {
          ArenaEngine e("Test");
          duel(e, fury);
          EXPECT_TRUE(e.TriggerUltimate("kid1"));
          return A::player(e, "kid1").rage;
        }}},
      {furySource::countdownStart,
       {{0, 80},
        [](int64_t fury) {
          ArenaEngine e("Test");
          duel(e, fury);
          A::startCountdown(e);
          return A::player(e, "kid1").rage;
        }}},
      {furySource::backToWarmUp,
       {{0, 70},
        [](int64_t fury) {
          // A boss match of one ends and its end screen runs out.
          ArenaEngine e("Test");
          e.JoinPlayer("kid1", "Kid1", "", "");
          e.SetMode("boss");
          startFight(e);
          A::player(e, "kid1").rage = fury;
          A::phase(e) = "ended";
          A::phaseTimer(e) = tickSeconds / 2;
          e.Step(tickSeconds);
          EXPECT_EQ(A::phase(e), "warm_up");
          return A::player(e, "kid1").rage;
        }}},
  };
  return cases;
}

TEST(Fury, EverySourceChangesTheBarByItsRuleAndNoFurtherThanItsEnds) {
  for (const furyRule& rule : furyRules) {
    SCOPED_TRACE(testing::Message() << "source " << static_cast<int>(rule.source));
    const auto found = furyCases().find(rule.source);
    ASSERT_NE(found, furyCases().end()) << "no case plays this source";
    for (const int64_t start : found->second.starts) {
      SCOPED_TRACE(testing::Message() << "from " << start);
      EXPECT_EQ(found->second.furyAfter(start),
                std::clamp<int64_t>(start + rule.change, 0, maxRage));
    }
  }
}

}  // namespace
}  // namespace engine
