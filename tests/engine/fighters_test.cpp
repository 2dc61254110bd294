// Fighters: joining, rejoining and leaving, steering, the velocity law,
// walls, the centre pull, separation and respawn.
#include <cmath>
#include <limits>
#include <string>

#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::eventsOf;
using testing_support::eventsOfKind;
using testing_support::joinPlayers;
using testing_support::runFor;
using testing_support::runTicks;
using testing_support::startFight;
using testing_support::tickSeconds;
using Access = EngineTestAccess;

// These stand in the engine namespace, so inside these tests the plain name nan means this
// constant and not the nan function that <cmath> may declare globally.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The expected points fit a centre of (640, 360) with radii 250 and 170, and an angle of idx times
// 360 degrees over the larger of total and 6. Slot 1 of 2 therefore sits at 60 degrees: 640 + 250
// * 0.5 = 765 and 360 + 170 * 0.866 = 507.224. With seven players the step shrinks to 360 / 7
// degrees, and index 7 of 6 wraps round to the point of index 1.
TEST(FighterSpawn, SlotsLieOnAnEllipseOfAtLeastSix) {
  struct slotCase {
    int64_t idx, total;
    double x, y;
  };
  const slotCase cases[] = {
      {0, 1, 890, 360},         {1, 2, 765, 507.224}, {2, 3, 515, 507.224}, {3, 6, 390, 360},
      {6, 7, 795.872, 227.089}, {7, 6, 765, 507.224}, {0, 8, 890, 360},
  };
  for (const slotCase& c : cases) {
    const vec2 at = spawnPosition(c.idx, c.total);
    EXPECT_NEAR(at.x, c.x, 1e-3) << c.idx << " of " << c.total;
    EXPECT_NEAR(at.y, c.y, 1e-3) << c.idx << " of " << c.total;
  }
}

TEST(FighterSpawn, ElementNamesAreNormalised) {
  EXPECT_EQ(normalizeElement(" Fire "), "fire");
  EXPECT_EQ(normalizeElement("PSYCHIC"), "psychic");
  EXPECT_EQ(normalizeElement("fighting"), "fighting");
  // An unknown or empty element is not an error: it falls back to electric, so callers need no
  // check of their own.
  EXPECT_EQ(normalizeElement("lava"), "electric");
  EXPECT_EQ(normalizeElement(""), "electric");
  // Each listed name must map to itself, which holds only while the list stays lower case and
  // without surrounding white space.
  for (std::string_view name : elementNames) EXPECT_EQ(normalizeElement(name), name);
}

// The table maps a species to its next stage, so a line of three takes two entries: sparkit to
// boltail, then boltail to thundermaw. A final stage has no entry, and its absence is what marks
// the top.
TEST(FighterSpawn, EvolutionTableHasEveryLine) {
  EXPECT_EQ(evolveMap.size(), 26u);
  EXPECT_EQ(evolveMap.at("sparkit"), "boltail");
  EXPECT_EQ(evolveMap.at("boltail"), "thundermaw");
  EXPECT_EQ(evolveMap.at("embercub"), "blazewyrm");
  EXPECT_EQ(evolveMap.at("shadekit_vesper"), "illusionfox_vesper");
  EXPECT_FALSE(evolveMap.contains("thundermaw"));
}

TEST(FighterJoin, NewPlayersJoinOnTheirSlotWithDefaults) {
  ArenaEngine e("");
  // The odd case and spaces are deliberate: species and element are trimmed and lowered on
  // joining, while the name is stored as typed.
  e.JoinPlayer("kid1", "Ann", " SparKit ", "Fire");
  e.JoinPlayer("kid2", "", "", "lava");
  e.JoinPlayer("kid3", "  Bo ", "leafhorn", "grass");

  const fighter& ann = Access::player(e, "kid1");
  EXPECT_DOUBLE_EQ(ann.x, 890);
  EXPECT_DOUBLE_EQ(ann.y, 360);
  EXPECT_EQ(ann.specie, "sparkit");
  EXPECT_EQ(ann.element, "fire");
  EXPECT_EQ(ann.hp, 100);
  EXPECT_EQ(ann.maxHearts, 3);
  EXPECT_DOUBLE_EQ(ann.facingX, 1);
  EXPECT_DOUBLE_EQ(ann.facingY, 0);
  EXPECT_EQ(ann.colorIndex, 0);

  const fighter& unnamed = Access::player(e, "kid2");
  EXPECT_EQ(unnamed.name, "Player");
  // A blank species becomes boltail, the second stage of its line and not the first.
  EXPECT_EQ(unnamed.specie, "boltail");
  EXPECT_EQ(unnamed.element, "electric");
  // Each slot is worked out from the number of players at the time of joining, here 1 of 2. Up to
  // six players share the same six points, so later joiners do not shift the slots of earlier
  // ones.
  EXPECT_DOUBLE_EQ(unnamed.x, 765);
  EXPECT_NEAR(unnamed.y, 507.224, 1e-3);

  // A non-blank name is kept exactly.
  const fighter& bo = Access::player(e, "kid3");
  EXPECT_EQ(bo.name, "  Bo ");
  EXPECT_DOUBLE_EQ(bo.x, 515);
  EXPECT_EQ(bo.colorIndex, 2);

  const auto spawns = eventsOfKind(e, "spawn");
  ASSERT_EQ(spawns.size(), 3u);
  EXPECT_EQ(spawns[0].Text, "Ann joined!");
  EXPECT_EQ(spawns[0].Element, "fire");
  EXPECT_DOUBLE_EQ(spawns[0].X, 890);
  EXPECT_EQ(spawns[1].Text, "Player joined!");
  EXPECT_EQ(spawns[1].Element, "electric");
}

