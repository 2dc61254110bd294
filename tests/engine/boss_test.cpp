// The mega boss: wake-ups, its behaviour states, power-ups, moves, clicks
// and the house.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::eventsOf;
using testing_support::eventsOfKind;
using testing_support::joinPlayers;
using testing_support::moundAt;
using testing_support::place;
using testing_support::runFor;
using testing_support::runTicks;
using testing_support::startFight;
using A = EngineTestAccess;

// The tick counts in this file rest on a tick of 0.016 s; 81 ticks, for example, are 1.296 s.
constexpr double tick = testing_support::tickSeconds;

// Puts a shot straight into the engine's list, without any fighter attacking. The id is fixed, so
// a test that needs several shots must give them ids of their own.
projectile& addShot(ArenaEngine& e, std::string_view owner, double x, double y) {
  projectile& p = A::projectiles(e).emplace_back();
  p.id = "p900";
  p.ownerID = owner;
  p.element = "normal";
  p.x = x;
  p.y = y;
  p.radius = 14;
  p.damage = 14;
  p.knockback = 160;
  p.life = 1.3;
  return p;
}

// Steps only the boss, tick by tick, until `done` holds (at most `seconds`).
template <class Done>
bool stepBossUntil(ArenaEngine& e, double seconds, Done done) {
  // `done` is asked after each step, so at least one step runs for a positive time, and the boss
  // is left exactly as the step that met the condition left it.
  for (double t = 0; t < seconds; t += tick) {
    A::stepBoss(e, tick);
    if (done()) return true;
  }
  return false;
}

// A boss record in boss mode with `players` joined, left in the phase
// "fighting" and never stepped as a whole, so only what a test calls runs.
class BossRecord : public ::testing::Test {
 protected:
  // Players join before the boss is spawned because its hit points go with their number: the tests
  // below count on 280 with one and 320 with two. Mode and phase are written directly, so no
  // countdown has to be played through.
  void setUpWith(int players) {
    joinPlayers(e, players);
    A::mode(e) = "boss";
    // An awake house hands its clicks on to the boss, which the click tests rely on.
    A::house(e).sleeping = false;
    A::spawnBoss(e);
    A::phase(e) = "fighting";
    A::phaseTimer(e) = 90;
    for (int number = 1; number <= players; ++number) {
      // Fighters stand in a line near the top left, kid1 at (140, 100) and kid2 at (180, 100),
      // well away from the boss at x 640.
      place(e, "kid" + std::to_string(number), 100 + 40 * number, 100);
    }
  }
  // Looks the boss up afresh on each call, so it follows a respawn. There must be a boss, so
  // setUpWith has to come first.
  bossFighter& boss() { return *A::boss(e); }
  ArenaEngine e{"Test"};
};

// ---- wake-ups and the pet walk ----

