// Attacks, ultimates, aim assist, projectile flight and damage.
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::eventsOfKind;
using testing_support::joinPlayers;
using testing_support::runFor;
using testing_support::runTicks;
using testing_support::startFight;
using A = EngineTestAccess;

// Besides position and facing it zeroes the velocity, so a later push can be measured from rest;
// health, timers and state keep what earlier steps left. The y axis grows downwards, so facing (0,
// 1) looks down the arena and the default (1, 0) looks right. The id must have joined, because the
// lookup aborts otherwise.
fighter& place(ArenaEngine& e, std::string_view id, double x, double y, double facingX = 1,
               double facingY = 0) {
  fighter& f = A::player(e, id);
  f.x = x;
  f.y = y;
  f.vx = 0;
  f.vy = 0;
  f.facingX = facingX;
  f.facingY = facingY;
  return f;
}

// Builds a shot straight into the engine's list, so it costs no cooldown or fury, gets no aim
// assist and leaves the id counter alone. Shots of the same kind share one id. The element is
// stored but does not change the numbers set here. The returned reference points into a vector:
// use it before the next shot is added or the projectiles are stepped, since either can move or
// remove the element.
projectile& addShot(ArenaEngine& e, std::string_view owner, std::string_view element, double x,
                    double y, double vx, double vy, bool isUltimate = false) {
  projectile& p = A::projectiles(e).emplace_back();
  p.id = isUltimate ? "u900" : "p900";
  p.ownerID = owner;
  p.element = element;
  p.x = x;
  p.y = y;
  p.vx = vx;
  p.vy = vy;
  p.radius = isUltimate ? 34 : 14;
  p.damage = isUltimate ? 38 : 14;
  p.knockback = isUltimate ? 340 : 160;
  p.life = isUltimate ? 1.6 : 1.3;
  p.isUltimate = isUltimate;
  return p;
}

// Two players in a running pvp fight, kid1 at (400, 360) facing kid2 at
// (600, 360). Pickups are held back so nothing heals behind a test's back.
class Duel : public ::testing::Test {
 protected:
  // Positions are set after startFight, so whatever the countdown ticks did to the fighters cannot
  // shift the fixture.
  void SetUp() override {
    joinPlayers(e, 2);
    startFight(e);
    A::pickupTimer(e) = 1000;
    shooter = &place(e, "kid1", 400, 360);
    target = &place(e, "kid2", 600, 360);
  }

  // Steps until no projectile is left in flight (at most 2 s).
  void flyOut() {
    // Runs the full engine step, so cooldowns, flashes and movement advance along with the shot,
    // unlike the tests that call stepProjectiles alone. Shots live 1.3 or 1.6 s, so the 125 ticks
    // of 16 ms outlast either kind.
    for (int tick = 0; tick < 125 && !A::projectiles(e).empty(); ++tick) {
      e.Step(testing_support::tickSeconds);
    }
  }

  ArenaEngine e{"Test"};
  // These point at the engine's own records and stay in use after kid1 rejoins or kid3 joins, so
  // the tests depend on a join not moving existing fighters. After kid1 leaves, shooter must not
  // be used.
  fighter* shooter = nullptr;
  fighter* target = nullptr;
};