// White space is trimmed only to decide whether an id is blank. The id is then stored untouched,
// so " kid " and "kid" are different players and later calls must use the exact string.
TEST(FighterJoin, BlankIdentifiersAreIgnoredAndIdsAreKeptUntrimmed) {
  ArenaEngine e("");
  EXPECT_FALSE(e.JoinPlayer("", "Ann", "", ""));
  EXPECT_FALSE(e.JoinPlayer(" \t", "Ann", "", ""));
  EXPECT_EQ(Access::playerCount(e), 0u);
  EXPECT_TRUE(eventsOf(e).empty());
  EXPECT_TRUE(e.JoinPlayer(" kid ", "Ann", "", ""));
  EXPECT_NE(Access::findPlayer(e, " kid "), nullptr);
  EXPECT_EQ(Access::findPlayer(e, "kid"), nullptr);
}

TEST(FighterJoin, OverlongIdsAndSpeciesAndTheBossIdAreRefused) {
  // One byte over the limit, the smallest length that has to be refused.
  const std::string longKey(maxKeyBytes + 1, 'k');
  struct refusedCase {
    std::string id, specie;
  };
  const refusedCase refused[] = {
      {longKey, "sparkit"},
      {"kid", longKey},
      {"kid", " " + longKey + " "},
      {"boss_1", "sparkit"},
  };
  for (const refusedCase& c : refused) {
    ArenaEngine e("");
    EXPECT_FALSE(e.JoinPlayer(c.id, "Ann", c.specie, ""));
    EXPECT_EQ(Access::playerCount(e), 0u) << c.id << " / " << c.specie;
    EXPECT_TRUE(eventsOf(e).empty());
  }
  // At the limit, and with white space around the species, a join counts.
  ArenaEngine e("");
  const std::string key(maxKeyBytes, 'k');
  // With its white space the species is two bytes over the limit, so this join succeeds only if
  // the length is measured after trimming.
  EXPECT_TRUE(e.JoinPlayer(key, "Ann", " " + std::string(maxKeyBytes, 'S') + "\t", ""));
  ASSERT_NE(Access::findPlayer(e, key), nullptr);
  EXPECT_EQ(Access::player(e, key).specie, std::string(maxKeyBytes, 's'));
  // A refused rejoin leaves the player as it was.
  EXPECT_FALSE(e.JoinPlayer(key, "Bo", longKey, ""));
  EXPECT_EQ(Access::player(e, key).name, "Ann");
}

// The limit counts characters, not bytes: 32 hearts of three bytes each keep 96 bytes. Cutting at
// byte 32 would split the eleventh heart and leave invalid UTF-8 in the name and in the event
// text.
TEST(FighterJoin, LongNamesAreCutToThirtyTwoCharactersAtACharacterBoundary) {
  const std::string heart = "\u2665";  // three bytes
  std::string hearts;
  for (int count = 0; count < 40; ++count) hearts += heart;
  struct nameCase {
    std::string name, kept;
  };
  const nameCase cases[] = {
      {std::string(32, 'a'), std::string(32, 'a')},
      {std::string(15'000'000, 'a'), std::string(32, 'a')},
      {hearts, hearts.substr(0, 32 * heart.size())},
      // A four-byte character straddling the limit is kept whole or not at all.
      {std::string(31, 'a') + "\U0001F451" + "b", std::string(31, 'a') + "\U0001F451"},
      {std::string(32, 'a') + "\U0001F451", std::string(32, 'a')},
      // Stray bytes count as one character each.
      {std::string(40, '\x80'), std::string(32, '\x80')},
  };
  for (const nameCase& c : cases) {
    ArenaEngine e("");
    e.JoinPlayer("kid1", c.name, "", "");
    EXPECT_EQ(Access::player(e, "kid1").name, c.kept);
    // The announcement is built from the shortened name, so an oversized name does not reach the
    // event log either.
    EXPECT_EQ(eventsOfKind(e, "spawn").back().Text, c.kept + " joined!");
    e.JoinPlayer("kid1", c.name + c.name, "", "");  // a rejoin too
    EXPECT_EQ(Access::player(e, "kid1").name, c.kept);
  }
}