TEST(BossWakeUp, AClickWithNobodyJoinedWalksThePetAndGoesHomeToSleep) {
  ArenaEngine e("Test");
  ASSERT_TRUE(e.TriggerHouseClick());
  EXPECT_EQ(e.GetMode(), "boss");
  // The house outlives the boss, so this reference is good to the end of the test, while the boss
  // is looked up again after each step because it disappears when it gets home.
  const houseState& house = A::house(e);
  EXPECT_FALSE(house.sleeping);
  EXPECT_DOUBLE_EQ(house.shakeTimer, 0.6);
  ASSERT_TRUE(A::boss(e));
  {
    const bossFighter& b = *A::boss(e);
    EXPECT_DOUBLE_EQ(b.x, 1192 - 65);
    EXPECT_DOUBLE_EQ(b.y, 638 - 35);
    EXPECT_DOUBLE_EQ(b.vz, 320);
    EXPECT_EQ(b.aiState, "patrol");
    EXPECT_TRUE(b.petActive);
    EXPECT_DOUBLE_EQ(b.petX, b.x + 36);
    EXPECT_DOUBLE_EQ(b.petY, b.y + 18);
    EXPECT_DOUBLE_EQ(b.patrolTimer, 10);
    EXPECT_DOUBLE_EQ(b.patrolX, 448);
    EXPECT_DOUBLE_EQ(b.patrolY, 324);
    EXPECT_EQ(b.actionText, "\U0001F43E WALKING DOGGY!");
    const types::ArenaEvent woke = eventsOf(e).back();
    EXPECT_EQ(woke.Kind, "spawn");
    EXPECT_EQ(woke.Text, "\U0001F43E WALKING DOGGY!");
    EXPECT_EQ(woke.Element, "dragon");
    EXPECT_DOUBLE_EQ(woke.X, b.x);
    EXPECT_DOUBLE_EQ(woke.Y, b.y - 40);
  }

  // The walk heads for the middle first, then wanders for 10 s.
  runFor(e, 1);
  // The boss started at 1192 - 65 = 1127 and its first waypoint is at 448, so the walk must have
  // taken it to the left.
  EXPECT_LT(A::boss(e)->x, 1127);
  // -1 means that the shout has not been seen yet; the loop then keeps the first time it appears.
  double goingHomeAt = -1;
  // One second has already been played by runFor, so the clock starts there and goingHomeAt counts
  // from the click.
  double t = 1;
  for (; t < 40 && A::boss(e); t += tick) {
    e.Step(tick);
    // The step just taken may have brought the boss home and removed it, so this has to be asked
    // before it is dereferenced.
    if (!A::boss(e)) break;
    const bossFighter& b = *A::boss(e);
    ASSERT_GE(b.z, 0);
    // The pet starts about 40 away, at an offset of (36, 18); the limit leaves it room to trail
    // behind without getting lost.
    ASSERT_LT(std::hypot(b.petX - b.x, b.petY - b.y), 120) << "the pet keeps up";
    if (goingHomeAt < 0 && b.actionText == "GOING HOME...") goingHomeAt = t;
  }
  // Matches the patrolTimer of 10 seen after the click, give or take about three ticks.
  EXPECT_NEAR(goingHomeAt, 10, 0.05);
  ASSERT_FALSE(A::boss(e)) << "the boss never got home";
  EXPECT_EQ(e.GetMode(), "pvp");
  EXPECT_TRUE(house.sleeping);
  EXPECT_EQ(A::phase(e), "warm_up");
  EXPECT_FALSE(e.Snapshot().Boss);
}

TEST_F(BossRecord, APatrolWaypointReachedDrawsTheNextOneAndHops) {
  setUpWith(0);
  boss().aiState = "patrol";
  boss().patrolTimer = 5;
  // A waypoint 10 away counts as reached on the next step.
  boss().patrolX = boss().x + 10;
  boss().patrolY = boss().y;
  boss().vx = 7;
  // A copy of the generator foretells the engine's draws without using them up. It must be taken
  // before the step.
  randomSource expected = A::rng(e);
  // x is drawn before y, in separate statements, as swapping them would swap the random numbers.
  // The new point lies between 160 and 1080 across and between 140 and 560 down.
  const double nextX = 160 + 920 * expected.uniformReal();
  const double nextY = 140 + 420 * expected.uniformReal();
  A::stepBoss(e, tick);
  EXPECT_DOUBLE_EQ(boss().patrolX, nextX);
  EXPECT_DOUBLE_EQ(boss().patrolY, nextY);
  EXPECT_DOUBLE_EQ(boss().vz, 220);
  EXPECT_DOUBLE_EQ(boss().vx, 7);  // the velocity is kept for this tick
}

TEST(BossWakeUp, ShootingThePetWalkerMakesItHideThePetAndGrowGiant) {
  ArenaEngine e("Test");
  joinPlayers(e, 2);
  startFight(e);
  A::pickupTimer(e) = 1000;
  ASSERT_TRUE(e.TriggerHouseClick());  // a pet walk in the middle of a pvp fight
  ASSERT_EQ(A::boss(e)->aiState, "patrol");
  runFor(e, 1);
  // The shot is placed right on the boss so that the next step makes it hit.
  addShot(e, "kid1", A::boss(e)->x, A::boss(e)->y);
  e.Step(tick);
  const bossFighter& b = *A::boss(e);
  EXPECT_EQ(b.aiState, "protect_pet");
  EXPECT_EQ(b.actionText, "PROTECT PET!");

  std::vector<std::string> states{b.aiState};
  // The cap of 1000 ticks, 16 s, ends the loop if the boss gets stuck. In that case the comparison
  // of `states` below shows how far it came.
  for (int ticks = 0; ticks < 1000 && !(b.aiState == "fight" && states.size() > 1); ++ticks) {
    e.Step(tick);
    // Only a change is recorded, so the list holds the order of the states and not how long each
    // lasted.
    if (b.aiState == states.back()) continue;
    states.push_back(b.aiState);
    if (b.aiState == "go_dig") {
      EXPECT_FALSE(b.petActive);
      EXPECT_EQ(b.digTarget, "mushroom");
      EXPECT_EQ(b.actionText, "PET SAFE! DIGGING...");
      // It reached the house's dig point first.
      EXPECT_LT(std::hypot(b.x - (A::house(e).x - 36), b.y - (A::house(e).y - 16)), 42);
    }
  }
  EXPECT_EQ(states, (std::vector<std::string>{"protect_pet", "go_dig", "digging", "fight"}));
  EXPECT_EQ(b.actionText, "GIANT MUSHROOM!");
  // The tolerance is a little more than one tick, in case the timer has already run for the tick
  // that set it.
  EXPECT_NEAR(b.mushroomTimer, 180, 0.02);
  const types::ArenaSnapshot snap = e.Snapshot();
  ASSERT_TRUE(snap.Boss);
  EXPECT_DOUBLE_EQ(snap.Boss->Scale, 1.5);
  EXPECT_EQ(e.GetMode(), "boss");  // it stays to fight
}