TEST_F(Duel, ShotTakesTheProfileOfTheShootersElement) {
  for (const types::ElementEntry& entry : types::elementTable) {
    SCOPED_TRACE(entry.name);
    // Joining again under the same id changes the element of the existing fighter, which is why
    // shooter still refers to the one that fires.
    e.JoinPlayer("kid1", "Kid1", "sparkit", entry.name);
    // Without these two resets the second element would fail: the previous shot would still be in
    // the list and its cooldown would refuse the attack.
    A::projectiles(e).clear();
    shooter->attackCD = 0;
    // Facing straight down: nobody in the cone, so the shot flies along it.
    place(e, "kid1", 400, 360, 0, 1);
    ASSERT_TRUE(e.TriggerAttack("kid1"));
    ASSERT_EQ(A::projectiles(e).size(), 1u);
    const projectile& p = A::projectiles(e).front();
    // The counter still holds this shot's number after firing, so it can be compared directly with
    // the id.
    EXPECT_EQ(p.id, "p" + std::to_string(A::nextProjID(e)));
    EXPECT_EQ(p.ownerID, "kid1");
    EXPECT_EQ(p.element, entry.name);
    EXPECT_DOUBLE_EQ(p.x, 400);
    // The shot starts 38 units from the fighter's centre along the aim: 360 + 38 = 398.
    EXPECT_DOUBLE_EQ(p.y, 398);
    EXPECT_DOUBLE_EQ(p.vx, 0);
    EXPECT_DOUBLE_EQ(p.vy, entry.attack.speed);
    EXPECT_DOUBLE_EQ(p.radius, entry.attack.radius);
    EXPECT_EQ(p.damage, entry.attack.damage);
    EXPECT_DOUBLE_EQ(p.knockback, entry.attack.knockback);
    EXPECT_DOUBLE_EQ(p.life, 1.3);
    EXPECT_FALSE(p.isUltimate);
  }
  // A name outside the list shoots as "normal" does.
  const attackProfile& normal = attackProfileFor("normal");
  // "Fire" with a capital counts as a stranger, so the lookup has to match case exactly.
  for (std::string_view stranger : {"plasma", "Fire", ""}) {
    SCOPED_TRACE(stranger);
    const attackProfile& got = attackProfileFor(stranger);
    EXPECT_DOUBLE_EQ(got.speed, normal.speed);
    EXPECT_DOUBLE_EQ(got.radius, normal.radius);
    EXPECT_EQ(got.damage, normal.damage);
    EXPECT_DOUBLE_EQ(got.knockback, normal.knockback);
  }
}

// Walks through the refusals one at a time, resetting the other conditions so that a single cause
// is left to explain each one. The order matters: the final block counts projectiles and reads
// fury and cooldown as the earlier steps left them.
TEST_F(Duel, CooldownStunStateAndPhaseRefuseAttacksButNotTheUltimate) {
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  EXPECT_DOUBLE_EQ(shooter->attackCD, 0.35);
  // 0.3 s rounds to 19 ticks, or 0.304 s, which leaves roughly 0.046 s of the 0.35 s cooldown.
  runFor(e, 0.3);
  EXPECT_FALSE(e.TriggerAttack("kid1"));  // 0.3 s later the cooldown still runs
  shooter->rage = 100;
  EXPECT_TRUE(e.TriggerUltimate("kid1"));
  EXPECT_GT(shooter->attackCD, 0);
  EXPECT_LT(shooter->attackCD, 0.35);  // the ultimate did not restart it

  // From here on the engine is not stepped, and the ultimate fired during the stun below is the
  // single shot that may remain in the list at the end.
  A::projectiles(e).clear();
  shooter->attackCD = 0;
  shooter->stunTimer = 0.2;
  shooter->rage = 100;
  EXPECT_FALSE(e.TriggerAttack("kid1"));
  EXPECT_TRUE(e.TriggerUltimate("kid1"));
  shooter->stunTimer = 0;

  // One point short of a full bar is refused, and the refusal must not spend what is there.
  shooter->rage = 99;
  EXPECT_FALSE(e.TriggerUltimate("kid1"));
  EXPECT_EQ(shooter->rage, 99);

  for (const char* state : {"respawning", "ko"}) {
    SCOPED_TRACE(state);
    shooter->state = state;
    shooter->rage = 100;
    EXPECT_FALSE(e.TriggerAttack("kid1"));
    EXPECT_FALSE(e.TriggerUltimate("kid1"));
  }
  shooter->state = "active";

  // Fury is still 100 from the loop above, and cooldown and stun are zero, so the phase is what
  // blocks both moves.
  for (const char* phase : {"countdown", "ended"}) {
    SCOPED_TRACE(phase);
    A::phase(e) = phase;
    EXPECT_FALSE(e.TriggerAttack("kid1"));
    EXPECT_FALSE(e.TriggerUltimate("kid1"));
  }
  A::phase(e) = "fighting";
  EXPECT_FALSE(e.TriggerAttack("nobody"));
  EXPECT_FALSE(e.TriggerUltimate("nobody"));

  // None of the refusals fired anything or touched the fighter.
  EXPECT_EQ(A::projectiles(e).size(), 1u);
  EXPECT_EQ(shooter->rage, 100);
  EXPECT_DOUBLE_EQ(shooter->attackCD, 0);
}

// The ultimate has to go first: the attack switches the fighter to "active", after which an
// unchanged "idle" could no longer be observed.
TEST_F(Duel, AttackWakesAnIdleFighterButTheUltimateLeavesItsState) {
  shooter->state = "idle";
  shooter->rage = 100;
  ASSERT_TRUE(e.TriggerUltimate("kid1"));
  EXPECT_EQ(shooter->state, "idle");
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  EXPECT_EQ(shooter->state, "active");
}