TEST(FighterJoin, TheArenaHoldsAtMost256Players) {
  ArenaEngine e("");
  for (std::size_t number = 0; number < maxPlayers; ++number) {
    e.JoinPlayer("kid" + std::to_string(number), "", "", "");
  }
  ASSERT_EQ(Access::playerCount(e), maxPlayers);
  // Counted after the arena is full, so that the refused join can be shown to leave no event
  // behind.
  const std::size_t eventCount = eventsOf(e).size();
  EXPECT_FALSE(e.JoinPlayer("late", "", "", ""));
  EXPECT_EQ(Access::findPlayer(e, "late"), nullptr);
  EXPECT_EQ(eventsOf(e).size(), eventCount);
  // Players already in may still rejoin, and a freed place can be taken.
  EXPECT_TRUE(e.JoinPlayer("kid0", "Ann", "", ""));
  EXPECT_EQ(Access::player(e, "kid0").name, "Ann");
  // The limit applies to the players present, not to the joins so far, so one leaving makes room
  // for one newcomer.
  e.LeavePlayer("kid1");
  e.JoinPlayer("late", "", "", "");
  EXPECT_NE(Access::findPlayer(e, "late"), nullptr);
}

// One player alone stays idle in the warm-up; in pvp it takes the second join to start the
// countdown.
TEST(FighterJoin, SecondPvpPlayerStartsTheCountdown) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  EXPECT_EQ(Access::phase(e), "warm_up");
  EXPECT_EQ(Access::player(e, "kid1").state, "idle");
  e.JoinPlayer("kid2", "Bo", "", "");
  EXPECT_EQ(Access::phase(e), "countdown");
}

TEST(FighterJoin, JoiningMidFightIsActiveAndShielded) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  e.JoinPlayer("late", "Late", "", "");
  const fighter& late = Access::player(e, "late");
  EXPECT_EQ(late.state, "active");
  // A late joiner lands in the middle of a running fight, so it gets 2.5 s of shield. A respawn
  // gives 2 s.
  EXPECT_DOUBLE_EQ(late.shieldTimer, 2.5);
  EXPECT_EQ(Access::phase(e), "fighting");
}

// The colour index is the number of players already present, modulo 8: the eighth player gets 7
// and the ninth starts again at 0.
TEST(FighterJoin, ColourSlotsWrapAfterEight) {
  ArenaEngine e("");
  joinPlayers(e, 9);
  EXPECT_EQ(Access::player(e, "kid8").colorIndex, 7);
  EXPECT_EQ(Access::player(e, "kid9").colorIndex, 0);
}

TEST(FighterJoin, JoinInBossModeBringsBackAMissingBoss) {
  ArenaEngine e("");
  // The mode is written directly, not through SetMode, to get boss mode without a boss. The join
  // has to notice and create one, and in this mode a single player is enough for the countdown.
  Access::mode(e) = "boss";
  e.JoinPlayer("kid1", "Ann", "", "");
  ASSERT_TRUE(Access::boss(e).has_value());
  EXPECT_EQ(Access::phase(e), "countdown");
}

TEST(FighterRejoin, ChangesOnlyNameSpeciesAndElement) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  fighter& kid = Access::player(e, "kid1");
  kid.x = 300;
  kid.hp = 40;
  kid.specie = "thundermaw";  // evolved twice
  const std::size_t eventCount = eventsOf(e).size();

  e.JoinPlayer("kid1", "Renamed", "", "ice");
  EXPECT_EQ(kid.name, "Renamed");
  EXPECT_EQ(kid.specie, "boltail");
  EXPECT_EQ(kid.element, "ice");
  EXPECT_DOUBLE_EQ(kid.x, 300);
  EXPECT_EQ(kid.hp, 40);
  // Rejoining is silent: no second spawn event is logged, and the player keeps its one entry in
  // the join order.
  EXPECT_EQ(eventsOf(e).size(), eventCount);
  EXPECT_EQ(Access::playerOrder(e).size(), 2u);
}

TEST(FighterRejoin, KnockedOutPlayerIsRestoredOnlyInTheWarmUp) {
  ArenaEngine e("");
  joinPlayers(e, 3);
  startFight(e);
  // This reference is used after kid3 and kid2 have left, so the engine must keep a fighter at the
  // same address when others are removed.
  fighter& kid = Access::player(e, "kid1");
  kid.state = "ko";
  kid.hp = 0;
  kid.hearts = 0;
  // During the fight a rejoin must not revive anyone, or a knocked-out player could get its hearts
  // back by joining again.
  e.JoinPlayer("kid1", "Kid1", "sparkit", "");
  EXPECT_EQ(kid.state, "ko");

  e.LeavePlayer("kid3");
  e.LeavePlayer("kid2");
  ASSERT_EQ(Access::phase(e), "warm_up");
  // Falling back to the warm-up does not restore the fighter by itself here; it takes the rejoin
  // below to bring back the state, hit points and hearts.
  EXPECT_EQ(kid.state, "ko");
  e.JoinPlayer("kid1", "Kid1", "sparkit", "");
  EXPECT_EQ(kid.state, "idle");
  EXPECT_EQ(kid.hp, 100);
  EXPECT_EQ(kid.hearts, 3);
}