// ---- needs and digging for power-ups ----

TEST_F(BossRecord, AHurtBossGoesForThePowerUpItLacks) {
  setUpWith(2);  // 320 hit points: thresholds 80, 176 and 272
  ASSERT_EQ(boss().maxHP, 320);
  struct row {
    int64_t hp;
    double medicineCD, flowerTimer, mushroomTimer;
    const char* target;
    const char* text;
  };
  // The hit points stand on both sides of each threshold and show that it must be undercut: 79
  // asks for medicine, 80 for the flower. The last three rows stay at 79 and take the choices away
  // one by one: with medicine on cooldown it wants the flower, with the flower running the
  // mushroom, and with all three in use nothing.
  const row rows[] = {
      {79, 0, 0, 0, "medicine", "NEED MEDICINE!"},
      {80, 0, 0, 0, "flower", "GETTING POWER!"},
      {175, 0, 0, 0, "flower", "GETTING POWER!"},
      {176, 0, 0, 0, "mushroom", "GROWING BIG!"},
      {271, 0, 0, 0, "mushroom", "GROWING BIG!"},
      {272, 0, 0, 0, "", ""},
      {79, 10, 0, 0, "flower", "GETTING POWER!"},
      {79, 10, 5, 0, "mushroom", "GROWING BIG!"},
      {79, 10, 5, 5, "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.hp << " hp, target " << r.target);
    // A fresh boss for each row, so that the state and shout of the row before cannot pass for a
    // result.
    A::spawnBoss(e);
    boss().hp = r.hp;
    boss().medicineCD = r.medicineCD;
    boss().flowerTimer = r.flowerTimer;
    boss().mushroomTimer = r.mushroomTimer;
    boss().aiTimer = 10;
    A::stepBoss(e, tick);
    EXPECT_EQ(boss().digTarget, r.target);
    // An empty target string stands for no need; its first character is then the terminating zero,
    // which counts as false.
    EXPECT_EQ(boss().aiState, *r.target ? "go_dig" : "fight");
    EXPECT_EQ(boss().actionText, r.text);
    if (*r.target) {
      EXPECT_DOUBLE_EQ(boss().actionTimer, 1.5);
    }
  }
}

TEST_F(BossRecord, WithNobodyJoinedABossFeelsNoNeed) {
  setUpWith(0);
  // 10 hit points would send a boss for medicine in a game with players, so staying in "fight"
  // comes from nobody having joined.
  boss().hp = 10;
  A::stepBoss(e, tick);
  EXPECT_EQ(boss().aiState, "fight");
}

TEST_F(BossRecord, ItDigsTheNearestFullMoundOrElseBesideTheHouse) {
  setUpWith(1);
  // Mounds are counted from 0, so index 1 is the second one, m2.
  const vec2 m2 = moundAt(e, 1);
  boss().x = m2.x;  // straight above m2, which is nearer than m1
  boss().y = m2.y - 100;
  boss().aiState = "go_dig";
  boss().digTarget = "medicine";
  ASSERT_TRUE(stepBossUntil(e, 3, [&] { return boss().aiState == "digging"; }));
  EXPECT_LT(std::hypot(boss().x - m2.x, boss().y - m2.y), 42);
  EXPECT_DOUBLE_EQ(boss().vx, 0);
  EXPECT_DOUBLE_EQ(boss().vy, 0);
  EXPECT_DOUBLE_EQ(boss().digTimer, 1.3);
  EXPECT_EQ(boss().actionText, "DIGGING MEDICINE!");
  EXPECT_DOUBLE_EQ(boss().actionTimer, 1.4);
  // The mound shows digging for the same 1.3 s as the boss's own timer, and its respawn time of 12
  // s starts as the digging begins, not when it ends.
  EXPECT_DOUBLE_EQ(A::mound(e, 1).diggingTimer, 1.3);
  EXPECT_DOUBLE_EQ(A::mound(e, 1).respawnTimer, 12);
  // The house shakes when the digging is done beside it, so a dig at a mound must leave it still.
  EXPECT_DOUBLE_EQ(A::house(e).shakeTimer, 0);

  // Every mound empty: it digs at the house point and the house shakes.
  for (dirtMound& m : A::mounds(e)) m.respawnTimer = 5;
  A::spawnBoss(e);
  boss().aiState = "go_dig";
  boss().digTarget = "flower";
  // `stepBossUntil` stops on the tick that starts the dig, so the shake timer below still has its
  // full 1.2 s.
  ASSERT_TRUE(stepBossUntil(e, 5, [&] { return boss().aiState == "digging"; }));
  EXPECT_LT(std::hypot(boss().x - (A::house(e).x - 36), boss().y - (A::house(e).y - 16)), 42);
  EXPECT_DOUBLE_EQ(A::house(e).shakeTimer, 1.2);
  EXPECT_EQ(boss().actionText, "DIGGING FLOWER!");
}

TEST_F(BossRecord, EachDugPowerUpTakesEffectWhenTheDigEnds) {
  setUpWith(1);  // 280 hit points: medicine heals 84
  struct row {
    const char* target;
    int64_t hpBefore, hpAfter;
    double flower, mushroom, medicineCD, vz;
    const char* text;
  };
  // The medicine rows show the heal of 84 from 100 to 184, and from 250, where 334 would be above
  // the maximum, to 280. Medicine starts a cooldown and makes no jump; the other two start their
  // own timer and jump at 320.
  const row rows[] = {
      {"flower", 100, 100, 30, 0, 0, 320, "FIRE FLOWER!"},
      {"medicine", 100, 184, 0, 0, 45, 0, "+84 HEAL!"},
      {"medicine", 250, 280, 0, 0, 45, 0, "+84 HEAL!"},  // capped, but shouts the full heal
      {"mushroom", 100, 100, 0, 180, 0, 320, "GIANT MUSHROOM!"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.target << " from " << r.hpBefore);
    A::spawnBoss(e);
    boss().hp = r.hpBefore;
    boss().aiState = "digging";
    boss().digTarget = r.target;
    boss().digTimer = 1.3;
    const double x = boss().x;
    // 81 ticks run 1.296 s: still digging; the 82nd ends it.
    for (int ticks = 0; ticks < 81; ++ticks) A::stepBoss(e, tick);
    ASSERT_EQ(boss().aiState, "digging");
    A::stepBoss(e, tick);
    EXPECT_EQ(boss().aiState, "fight");
    EXPECT_EQ(boss().digTarget, "");
    EXPECT_EQ(boss().hp, r.hpAfter);
    // The timers can be compared exactly because the tick that ends the dig sets them and does not
    // yet count them down.
    EXPECT_DOUBLE_EQ(boss().flowerTimer, r.flower);
    EXPECT_DOUBLE_EQ(boss().mushroomTimer, r.mushroom);
    EXPECT_DOUBLE_EQ(boss().medicineCD, r.medicineCD);
    EXPECT_DOUBLE_EQ(boss().vz, r.vz);
    EXPECT_EQ(boss().actionText, r.text);
    EXPECT_DOUBLE_EQ(boss().actionTimer, 2);
    EXPECT_DOUBLE_EQ(boss().x, x);  // it stood still the whole time
  }
}

// ---- chasing and its own moves ----

TEST_F(BossRecord, ItChasesTheNearestFighterInsideItsBounds) {
  setUpWith(2);
  boss().aiTimer = 100;
  boss().x = 640;
  boss().y = 360;
  // kid1 is 360 away to the right and kid2 240 straight below, so choosing the nearer one turns
  // the facing to exactly (0, 1).
  place(e, "kid1", 1000, 360);
  place(e, "kid2", 640, 900 - 300);  // 240 away, nearer
  A::stepBoss(e, tick);
  EXPECT_DOUBLE_EQ(boss().facingX, 0);
  EXPECT_DOUBLE_EQ(boss().facingY, 1);
  EXPECT_GT(boss().vy, 0);
  // Within 75 it stops chasing and slows down.
  place(e, "kid2", 640, boss().y + 70);
  boss().vx = 100;
  A::stepBoss(e, tick);
  // One tick without chasing keeps 88 percent of the speed.
  EXPECT_DOUBLE_EQ(boss().vx, 88);
  // It never leaves its fighting ground.
  boss().x = 1300;
  boss().y = -20;
  A::stepBoss(e, tick);
  // Both coordinates are put back to the edge within a single step, however far outside the boss
  // was.
  EXPECT_DOUBLE_EQ(boss().x, 1210);
  EXPECT_DOUBLE_EQ(boss().y, 70);
}

TEST(BossMoves, ItsOwnMovesComeAfter1point6SecondsOfFightThenEvery2point4) {
  ArenaEngine e("Test");
  e.SetMode("boss");
  e.JoinPlayer("kid1", "Kid1", "sparkit", "normal");
  startFight(e);
  A::pickupTimer(e) = 1000;
  place(e, "kid1", 150, 150);
  std::vector<long> movesAt;
  // The counter goes up with each shot and does not come down when one ends, so a change marks a
  // move even if an older shot disappears in the same tick.
  int64_t shots = A::nextProjID(e);
  // 350 ticks have room for moves near tick 100 and tick 250; a third would come near 400.
  for (long ticks = 1; ticks <= 350; ++ticks) {
    e.Step(tick);
    if (A::nextProjID(e) != shots) movesAt.push_back(ticks);
    shots = A::nextProjID(e);
  }
  // 1.6 s is the 100th or 101st tick; 2.4 s are 150 ticks.
  ASSERT_EQ(movesAt.size(), 2u);
  EXPECT_NEAR(movesAt[0], 100, 1);
  EXPECT_NEAR(movesAt[1] - movesAt[0], 150, 1);
  EXPECT_TRUE(eventsOfKind(e, "ultimate").empty());  // without the flower they are silent
}

TEST(BossMoves, NoMovesOfItsOwnInTheWarmUp) {
  ArenaEngine e("Test");
  e.SetMode("boss");  // nobody joined: the warm-up goes on
  // Six seconds are longer than the 1.6 + 2.4 = 4 s in which a fight would have brought two moves.
  runFor(e, 6);
  EXPECT_EQ(A::phase(e), "warm_up");
  EXPECT_EQ(A::nextProjID(e), 0);
}

TEST_F(BossRecord, WithoutTheFlowerAMoveIsOneSilentDragonFireball) {
  setUpWith(2);
  boss().facingX = 0;
  boss().facingY = -1;
  const std::size_t eventsBefore = eventsOf(e).size();
  // Kept to show that this move draws no random number: at the end of the first part the engine's
  // generator and this copy must still give the same value.
  randomSource untouched = A::rng(e);
  A::executeRandomBossAction(e, "");
  ASSERT_EQ(A::projectiles(e).size(), 1u);
  const projectile& p = A::projectiles(e)[0];
  EXPECT_EQ(p.id, "bp1");
  EXPECT_EQ(p.ownerID, "boss_1");
  EXPECT_EQ(p.element, "dragon");
  EXPECT_DOUBLE_EQ(p.x, boss().x);
  // The fireball starts 38 in front of the boss along its facing, here straight up, and flies the
  // same way at 440.
  EXPECT_DOUBLE_EQ(p.y, boss().y - 38);
  EXPECT_DOUBLE_EQ(p.vy, -440);
  EXPECT_DOUBLE_EQ(p.radius, 14);
  EXPECT_EQ(p.damage, 12);
  EXPECT_DOUBLE_EQ(p.knockback, 150);
  EXPECT_DOUBLE_EQ(p.life, 1.3);
  EXPECT_EQ(boss().actionText, "");
  EXPECT_EQ(eventsOf(e).size(), eventsBefore);
  EXPECT_EQ(A::rng(e).uniformInt(0, 1000000), untouched.uniformInt(0, 1000000));

  // A facing too short to use fires to the right.
  boss().facingX = 0;
  boss().facingY = 0.001;
  A::executeRandomBossAction(e, "CLICK! ");
  EXPECT_DOUBLE_EQ(A::projectiles(e)[1].vx, 440);
  EXPECT_EQ(A::projectiles(e)[1].id, "bp2");
  // With a prefix the move is shouted as "HOP!", while the empty prefix above left no text at all.
  // Neither adds an event.
  EXPECT_EQ(boss().actionText, "CLICK! HOP!");
  EXPECT_DOUBLE_EQ(boss().actionTimer, 1.2);
  EXPECT_EQ(eventsOf(e).size(), eventsBefore);
}

TEST_F(BossRecord, WithTheFlowerEachOfTheFourBigMovesDoesItsPart) {
  setUpWith(3);
  boss().x = 640;
  boss().y = 360;
  boss().flowerTimer = 20;
  std::vector<std::string> seen;
  // The move is drawn at random, so the loop goes on until all four have been seen, with 60 calls
  // as the limit.
  for (int call = 0; call < 60 && seen.size() < 4; ++call) {
    // Fresh fighters each time: kid1 and kid2 in reach of a slam, kid3 not.
    place(e, "kid1", 740, 360).hp = 100;
    place(e, "kid2", 640, 100).hp = 100;
    place(e, "kid3", 640 - 300, 360).hp = 100;
    for (const char* id : {"kid1", "kid2", "kid3"}) A::player(e, id).shieldTimer = 0;
    A::projectiles(e).clear();
    A::pickups(e).clear();
    A::screenShake(e) = 0;
    boss().vx = boss().vy = 0;

    // The copy must be taken after the set-up and right before the call. From here on the test
    // makes each draw that the move should make, in the same order.
    randomSource expected = A::rng(e);
    // The upper bound is not included, so the roll is 0 to 3, one value for each move.
    const auto roll = expected.uniformInt(0, 4);
    A::executeRandomBossAction(e, "CLICK! ");
    // "CLICK! " is seven characters long; the rest is the name of the move.
    const std::string move = boss().actionText.substr(7);
    EXPECT_EQ(boss().actionText.substr(0, 7), "CLICK! ");
    EXPECT_DOUBLE_EQ(boss().actionTimer, 1.8);
    const types::ArenaEvent shout = eventsOf(e).back();
    EXPECT_EQ(shout.Kind, "ultimate");  // after any damage the move dealt
    if (std::find(seen.begin(), seen.end(), move) == seen.end()) seen.push_back(move);

    if (roll == 0) {
      ASSERT_EQ(move, "NOVA BLAST!");
      ASSERT_EQ(A::projectiles(e).size(), 8u);
      for (int ray = 0; ray < 8; ++ray) {
        const projectile& p = A::projectiles(e)[static_cast<std::size_t>(ray)];
        // acos(-1) is pi, so the rays are 45 degrees apart. Ray 2 points straight down: it starts
        // at (640, 420) and flies with vy 380.
        const double angle = ray * std::acos(-1.0) / 4;
        EXPECT_EQ(p.element, "fire");
        EXPECT_NEAR(p.x, 640 + 60 * std::cos(angle), 1e-9);
        EXPECT_NEAR(p.y, 360 + 60 * std::sin(angle), 1e-9);
        EXPECT_NEAR(p.vx, 380 * std::cos(angle), 1e-9);
        EXPECT_NEAR(p.vy, 380 * std::sin(angle), 1e-9);
        EXPECT_DOUBLE_EQ(p.radius, 16);
        EXPECT_EQ(p.damage, 25);
        EXPECT_DOUBLE_EQ(p.knockback, 220);
        EXPECT_DOUBLE_EQ(p.life, 1.6);
      }
    } else if (roll == 1) {
      ASSERT_EQ(move, "METEOR SLAM!");
      EXPECT_DOUBLE_EQ(A::screenShake(e), 0.35);
      // The slam takes 28 from 100 and pushes straight away from the boss at 320: kid1 to the
      // right, kid2 upwards.
      EXPECT_EQ(A::player(e, "kid1").hp, 72);
      EXPECT_DOUBLE_EQ(A::player(e, "kid1").vx, 320);
      EXPECT_EQ(A::player(e, "kid2").hp, 72);
      EXPECT_DOUBLE_EQ(A::player(e, "kid2").vy, -320);
      EXPECT_EQ(A::player(e, "kid3").hp, 100);              // 300 away: out of reach
      EXPECT_DOUBLE_EQ(A::player(e, "kid1").burnTimer, 0);  // the slam sets no burn
      EXPECT_EQ(A::player(e, "kid1").lastHitBy, "boss_1");
    } else if (roll == 2) {
      ASSERT_EQ(move, "FURY DASH!");
      // The dash draws its target by place in the joining order, again with the upper bound left
      // out. For kid1, 100 to the right, the velocity is (460, 0).
      const auto pick = expected.uniformInt(0, 3);
      const fighter& chosen = A::player(e, A::playerOrder(e)[static_cast<std::size_t>(pick)]);
      const double d = std::hypot(chosen.x - 640, chosen.y - 360);
      EXPECT_NEAR(boss().vx, 460 * (chosen.x - 640) / d, 1e-9);
      EXPECT_NEAR(boss().vy, 460 * (chosen.y - 360) / d, 1e-9);
    } else {
      ASSERT_EQ(move, "LOOT DROP!");
      ASSERT_EQ(A::pickups(e).size(), 1u);
      // One draw comes before the position. Its value is not needed here, but leaving it out would
      // shift the two numbers that follow.
      expected.uniformInt(0, 3);
      EXPECT_DOUBLE_EQ(A::pickups(e)[0].x, 136 + 1008 * expected.uniformReal());
      EXPECT_DOUBLE_EQ(A::pickups(e)[0].y, 106 + 508 * expected.uniformReal());
    }
    EXPECT_EQ(shout.Text, boss().actionText);
    EXPECT_EQ(shout.Element, "dragon");
    // The shout appears 60 above the boss, which stands at 360.
    EXPECT_DOUBLE_EQ(shout.Y, 300);
    // The generator sits exactly where the prediction left it.
    randomSource after = A::rng(e);
    // A draw too many or too few in the move would make these two numbers differ.
    EXPECT_EQ(after.uniformInt(0, 1000000), expected.uniformInt(0, 1000000));
  }
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(BossRecord, ALootDropAddsNothingWhileThreePickupsLie) {
  setUpWith(1);
  boss().flowerTimer = 20;
  // A loot drop comes up in one of four calls on average; 40 calls without one have a chance of
  // about 1 in 100000.
  for (int call = 0; call < 40; ++call) {
    while (A::pickups(e).size() < 3) A::spawnPickup(e);
    A::executeRandomBossAction(e, "");
    ASSERT_EQ(A::pickups(e).size(), 3u);
  }
}

// ---- clicks ----

TEST_F(BossRecord, ClicksMakeTheBossJumpAndAttackWithACooldown) {
  setUpWith(1);
  // The boss is still there, so the refusal that follows comes from the mode alone.
  A::mode(e) = "pvp";
  EXPECT_FALSE(e.TriggerBossClick());  // only in boss mode
  A::mode(e) = "boss";
  ASSERT_TRUE(e.TriggerBossClick());
  EXPECT_DOUBLE_EQ(boss().vz, 420);
  EXPECT_DOUBLE_EQ(boss().clickCD, 1.1);
  EXPECT_EQ(boss().actionText, "CLICK! HOP!");
  EXPECT_EQ(A::projectiles(e).size(), 1u);

  EXPECT_FALSE(e.TriggerBossClick());   // within 1.1 s
  EXPECT_FALSE(e.TriggerHouseClick());  // the awake house passes the click on
  // 68 ticks leave 0.012 s of the 1.1 s cooldown, so the click is refused; the 69th tick brings
  // 1.104 s and ends it.
  for (int ticks = 0; ticks < 68; ++ticks) A::stepBoss(e, tick);  // 1.088 s
  EXPECT_FALSE(e.TriggerBossClick());
  A::stepBoss(e, tick);
  EXPECT_TRUE(e.TriggerHouseClick());
  EXPECT_EQ(A::projectiles(e).size(), 2u);
  EXPECT_EQ(e.GetMode(), "boss");

  // Clicks work in any phase, but a defeated boss takes none.
  A::phase(e) = "countdown";
  boss().clickCD = 0;
  EXPECT_TRUE(e.TriggerBossClick());
  // The cooldown is cleared again so that only the missing hit points can be the reason for the
  // refusal.
  boss().clickCD = 0;
  boss().hp = 0;
  EXPECT_FALSE(e.TriggerBossClick());
  EXPECT_FALSE(e.TriggerHouseClick());
}

TEST_F(BossRecord, WithTheFlowerAClickShoutsItsMoveAsAnUltimateEvent) {
  setUpWith(1);
  boss().flowerTimer = 20;
  ASSERT_TRUE(e.TriggerBossClick());
  const types::ArenaEvent shout = eventsOf(e).back();
  EXPECT_EQ(shout.Kind, "ultimate");
  EXPECT_EQ(shout.Text, boss().actionText);
  // rfind from position 0 gives 0 exactly when the text begins with the prefix.
  EXPECT_EQ(shout.Text.rfind("CLICK! ", 0), 0u);
}

// ---- hops, the defeated boss and the house ----

TEST(BossHop, AJumpOf320LandsOnThe36thTickAndShakesTheScreen) {
  ArenaEngine e("Test");
  e.SetMode("boss");
  // SetMode("boss") is enough to bring the boss, even with nobody joined.
  bossFighter& b = *A::boss(e);
  b.vz = 320;
  runTicks(e, 35);
  EXPECT_GT(b.z, 0);
  // No shake while it is in the air; the 0.25 s belong to the landing itself.
  EXPECT_DOUBLE_EQ(A::screenShake(e), 0);
  e.Step(tick);
  EXPECT_DOUBLE_EQ(b.z, 0);
  EXPECT_DOUBLE_EQ(b.vz, 0);
  EXPECT_DOUBLE_EQ(A::screenShake(e), 0.25);
}

TEST_F(BossRecord, ADefeatedBossStandsFrozen) {
  setUpWith(1);
  boss().hp = 0;
  // Speed, height and timer are all set to values that a normal step would change, so that any
  // part still running would show.
  boss().vx = 50;
  boss().actionTimer = 1;
  boss().actionText = "OUCH";
  boss().z = 10;
  boss().vz = 100;
  A::stepBoss(e, tick);
  EXPECT_DOUBLE_EQ(boss().x, 640);
  EXPECT_DOUBLE_EQ(boss().z, 10);
  EXPECT_DOUBLE_EQ(boss().actionTimer, 1);
  EXPECT_EQ(boss().actionText, "OUCH");
}

TEST_F(BossRecord, AShoutEndsWithItsTimer) {
  setUpWith(1);
  boss().aiTimer = 100;
  boss().actionText = "HEY";
  // 0.02 s is longer than one tick of 0.016 s and shorter than two, so the text must last through
  // the first step and be gone after the second.
  boss().actionTimer = 0.02;
  A::stepBoss(e, tick);
  EXPECT_EQ(boss().actionText, "HEY");
  A::stepBoss(e, tick);
  EXPECT_EQ(boss().actionText, "");
}

TEST_F(BossRecord, MovingTheHouseClampsItAndLeavesAnAwakeBossInPlace) {
  setUpWith(1);
  const double bossX = boss().x;
  // The house is kept between 55 and 1225 across and between 55 and 665 down.
  e.MoveHouse(2000, -5);
  EXPECT_DOUBLE_EQ(A::house(e).x, 1225);
  EXPECT_DOUBLE_EQ(A::house(e).y, 55);
  EXPECT_DOUBLE_EQ(boss().x, bossX);
  // One coordinate that is not a number cancels the whole move; the usable 300 beside it is not
  // taken either. Infinities, tried next, are treated as very large values and end at the edges.
  e.MoveHouse(std::numeric_limits<double>::quiet_NaN(), 300);
  e.MoveHouse(300, std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(A::house(e).x, 1225);
  EXPECT_DOUBLE_EQ(A::house(e).y, 55);
  e.MoveHouse(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(A::house(e).x, 55);
  EXPECT_DOUBLE_EQ(A::house(e).y, 665);
  // The boss's dig point follows the house.
  for (dirtMound& m : A::mounds(e)) m.respawnTimer = 5;
  boss().aiState = "go_dig";
  boss().digTarget = "flower";
  ASSERT_TRUE(stepBossUntil(e, 5, [&] { return boss().aiState == "digging"; }));
  EXPECT_LT(std::hypot(boss().x - (55 - 36), boss().y - (665 - 16)), 42);
}

}  // namespace
}  // namespace engine