TEST_F(Duel, UltimateSpendsTheFuryBarOnAPiercingShot) {
  shooter->rage = 100;
  shooter->idleCombatSec = 3;
  ASSERT_TRUE(e.TriggerUltimate("kid1"));
  EXPECT_EQ(shooter->rage, 0);
  EXPECT_DOUBLE_EQ(shooter->idleCombatSec, 0);
  EXPECT_DOUBLE_EQ(A::screenShake(e), 0.35);
  ASSERT_EQ(A::projectiles(e).size(), 1u);
  const projectile& p = A::projectiles(e).front();
  EXPECT_EQ(p.id, "u" + std::to_string(A::nextProjID(e)));
  // An ultimate starts farther out than an attack, 44 units ahead instead of 38: 400 + 44.
  EXPECT_DOUBLE_EQ(p.x, 444);  // aimed at kid2, straight ahead
  EXPECT_DOUBLE_EQ(p.y, 360);
  EXPECT_DOUBLE_EQ(p.vx, 620);
  EXPECT_DOUBLE_EQ(p.radius, 34);
  EXPECT_EQ(p.damage, 38);
  EXPECT_DOUBLE_EQ(p.knockback, 340);
  EXPECT_DOUBLE_EQ(p.life, 1.6);
  EXPECT_TRUE(p.isUltimate);
  const auto ultimates = eventsOfKind(e, "ultimate");
  ASSERT_EQ(ultimates.size(), 1u);
  EXPECT_EQ(ultimates[0].Text, "Kid1 ULTRA!");
  EXPECT_EQ(ultimates[0].Element, "normal");
  // The caption sits 30 units above the shooter: 360 - 30.
  EXPECT_DOUBLE_EQ(ultimates[0].Y, 330);
  EXPECT_EQ(ultimates[0].Value, 38);
}

// ---- aim assist ----

class AimAssist : public ::testing::Test {
 protected:
  // No fight is started, as the tests call the aim function directly. kid2 and kid3 are parked
  // about 841 and 869 units from kid1, beyond the 480 reach the tests pass, so a fighter counts as
  // a candidate once a test moves it closer.
  void SetUp() override {
    joinPlayers(e, 3);
    place(e, "kid1", 400, 360);
    place(e, "kid2", 1200, 100);
    place(e, "kid3", 1200, 700);
  }
  // Puts kid2 at `d` units from kid1, `deg` degrees below its facing.
  void putTarget(std::string_view id, double d, double deg) {
    // acos(-1) is pi, which turns degrees into radians. The formula assumes kid1 at (400, 360)
    // facing right, as SetUp leaves it; a positive angle lands below because y grows downwards.
    const double rad = deg * std::acos(-1.0) / 180;
    place(e, id, 400 + d * std::cos(rad), 360 + d * std::sin(rad));
  }
  ArenaEngine e{"Test"};
};

TEST_F(AimAssist, BendsTowardsTheNearestFighterInsideTheCone) {
  struct row {
    double d, deg;
    bool aimed;
  };
  const row rows[] = {
      {300, 30, true},   // inside the 35 degree cone
      {300, -34, true},  // either side
      {300, 40, false},  // outside the cone
      {480, 0, true},    // at the full reach
      {481, 0, false},   // beyond it
      {0.5, 0, false},   // on top of the shooter: no direction to take
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.d << " at " << r.deg);
    putTarget("kid2", r.d, r.deg);
    // The 35 is measured to either side of the facing, so the cone is 70 degrees wide: 30 and -34
    // are accepted, 40 is not.
    const vec2 dir = A::aimAssist(e, "kid1", 480, 35);
    if (r.aimed) {
      const double rad = r.deg * std::acos(-1.0) / 180;
      EXPECT_NEAR(dir.x, std::cos(rad), 1e-9);
      EXPECT_NEAR(dir.y, std::sin(rad), 1e-9);
    } else {
      EXPECT_DOUBLE_EQ(dir.x, 1);
      EXPECT_DOUBLE_EQ(dir.y, 0);
    }
  }

  // Distance decides, not angle: kid3 at 200 units and 20 degrees off wins over kid2 at 300 units
  // and 10 degrees off.
  putTarget("kid2", 300, 10);
  putTarget("kid3", 200, -20);
  vec2 dir = A::aimAssist(e, "kid1", 480, 35);
  EXPECT_NEAR(dir.y, std::sin(-20 * std::acos(-1.0) / 180), 1e-9);  // the nearer one
  A::player(e, "kid3").state = "respawning";
  dir = A::aimAssist(e, "kid1", 480, 35);
  EXPECT_NEAR(dir.y, std::sin(10 * std::acos(-1.0) / 180), 1e-9);  // out of play is skipped
}