TEST(FighterLeave, LeavingAPvpFightOfTwoReturnsToWarmUp) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  // An unknown id is ignored and changes nothing.
  e.LeavePlayer("nobody");
  EXPECT_EQ(Access::playerCount(e), 2u);
  e.LeavePlayer("kid1");
  EXPECT_EQ(Access::phase(e), "warm_up");
  EXPECT_DOUBLE_EQ(Access::phaseTimer(e), 0);
  // The player left behind keeps its active state; the return to the warm-up does not set it back
  // to idle.
  EXPECT_EQ(Access::player(e, "kid2").state, "active");
  EXPECT_EQ(Access::playerOrder(e), std::vector<std::string>{"kid2"});
  // Gone from every lookup, and found again once back.
  EXPECT_EQ(Access::findPlayer(e, "kid1"), nullptr);
  e.JoinPlayer("kid1", "Ann", "", "");
  ASSERT_NE(Access::findPlayer(e, "kid1"), nullptr);
  EXPECT_EQ(Access::findPlayer(e, "kid1")->name, "Ann");
  // A returning player counts as new and goes to the end of the order. That order matters
  // elsewhere, as it settles who moves left when two fighters share a spot.
  EXPECT_EQ(Access::playerOrder(e), (std::vector<std::string>{"kid2", "kid1"}));
}

// A boss fight needs one player where a pvp fight needs two, so the same departure that ends a pvp
// fight leaves this one running.
TEST(FighterLeave, OnePlayerKeepsABossFightGoing) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  e.SetMode("boss");
  startFight(e);
  e.LeavePlayer("kid2");
  EXPECT_EQ(Access::phase(e), "fighting");
  EXPECT_EQ(e.GetMode(), "boss");
}

TEST(FighterLeave, LastPlayerLeavingPutsTheBossToSleep) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  e.SetMode("boss");
  startFight(e);
  Access::pickups(e).push_back(pickup{"pk1", "berry", 300, 300, 10});
  // Read before the player leaves, to show that abandoning a match does not change the match
  // number.
  const int64_t matches = e.Snapshot().MatchNumber;
  e.LeavePlayer("kid1");
  EXPECT_EQ(Access::phase(e), "warm_up");
  EXPECT_EQ(e.GetMode(), "pvp");
  EXPECT_FALSE(Access::boss(e).has_value());
  EXPECT_TRUE(Access::house(e).sleeping);
  // What is lying around and the history stay.
  EXPECT_EQ(Access::pickups(e).size(), 1u);
  EXPECT_FALSE(eventsOf(e).empty());
  EXPECT_EQ(e.Snapshot().MatchNumber, matches);
}

TEST(FighterInput, InputIsCappedAtLengthOneAndSetsTheFacing) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  fighter& kid = Access::player(e, "kid1");

  // The vector (1, 1) has length 1.414 and is scaled down to length one, giving 0.70711 on each
  // axis, so diagonal steering is no stronger than straight steering. The first input also turns
  // an idle fighter active.
  e.SetMoveInput("kid1", 1, 1);
  EXPECT_NEAR(kid.inputX, 0.70711, 1e-5);
  EXPECT_NEAR(kid.inputY, 0.70711, 1e-5);
  EXPECT_NEAR(kid.facingX, 0.70711, 1e-5);
  EXPECT_NEAR(kid.facingY, 0.70711, 1e-5);
  EXPECT_EQ(kid.state, "active");

  // A small input keeps its length but still turns the fighter.
  e.SetMoveInput("kid1", 0, -0.5);
  EXPECT_DOUBLE_EQ(kid.inputY, -0.5);
  EXPECT_DOUBLE_EQ(kid.facingY, -1);

  // Inside the dead zone: released, facing kept.
  e.SetMoveInput("kid1", 0.03, 0.03);
  EXPECT_DOUBLE_EQ(kid.inputX, 0);
  EXPECT_DOUBLE_EQ(kid.inputY, 0);
  EXPECT_DOUBLE_EQ(kid.facingY, -1);
}

TEST(FighterInput, ValuesThatAreNotFiniteCountAsZero) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  fighter& kid = Access::player(e, "kid1");
  // Each component is checked by itself: the infinite x becomes 0 while the y of 0.5 still steers.
  e.SetMoveInput("kid1", inf, 0.5);
  EXPECT_DOUBLE_EQ(kid.inputX, 0);
  EXPECT_DOUBLE_EQ(kid.inputY, 0.5);
  e.SetMoveInput("kid1", nan, -inf);
  EXPECT_DOUBLE_EQ(kid.inputX, 0);
  EXPECT_DOUBLE_EQ(kid.inputY, 0);
  // Huge finite values are capped, not overflowed.
  e.SetMoveInput("kid1", 1e308, 1e308);
  EXPECT_NEAR(kid.inputX, 0.70711, 1e-5);
  EXPECT_TRUE(std::isfinite(kid.facingX));
  // Even the largest finite values, whose length overflows, steer at full
  // length along their direction.
  constexpr double biggest = std::numeric_limits<double>::max();
  e.SetMoveInput("kid1", -biggest, biggest);
  EXPECT_NEAR(kid.inputX, -0.70711, 1e-5);
  EXPECT_NEAR(kid.inputY, 0.70711, 1e-5);
  EXPECT_NEAR(kid.facingX, -0.70711, 1e-5);
  EXPECT_NEAR(kid.facingY, 0.70711, 1e-5);
  e.SetMoveInput("nobody", 1, 0);  // ignored
}

// Each expected speed is the fixed point of the per-tick rule noted beside it. For x, v = 0.2125 v
// + 1.15 * 265 gives v = 304.75 / 0.7875, about 387; for y, 265 / 0.75 is about 353. Slowing
// multiplies the steering speed by 0.65, from 265 to 172.25.
TEST(FighterMovement, VelocityTendsToTheSteeringLimits) {
  struct speedCase {
    const char* what;
    double slowTimer;
    double speed;
  };
  const speedCase cases[] = {{"normal", 0, 265}, {"slowed", 100, 172.25}};
  for (const speedCase& c : cases) {
    ArenaEngine e("");
    e.JoinPlayer("kid1", "Ann", "", "");
    fighter& kid = Access::player(e, "kid1");
    kid.slowTimer = c.slowTimer;
    kid.x = 400;
    e.SetMoveInput("kid1", 1, 0);
    // Ten ticks are enough: what is missing shrinks by 0.2125 or 0.25 each tick, which leaves less
    // than 0.0004 of the final speed's distance, inside the tolerance of 0.001.
    runTicks(e, 10);
    // x: vx = 0.2125 vx + 1.15 speed per tick.
    EXPECT_NEAR(kid.vx, 1.15 / 0.7875 * c.speed, 1e-3) << c.what;

    kid.y = 100;
    e.SetMoveInput("kid1", 0, 1);
    runTicks(e, 10);
    // y: vy = 0.25 vy + speed per tick.
    EXPECT_NEAR(kid.vy, c.speed / 0.75, 1e-3) << c.what;
  }
}

TEST(FighterMovement, ReleasedOrStunnedFightersSlowDownByFriction) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  fighter& kid = Access::player(e, "kid1");
  kid.x = 640;
  kid.vx = 100;
  kid.vy = 100;
  e.Step(tickSeconds);
  // Sideways speed takes an extra factor of 0.85, so 100 falls to 73.1 in x but to 86 in y.
  EXPECT_DOUBLE_EQ(kid.vx, 100 * 0.85 * 0.86);
  EXPECT_DOUBLE_EQ(kid.vy, 100 * 0.86);
  // The move uses the speed after friction, so the order within a tick is slow down first, then
  // move.
  EXPECT_NEAR(kid.x, 640 + kid.vx * tickSeconds, 1e-9);

  // A stunned fighter ignores its input.
  e.SetMoveInput("kid1", 1, 1);
  kid.stunTimer = 1;
  kid.vx = 100;
  kid.vy = 100;
  e.Step(tickSeconds);
  EXPECT_DOUBLE_EQ(kid.vx, 100 * 0.85 * 0.86);
  EXPECT_DOUBLE_EQ(kid.vy, 100 * 0.86);
}

TEST(FighterMovement, KnockedOutAndRespawningFightersStandStill) {
  for (const char* state : {"ko", "respawning"}) {
    ArenaEngine e("");
    e.JoinPlayer("kid1", "Ann", "", "");
    fighter& kid = Access::player(e, "kid1");
    kid.state = state;
    // Long enough that the respawning case does not come back during the five ticks; a return
    // would change the state and the position under test.
    kid.respawnTimer = 10;
    kid.attackCD = 1;
    e.SetMoveInput("kid1", 1, 0);
    runTicks(e, 5);
    EXPECT_DOUBLE_EQ(kid.x, 890) << state;
    // Cooldowns run in every state.
    EXPECT_NEAR(kid.attackCD, 1 - 5 * tickSeconds, 1e-9) << state;
  }
}