TEST_F(AimAssist, EquallyNearFightersGoToTheOneVisitedLast) {
  putTarget("kid2", 250, 20);
  putTarget("kid3", 250, -20);
  std::string last;
  // The map's iteration order is unspecified, so the test walks the same map to learn which of the
  // two comes last rather than assuming one. A tie going to the later fighter means an equal
  // distance replaces the earlier choice.
  for (const auto& [id, f] : A::players(e)) {
    if (id == "kid2" || id == "kid3") last = id;
  }
  const vec2 dir = A::aimAssist(e, "kid1", 480, 35);
  // kid2 stands below the facing line and kid3 above it, so the sign of the y component tells
  // which one was chosen.
  const double expectedSign = last == "kid2" ? 1 : -1;
  EXPECT_NEAR(dir.y, expectedSign * std::sin(20 * std::acos(-1.0) / 180), 1e-9);
}

// A zero vector has no direction to fire along, so the engine falls back to (1, 0). Both other
// fighters are out of reach here, leaving the facing as the sole input.
TEST_F(AimAssist, ZeroFacingShootsToTheRight) {
  place(e, "kid1", 400, 360, 0, 0);
  const vec2 dir = A::aimAssist(e, "kid1", 480, 35);
  EXPECT_DOUBLE_EQ(dir.x, 1);
  EXPECT_DOUBLE_EQ(dir.y, 0);
}

// With a living boss the cone and the 480 reach passed in do not apply: the boss is aimed at 90
// degrees off the facing and 600 units away.
TEST_F(AimAssist, ALivingBossIsTheOnlyTargetFromUpTo600Units) {
  A::mode(e) = "boss";
  A::spawnBoss(e);
  bossFighter& b = *A::boss(e);
  putTarget("kid2", 100, 0);  // a fighter right in front is ignored
  // Square to the facing and 600 away: still aimed at, whatever the facing.
  b.x = 400;
  b.y = 360 - 600;
  vec2 dir = A::aimAssist(e, "kid1", 480, 35);
  EXPECT_NEAR(dir.x, 0, 1e-12);
  EXPECT_NEAR(dir.y, -1, 1e-12);
  b.y = 360 - 601;
  dir = A::aimAssist(e, "kid1", 480, 35);
  EXPECT_DOUBLE_EQ(dir.x, 1);  // out of reach: straight along the facing
  EXPECT_DOUBLE_EQ(dir.y, 0);
  b.y = 360 - 300;
  // At 300 units the boss would be well within reach, so its zero health is what takes it out of
  // the aim.
  b.hp = 0;
  dir = A::aimAssist(e, "kid1", 480, 35);
  EXPECT_DOUBLE_EQ(dir.x, 1);  // a defeated boss gives the fighters back
  EXPECT_DOUBLE_EQ(dir.y, 0);
}

// ---- flight and hits ----

TEST_F(Duel, ProjectilesLeaveAtTheArenaEdgeAndWhenTheirLifeRunsOut) {
  // Zero velocity keeps the positions exact, so the bounds themselves are tested. They are
  // inclusive: 1280 and 0 stay, while half a unit beyond either is removed. Survivors keep their
  // order, which the index checks below rely on.
  addShot(e, "kid1", "normal", 1280, 100, 0, 0);    // on the edge: still in play
  addShot(e, "kid1", "normal", 1280.5, 100, 0, 0);  // beyond it
  addShot(e, "kid1", "normal", 100, 0, 0, 0);
  addShot(e, "kid1", "normal", 100, -0.5, 0, 0);
  A::stepProjectiles(e, 0.016);
  ASSERT_EQ(A::projectiles(e).size(), 2u);
  EXPECT_DOUBLE_EQ(A::projectiles(e)[0].x, 1280);
  EXPECT_DOUBLE_EQ(A::projectiles(e)[1].y, 0);
  // One step brings the remaining life to exactly zero, and zero already removes the shot.
  A::projectiles(e)[1].life = 0.016;
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(A::projectiles(e).size(), 1u);
}