// At 300 per second a tick covers 4.8, so a start one unit from the limit overshoots: 47 - 4.8 =
// 42.2 is set back to 46. The speed turns round and keeps 80 percent, 300 becoming 240. The
// fighter's centre thus stays within 46..1234 in x and 46..674 in y.
TEST(FighterWalls, BounceOffEveryWall) {
  struct wallCase {
    const char* wall;
    double x, y;    // start, just inside
    double vx, vy;  // velocity at the moment of the move
    double endX, endY;
    double endVx, endVy;
  };
  // Velocities are set so that after this tick's friction they are +-300.
  const double v = 300 / (0.85 * 0.86);
  const double w = 300 / 0.86;
  const wallCase cases[] = {
      {"left", 47, 360, -v, 0, 46, 360, 240, 0},
      {"right", 1233, 360, v, 0, 1234, 360, -240, 0},
      {"top", 640, 47, 0, -w, 640, 46, 0, 240},
      {"bottom", 640, 673, 0, w, 640, 674, 0, -240},
  };
  for (const wallCase& c : cases) {
    ArenaEngine e("");
    e.JoinPlayer("kid1", "Ann", "", "");
    fighter& kid = Access::player(e, "kid1");
    kid.x = c.x;
    kid.y = c.y;
    kid.vx = c.vx;
    kid.vy = c.vy;
    e.Step(tickSeconds);
    EXPECT_DOUBLE_EQ(kid.x, c.endX) << c.wall;
    EXPECT_DOUBLE_EQ(kid.y, c.endY) << c.wall;
    EXPECT_NEAR(kid.vx, c.endVx, 1e-9) << c.wall;
    EXPECT_NEAR(kid.vy, c.endVy, 1e-9) << c.wall;
    // Outside a fight a wall only bounces.
    EXPECT_TRUE(eventsOfKind(e, "wall_hit").empty()) << c.wall;
  }
}

TEST(FighterWalls, WallHitsDuringAFightAreCalledOutAtMostEveryCooldown) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  fighter& kid = Access::player(e, "kid1");
  kid.x = 46;
  kid.y = 360;
  e.SetMoveInput("kid1", -1, 0);  // keeps pushing into the left wall
  e.Step(tickSeconds);
  auto hits = eventsOfKind(e, "wall_hit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Text, "WALL!");
  EXPECT_EQ(hits[0].Element, "fire");
  EXPECT_EQ(hits[0].Value, 8);
  EXPECT_DOUBLE_EQ(hits[0].X, 46);
  // The full 0.45 straight after the step shows that cooldowns are counted down before the wall
  // check sets this one.
  EXPECT_DOUBLE_EQ(kid.wallCD, 0.45);
  EXPECT_EQ(kid.hp, 92);

  runTicks(e, 27);  // 0.432 s: still cooling down
  EXPECT_EQ(eventsOfKind(e, "wall_hit").size(), 1u);
  // After 27 ticks 0.018 s remain, and the 28th still leaves 0.002 s. The 29th runs it out, and
  // the hit lands within that same step.
  runTicks(e, 2);
  EXPECT_EQ(eventsOfKind(e, "wall_hit").size(), 2u);
}

TEST(FighterPull, IdleFightersFarFromTheCentreArePulledInAfterFourSeconds) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  fighter& far = Access::player(e, "kid1");
  far.x = 100;  // 540 from the centre
  far.y = 360;
  runFor(e, 3.9);
  EXPECT_FALSE(far.magnetPulled);
  // Before the four seconds are up the fighter must hardly drift, so distance alone does not pull.
  EXPECT_LT(std::abs(far.vx), 1);
  runFor(e, 0.2);
  EXPECT_TRUE(far.magnetPulled);
  EXPECT_GT(far.vx, 0);
  // The near fighter is left alone.
  EXPECT_FALSE(Access::player(e, "kid2").magnetPulled);

  // Combat restarts the four seconds.
  far.idleCombatSec = 0;
  e.Step(tickSeconds);
  EXPECT_FALSE(far.magnetPulled);
}

TEST(FighterPull, TheRingGoesOffWhenThePulledFighterIsOutOrTheMatchEnds) {
  // A pulled fighter far out on the left, idle long enough.
  const auto pulledFight = [](ArenaEngine& e) {
    joinPlayers(e, 3);
    startFight(e);
    fighter& far = Access::player(e, "kid1");
    far.x = 100;
    far.y = 360;
    // Already past the four seconds, so a single step switches the pull on.
    far.idleCombatSec = 5;
    e.Step(tickSeconds);
    EXPECT_TRUE(far.magnetPulled);
    return &far;
  };
  for (const int hearts : {2, 1}) {  // respawning, then out for good
    ArenaEngine e("");
    fighter& far = *pulledFight(e);
    far.hearts = hearts;
    // kid1 is the target and kid2 the source. 500 is far above the 100 hit points, so one call
    // takes a heart: from 2 the fighter goes on to respawn, from 1 it is out.
    Access::applyDamage(e, "kid1", "kid2", "fire", 500, 0, 0, false);
    e.Step(tickSeconds);
    EXPECT_FALSE(far.magnetPulled) << hearts;
    EXPECT_FALSE(e.Snapshot().MagnetActive) << hearts;
  }
  {
    // The last one standing ends the match while being pulled.
    ArenaEngine e("");
    fighter& far = *pulledFight(e);
    for (const char* other : {"kid2", "kid3"}) {
      Access::player(e, other).hearts = 1;
      Access::applyDamage(e, other, "kid1", "fire", 500, 0, 0, false);
    }
    e.Step(tickSeconds);
    ASSERT_EQ(Access::phase(e), "ended");
    EXPECT_FALSE(far.magnetPulled);
  }
  {
    ArenaEngine e("");
    fighter& far = *pulledFight(e);
    // No step follows here: starting the countdown has to clear the pull itself, for the fighter
    // and for the snapshot.
    Access::startCountdown(e);
    EXPECT_FALSE(far.magnetPulled);
    EXPECT_FALSE(e.Snapshot().MagnetActive);
  }
}

TEST(FighterPull, NoPullOutsideAFight) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  fighter& far = Access::player(e, "kid1");
  far.x = 100;
  runFor(e, 5);
  EXPECT_FALSE(far.magnetPulled);
  EXPECT_DOUBLE_EQ(far.x, 100);
}

// With no distance between them there is no direction to push along, so the pair is split along x,
// 12 each way, with the earlier joined on the left. A fixed rule keeps the result reproducible and
// avoids dividing by zero.
TEST(FighterSeparation, FightersOnOneSpotEndTwentyFourApartEarlierJoinedLeft) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  for (const char* id : {"kid1", "kid2"}) {
    fighter& kid = Access::player(e, id);
    kid.x = 500;
    kid.y = 400;
  }
  e.Step(tickSeconds);
  EXPECT_DOUBLE_EQ(Access::player(e, "kid1").x, 488);
  EXPECT_DOUBLE_EQ(Access::player(e, "kid2").x, 512);
}

TEST(FighterSeparation, OverlappingFightersArePushedApartAlongTheirLine) {
  ArenaEngine e("");
  joinPlayers(e, 3);
  startFight(e);
  fighter& a = Access::player(e, "kid1");
  fighter& b = Access::player(e, "kid2");
  fighter& out = Access::player(e, "kid3");
  a.x = 500;
  a.y = 400;
  b.x = 500;
  b.y = 430;  // 30 apart
  // Players out of play are neither pushed nor push.
  out.state = "respawning";
  out.respawnTimer = 10;
  // Placed exactly between the other two, where it would disturb both of them if it counted.
  out.x = 500;
  out.y = 415;
  Access::stepFighters(e, tickSeconds);
  // The gap grows by 24, from 30 to 54, the same amount that a pair on one spot gains.
  EXPECT_NEAR(b.y - a.y, 54, 1e-9);
  EXPECT_NEAR(a.x, 500, 1e-9);
  EXPECT_DOUBLE_EQ(out.y, 415);
}

TEST(FighterRespawn, KnockedOutFighterReturnsOnItsSlotAfterItsTimer) {
  ArenaEngine e("");
  joinPlayers(e, 3, "ice");
  startFight(e);
  fighter& kid = Access::player(e, "kid2");
  kid.state = "respawning";
  kid.respawnTimer = 2.5;
  kid.hp = 0;
  kid.hearts = 1;
  kid.rage = 40;
  kid.x = 100;
  kid.vx = 30;
  // 156 ticks of 0.016 s make 2.496 s and leave 0.004 s on the timer, so the very next step brings
  // the fighter back.
  runFor(e, 2.496);
  EXPECT_EQ(kid.state, "respawning");
  e.Step(tickSeconds);
  EXPECT_EQ(kid.state, "active");
  EXPECT_EQ(kid.hp, 100);
  // A respawn refills the hit points but gives back no heart, and the fury earned so far is kept.
  EXPECT_EQ(kid.hearts, 1);
  EXPECT_EQ(kid.rage, 40);
  EXPECT_DOUBLE_EQ(kid.shieldTimer, 2);
  const vec2 slot = spawnPosition(1, 3);
  EXPECT_DOUBLE_EQ(kid.x, slot.x);
  EXPECT_DOUBLE_EQ(kid.y, slot.y);
  EXPECT_DOUBLE_EQ(kid.vx, 0);
  // Taking the last event works because nothing else is logged after the return in that step.
  const types::ArenaEvent back = eventsOf(e).back();
  EXPECT_EQ(back.Kind, "spawn");
  EXPECT_EQ(back.Text, "Kid2 back!");
  EXPECT_EQ(back.Element, "ice");
  EXPECT_DOUBLE_EQ(back.X, slot.x);
}