// Fury goes to both sides of a hit: 24 to the shooter and 8 to the target. The flash and push can
// still be seen because flyOut stops on the tick in which the shot disappears.
TEST_F(Duel, AHitTakesHitPointsPushesAndCreditsTheShooter) {
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  flyOut();
  EXPECT_EQ(target->hp, 86);
  EXPECT_GT(target->vx, 0);  // pushed along the flight
  EXPECT_EQ(target->rage, 8);
  EXPECT_EQ(target->lastHitBy, "kid1");
  EXPECT_GT(target->hitFlashTimer, 0);
  EXPECT_EQ(shooter->rage, 24);
  EXPECT_EQ(shooter->damageDealt, 14);
  const auto damage = eventsOfKind(e, "damage");
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0].Text, "-14");
  EXPECT_EQ(damage[0].Element, "normal");
  EXPECT_EQ(damage[0].Value, 14);
}

TEST_F(Duel, AShotFromAPlayerWhoLeftStillHitsButCreditsNobody) {
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  // kid3 joins before kid1 leaves, so two players remain throughout, and stands at y = 600, clear
  // of the shot travelling along y = 360.
  e.JoinPlayer("kid3", "Kid3", "sparkit", "normal");
  place(e, "kid3", 200, 600);
  e.LeavePlayer("kid1");
  flyOut();
  EXPECT_EQ(target->hp, 86);
  // The shot carries its owner's id, so the target remembers who hit it even though that player
  // can no longer be found to receive credit.
  EXPECT_EQ(target->lastHitBy, "kid1");
}

TEST_F(Duel, ElementsLeaveTheirMarkOnTheTargetAndGrassHealsTheShooter) {
  struct row {
    const char* element;
    double burn, slow, stun;
  };
  const row rows[] = {
      {"fire", 1.5, 0, 0}, {"ice", 0, 1.5, 0}, {"electric", 0, 0, 0.2},
      {"water", 0, 0, 0},  {"grass", 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.element);
    target->burnTimer = target->slowTimer = target->stunTimer = 0;
    // Half health leaves room for the grass heal of 4 to show. The target survives the whole test
    // without a reset: six hits of 14 take 84 of its 100, and burns do not tick because only
    // projectiles are stepped.
    shooter->hp = 50;
    addShot(e, "kid1", r.element, target->x, target->y, 500, 0);
    A::stepProjectiles(e, 0.016);
    EXPECT_DOUBLE_EQ(target->burnTimer, r.burn);
    EXPECT_DOUBLE_EQ(target->slowTimer, r.slow);
    EXPECT_DOUBLE_EQ(target->stunTimer, r.stun);
    EXPECT_EQ(shooter->hp, std::string(r.element) == "grass" ? 54 : 50);
  }
  // A timer is overwritten, not added to.
  target->burnTimer = 1.2;
  addShot(e, "kid1", "fire", target->x, target->y, 500, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_DOUBLE_EQ(target->burnTimer, 1.5);
}

TEST_F(Duel, ABurnTicksThreeDamageEveryHalfSecondForOneAndAHalfSeconds) {
  addShot(e, "kid1", "fire", target->x, target->y, 1, 0);
  A::stepProjectiles(e, 0.016);
  // The run goes on for about a second past the 1.5 s burn, so a fourth tick would be caught.
  // Total loss is 14 for the hit plus 3 x 3 for the burn, leaving 77.
  runFor(e, 2.5);
  std::vector<types::ArenaEvent> burns;
  for (const auto& event : eventsOfKind(e, "damage")) {
    if (event.Text == "-3") burns.push_back(event);
  }
  EXPECT_EQ(burns.size(), 3u);
  EXPECT_EQ(target->hp, 100 - 14 - 9);
  EXPECT_EQ(shooter->damageDealt, 14);  // burn ticks have no attacker
}

// The shield covers what the damage step does to the target, namely health, push and fury. The
// burn and the shooter's 24 fury are granted regardless, while damageDealt stays at 0 because no
// health was lost.
TEST_F(Duel, AShieldStopsDamageAndPushButNotStatusOrTheShootersFury) {
  target->shieldTimer = 2;
  addShot(e, "kid1", "fire", target->x, target->y, 500, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(target->hp, 100);
  EXPECT_DOUBLE_EQ(target->vx, 0);
  EXPECT_EQ(target->rage, 0);
  EXPECT_DOUBLE_EQ(target->burnTimer, 1.5);
  EXPECT_EQ(shooter->rage, 24);
  EXPECT_EQ(shooter->damageDealt, 0);
  const auto damage = eventsOfKind(e, "damage");
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0].Text, "SHIELD!");
  EXPECT_EQ(damage[0].Value, 0);
  EXPECT_DOUBLE_EQ(damage[0].Y, 360 - 24);
  EXPECT_TRUE(A::projectiles(e).empty());  // used up all the same
}

TEST_F(Duel, WarmUpHitsArePracticeThatPushesButCostsNothing) {
  A::phase(e) = "warm_up";
  addShot(e, "kid1", "normal", target->x, target->y, 500, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(target->hp, 100);
  // The push equals the shot's knockback along its direction, not its speed of 500. It reads as
  // exactly 160 because the target began at rest and fighters are not stepped.
  EXPECT_DOUBLE_EQ(target->vx, 160);
  EXPECT_DOUBLE_EQ(target->hitFlashTimer, 0.15);
  EXPECT_EQ(target->rage, 0);
  EXPECT_EQ(shooter->rage, 24);
  // A burn tick in the warm-up is practice too.
  A::applyDamage(e, "kid2", "", "fire", 3, 0, 0, false);
  EXPECT_EQ(target->hp, 100);
  const auto damage = eventsOfKind(e, "damage");
  ASSERT_EQ(damage.size(), 2u);
  EXPECT_EQ(damage[0].Text, "PRACTICE");
  EXPECT_EQ(damage[1].Text, "PRACTICE");
}

// Damage beyond the remaining health is dropped: 10 - 14 ends at 0. The "damage" event comes
// before the "ko" event, whose value is the number of hearts left.
TEST_F(Duel, AKnockOutWithHeartsLeftRespawnsAndTheLastHeartIsOut) {
  target->hp = 10;
  target->hearts = 2;
  addShot(e, "kid1", "normal", target->x, target->y, 500, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(target->hp, 0);
  EXPECT_EQ(target->hearts, 1);
  EXPECT_EQ(target->state, "respawning");
  EXPECT_DOUBLE_EQ(target->respawnTimer, 2.5);
  EXPECT_EQ(shooter->kills, 1);
  const auto log = testing_support::eventsOf(e);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].Kind, "damage");
  EXPECT_EQ(log.back().Kind, "ko");
  EXPECT_EQ(log.back().Text, "Kid2 \u26651");
  EXPECT_EQ(log.back().Value, 1);

  // Out of play: not hit, not aimed at, back after 2.5 s with full health.
  addShot(e, "kid1", "normal", target->x, target->y, 500, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(A::projectiles(e).size(), 1u);
  A::projectiles(e).clear();
  // The timer needs 157 ticks, 2.512 s, to run past 2.5 s, so 2.52 s is just enough.
  runFor(e, 2.52);
  EXPECT_EQ(target->state, "active");
  EXPECT_EQ(target->hp, 100);
  EXPECT_EQ(eventsOfKind(e, "spawn").back().Text, "Kid2 back!");

  // A burn tick that takes the last heart credits whoever hit last.
  target->shieldTimer = 0;
  target->hp = 3;
  // The attacker is empty, so the kill falls to lastHitBy, which still names kid1 from before the
  // respawn.
  A::applyDamage(e, "kid2", "", "fire", 3, 0, 0, false);
  EXPECT_EQ(target->state, "ko");
  EXPECT_EQ(target->hearts, 0);
  EXPECT_EQ(shooter->kills, 2);
  EXPECT_EQ(testing_support::eventsOf(e).back().Text, "Kid2 KO!");
  EXPECT_EQ(testing_support::eventsOf(e).back().Value, 0);
}

TEST_F(Duel, AnUltimatePiercesAndStrikesEachFighterOnceWhileItPushesThemAlong) {
  e.JoinPlayer("kid3", "Kid3", "sparkit", "normal");
  fighter& behind = place(e, "kid3", 700, 360);
  behind.shieldTimer = 0;  // the shield of a join mid-fight
  addShot(e, "kid1", "normal", target->x - 40, target->y, 620, 0, true);
  // Slow ticks keep the pushed target inside the shot for many of them.
  std::vector<int64_t> hpPerTick;
  // The shot covers 2.48 units a tick, about 99 in 40 ticks, from x = 560 to 659. It overlaps the
  // first target from the first tick onwards, so without a record of whom it has struck, three
  // ticks would already knock kid2 out. Of its 1.6 s of life 0.16 s is used, which is why it is
  // still in flight at the end.
  for (int tick = 0; tick < 40 && !A::projectiles(e).empty(); ++tick) {
    A::stepProjectiles(e, 0.004);
    hpPerTick.push_back(target->hp);
  }
  EXPECT_EQ(hpPerTick.front(), 62);
  EXPECT_EQ(hpPerTick.back(), 62);
  EXPECT_EQ(behind.hp, 62);  // the shot went on through the first
  EXPECT_EQ(target->state, "active");
  EXPECT_EQ(eventsOfKind(e, "damage").size(), 2u);
  EXPECT_EQ(eventsOfKind(e, "damage").front().Text, "-38!!");
  EXPECT_EQ(shooter->damageDealt, 76);
  EXPECT_EQ(shooter->rage, 0);              // ultimates give their owner no fury
  EXPECT_EQ(A::projectiles(e).size(), 1u);  // never used up
}

// ---- boss mode ----

class BossFight : public ::testing::Test {
 protected:
  // The mode is set before the countdown so that the boss exists once the fight runs. kid1, kid2
  // and the boss stand on one line at y = 360, which puts kid2 in the path of a shot at the boss.
  void SetUp() override {
    joinPlayers(e, 2);
    e.SetMode("boss");
    startFight(e);
    A::pickupTimer(e) = 1000;
    place(e, "kid1", 300, 360);
    place(e, "kid2", 400, 360);
    boss().x = 600;
    boss().y = 360;
  }
  // Looks the boss up afresh on each call and needs one to be present, since it dereferences the
  // optional.
  bossFighter& boss() { return *A::boss(e); }
  ArenaEngine e{"Test"};
};

TEST_F(BossFight, ShotsPassThroughFightersAndOnlyHitTheLivingBoss) {
  const int64_t startHP = boss().hp;
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  // Stepping projectiles alone keeps the boss from moving or attacking, and leaves its hit flash
  // at the full 0.16 for the check below.
  for (int tick = 0; tick < 60 && !A::projectiles(e).empty(); ++tick) {
    A::stepProjectiles(e, 0.016);
  }
  EXPECT_EQ(A::player(e, "kid2").hp, 100);
  EXPECT_EQ(boss().hp, startHP - 14);
  EXPECT_DOUBLE_EQ(boss().hitFlashTimer, 0.16);
  EXPECT_EQ(A::player(e, "kid1").damageDealt, 14);
  EXPECT_EQ(A::player(e, "kid1").rage, 24);
  const auto damage = eventsOfKind(e, "damage");
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0].Text, "-14");
  EXPECT_DOUBLE_EQ(damage[0].X, 600);
  EXPECT_DOUBLE_EQ(damage[0].Y, 320);

  // Once the boss is down, shots hit fighters again.
  boss().hp = 0;
  // The cooldown has not run down, because the loop above never stepped the fighters.
  A::player(e, "kid1").attackCD = 0;
  ASSERT_TRUE(e.TriggerAttack("kid1"));
  for (int tick = 0; tick < 60 && !A::projectiles(e).empty(); ++tick) {
    A::stepProjectiles(e, 0.016);
  }
  EXPECT_EQ(A::player(e, "kid2").hp, 86);
}