TEST(FighterRespawn, SharedColourSlotRespawnsSideBySide) {
  // After a leave, a newcomer can take a colour slot that is still in use.
  ArenaEngine e("");
  joinPlayers(e, 3);
  e.LeavePlayer("kid1");
  e.JoinPlayer("kid4", "Kid4", "", "");
  // kid4 joined when two players were present, so it got index 2, which kid3 already holds.
  ASSERT_EQ(Access::player(e, "kid4").colorIndex, 2);
  startFight(e);
  for (const char* id : {"kid3", "kid4"}) {
    fighter& kid = Access::player(e, id);
    kid.state = "respawning";
    // Shorter than one tick, so both return in the same step and on the same point. The separation
    // that runs later in that step then moves them 12 each way, kid3 to the left as the earlier
    // joined.
    kid.respawnTimer = 0.01;
  }
  e.Step(tickSeconds);
  const vec2 slot = spawnPosition(2, 3);
  EXPECT_DOUBLE_EQ(Access::player(e, "kid3").x, slot.x - 12);
  EXPECT_DOUBLE_EQ(Access::player(e, "kid4").x, slot.x + 12);
}

TEST(FighterBurn, BurnTicksStartAtOnceAndRepeatEveryHalfSecond) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  fighter& kid = Access::player(e, "kid1");
  kid.burnTimer = 1.5;
  // Longer than the burn itself, so a fourth tick at its end would show: three ticks of 3 take 100
  // to 91.
  runFor(e, 2);
  // Ticks on the first step, after 0.5 s and after 1 s.
  EXPECT_EQ(kid.hp, 91);
  int burnHits = 0;
  for (const types::ArenaEvent& event : eventsOfKind(e, "damage")) {
    // Filtered by amount and element so that damage events of another kind are not counted as burn
    // ticks.
    if (event.Text == "-3" && event.Element == "fire") ++burnHits;
  }
  EXPECT_EQ(burnHits, 3);
}

TEST(FighterBurn, BurnInTheWarmUpIsPractice) {
  ArenaEngine e("");
  e.JoinPlayer("kid1", "Ann", "", "");
  fighter& kid = Access::player(e, "kid1");
  kid.burnTimer = 0.2;
  e.Step(tickSeconds);
  // The burn still runs and logs its event in the warm-up, but takes no hit points, and the text
  // replaces the number.
  EXPECT_EQ(kid.hp, 100);
  ASSERT_FALSE(eventsOfKind(e, "damage").empty());
  EXPECT_EQ(eventsOfKind(e, "damage").back().Text, "PRACTICE");
}

TEST(FighterBurn, BurnKnockOutAgainstAWallCostsOneHeart) {
  struct heartCase {
    int64_t hearts;
    const char* endState;
  };
  for (const heartCase c : {heartCase{2, "respawning"}, heartCase{1, "ko"}}) {
    ArenaEngine e("");
    joinPlayers(e, 2);
    startFight(e);
    fighter& kid = Access::player(e, "kid1");
    // Exactly the damage of one burn tick, so the first tick is the one that knocks the fighter
    // out.
    kid.hp = 3;
    kid.hearts = c.hearts;
    kid.burnTimer = 1;
    kid.burnTickTimer = 0;
    kid.x = 47;
    kid.y = 360;
    kid.vx = -300;
    kid.vy = 0;
    e.Step(tickSeconds);  // the burn tick knocks it out, then it reaches the wall
    EXPECT_EQ(kid.state, c.endState);
    EXPECT_EQ(kid.hearts, c.hearts - 1);
    EXPECT_EQ(kid.hp, 0);
    // The knock-out happens partway through the step, so the move of that step still runs and
    // takes the fighter past the limit of 46. The wall must deal no damage then, or one step would
    // cost two hearts.
    EXPECT_DOUBLE_EQ(kid.x, 46);  // it still bounces
    EXPECT_EQ(eventsOfKind(e, "ko").size(), 1u);
    EXPECT_TRUE(eventsOfKind(e, "wall_hit").empty());
  }
}

TEST(FighterRespawn, BurnWaitsWhileRespawning) {
  ArenaEngine e("");
  joinPlayers(e, 2);
  startFight(e);
  fighter& kid = Access::player(e, "kid1");
  kid.state = "respawning";
  kid.respawnTimer = 1;
  kid.burnTimer = 1.5;
  runFor(e, 0.5);
  // The burn timer must not have moved at all, unlike the attack cooldown, which keeps running in
  // this state. The remaining 1.5 s are therefore still ahead when the fighter returns.
  EXPECT_DOUBLE_EQ(kid.burnTimer, 1.5);
}

}  // namespace
}  // namespace engine