TEST_F(BossFight, TheGiantMushroomWidensTheBossAndCutsTheDamage) {
  struct row {
    int64_t shot, taken;
  };
  boss().mushroomTimer = 100;
  // The rows fit a cut to 65 percent, rounded down but never below 1: 14 gives 9.1 and takes 9, 12
  // gives 7.8 and takes 7, 38 gives 24.7 and takes 24, and 1 gives 0.65 yet still takes 1. The
  // shooter is credited with the uncut damage.
  for (const row r : {row{14, 9}, row{12, 7}, row{38, 24}, row{1, 1}}) {
    SCOPED_TRACE(r.shot);
    const int64_t before = boss().hp;
    const int64_t creditBefore = A::player(e, "kid1").damageDealt;
    projectile& p = addShot(e, "kid1", "normal", boss().x - 60, boss().y, 0, 0);
    p.damage = r.shot;  // 60 away: only the giant's reach of radius + 54 hits
    A::stepProjectiles(e, 0.016);
    EXPECT_EQ(before - boss().hp, r.taken);
    EXPECT_EQ(A::player(e, "kid1").damageDealt - creditBefore, r.shot);
  }
  boss().mushroomTimer = 0;
  addShot(e, "kid1", "normal", boss().x - 60, boss().y, 0, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(A::projectiles(e).size(), 1u);  // missed at normal size
}

TEST_F(BossFight, AnUltimateThroughTheBossTakesItsDamageOnce) {
  const int64_t startHP = boss().hp;
  addShot(e, "kid1", "normal", boss().x - 60, boss().y, 620, 0, true);
  // The whole flight through the boss, however many ticks it takes.
  for (int tick = 0; tick < 100 && !A::projectiles(e).empty(); ++tick) {
    A::stepProjectiles(e, 0.004);
  }
  EXPECT_EQ(startHP - boss().hp, 38);
  EXPECT_EQ(A::player(e, "kid1").damageDealt, 38);
  EXPECT_EQ(eventsOfKind(e, "damage").size(), 1u);
}

// A living boss shields fighters from each other's shots but not from its own: the owner id
// "boss_1" makes the shot strike kid2.
TEST_F(BossFight, BossShotsHitFightersAndCarryTheirElement) {
  addShot(e, "boss_1", "fire", 400, 360, 380, 0);
  A::stepProjectiles(e, 0.016);
  const fighter& hit = A::player(e, "kid2");
  EXPECT_EQ(hit.hp, 86);
  EXPECT_EQ(hit.lastHitBy, "boss_1");
  EXPECT_DOUBLE_EQ(hit.burnTimer, 1.5);
}

TEST(SleepingHouse, AShotAtItWakesTheBossWhoMeetsTheNextShotAtOnce) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  const houseState& house = A::house(e);
  // Order matters here, as shots are handled in list order within one step: this one wakes the
  // boss, and the next finds it already standing there. The second shot is about 81 units from the
  // house, beyond the reach of 66, so it could not do the waking itself.
  addShot(e, "kid1", "normal", house.x - 60, house.y, 0, 0);  // within 14 + 52
  // The boss will stand at house - (70, 40): the second shot waits there.
  addShot(e, "kid2", "normal", house.x - 70, house.y - 40, 0, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(A::mode(e), "boss");
  EXPECT_FALSE(house.sleeping);
  EXPECT_DOUBLE_EQ(house.shakeTimer, 0.6);
  EXPECT_DOUBLE_EQ(A::screenShake(e), 0.4);
  ASSERT_TRUE(A::boss(e));
  const bossFighter& b = *A::boss(e);
  EXPECT_DOUBLE_EQ(b.x, house.x - 70);
  EXPECT_DOUBLE_EQ(b.y, house.y - 40);
  EXPECT_DOUBLE_EQ(b.vz, 340);
  EXPECT_EQ(b.aiState, "fight");
  EXPECT_EQ(b.actionText, "WHO WOKE ME UP?!");
  // One hit's worth of damage is missing, so the shot that woke the boss did not hurt it.
  EXPECT_EQ(b.hp, b.maxHP - 14);
  EXPECT_TRUE(A::projectiles(e).empty());
  const auto woke = eventsOfKind(e, "ultimate");
  ASSERT_EQ(woke.size(), 1u);
  EXPECT_EQ(woke[0].Text, "WHO WOKE ME UP?!");
  EXPECT_DOUBLE_EQ(woke[0].Y, house.y - 50);
}

TEST(SleepingHouse, ABossFireballLeftInFlightNeverWakesItButHitsFighters) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  const houseState& house = A::house(e);
  // The same spot from which a player's shot wakes the house in the test above, so the owner is
  // what makes the difference. This is the shot still in flight at the end; the other is used up
  // on kid1.
  addShot(e, "boss_1", "dragon", house.x - 60, house.y, 0, 0);
  place(e, "kid1", 500, 300);
  addShot(e, "boss_1", "dragon", 500, 300, 0, 0);
  A::stepProjectiles(e, 0.016);
  EXPECT_EQ(A::mode(e), "pvp");
  EXPECT_TRUE(house.sleeping);
  EXPECT_EQ(A::player(e, "kid1").hp, 86);
  EXPECT_EQ(A::projectiles(e).size(), 1u);
}

}  // namespace
}  // namespace engine
