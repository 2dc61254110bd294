// The engine's operations, and its state, modes, match phases and event log.
#include "engine/arena_engine.h"
#include "engine/engine_state.h"
#include "engine/fury.h"
#include "engine/timers.h"

#include <algorithm>
#include <cmath>

#include "engine/text_util.h"

namespace engine {

namespace {

constexpr std::string_view defaultHostName = "Gloamfin Kids Arena";
constexpr double houseStartX = 1192;
constexpr double houseStartY = 638;
constexpr double countdownSeconds = 3;
constexpr double endScreenSeconds = 5;
constexpr double firstPickupSeconds = 5;
constexpr double pickupIntervalSeconds = 11;
// Longest time one Step may advance: after a stall of 2 s the match moves on by 0.1 s and the rest
// is dropped, so nothing jumps far in a single step.
constexpr double maxStepSeconds = 0.1;
// Largest distance between the fighter's and the mound's positions at which digging works; exactly
// 44 still counts.
constexpr double digReach = 44;
// Room reserved up front so that a busy fight does not grow the lists
// inside a tick (at most 3 pickups lie at once).
constexpr std::size_t projectilesReserved = 512;
constexpr std::size_t pickupsReserved = 4;

// Orders candidates at the end of a timed pvp match: more hearts, then more
// hit points, then more damage dealt.
bool leadsOnTime(const fighter& a, const fighter& b) {
  // Hearts outrank everything below them: 3 hearts with 10 hit points lead 2 hearts with 100. On a
  // full tie the result is false both ways round, so a caller scanning for the leader keeps the
  // one it met first.
  if (a.hearts != b.hearts) return a.hearts > b.hearts;
  if (a.hp != b.hp) return a.hp > b.hp;
  return a.damageDealt > b.damageDealt;
}

}  // namespace

ArenaEngine::ArenaEngine(std::string_view name) : state(std::make_unique<engineState>(name)) {}
// Defaulted here, where engineState is a complete type, because unique_ptr needs the full type to
// destroy it.
ArenaEngine::~ArenaEngine() = default;

// Trimming only decides whether the name counts as blank; a name that is kept keeps its outer
// spaces.
engineState::engineState(std::string_view name)
    : hostName(trimWhiteSpace(name).empty() ? std::string(defaultHostName) : std::string(name)) {
  house.x = houseStartX;
  house.y = houseStartY;
  house.sleeping = true;
  // The numbers are offsets from the house, not arena positions; moundPositionLocked turns them
  // into positions, so "m1" starts at (1124, 628).
  mounds = {
      dirtMound{"m1", -68, -10, std::string(types::moundKind::brown), 0, 0},
      dirtMound{"m2", -42, -56, std::string(types::moundKind::green), 0, 0},
      dirtMound{"m3", -84, 30, std::string(types::moundKind::red), 0, 0},
  };
  projectiles.reserve(projectilesReserved);
  pickups.reserve(pickupsReserved);
}

// Drops whatever match is running and starts over in the requested mode. Case and outer spaces are
// ignored, and every text other than "boss" means pvp, so the returned mode tells the caller what
// it really got.
std::string ArenaEngine::SetMode(std::string_view requested) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  s.projectiles.clear();
  s.pickups.clear();
  if (lowerCase(trimWhiteSpace(requested)) == types::mode::boss) {
    s.mode = types::mode::boss;
    s.house.sleeping = false;
    // Needed for the warm-up case, when no player has joined yet. With players present,
    // startCountdownLocked below spawns the guardian afresh.
    s.spawnBossLocked();
  } else {
    s.switchToPvpLocked();
  }
  if (s.players.size() >= s.startMinimumLocked()) {
    s.startCountdownLocked();
  } else {
    s.phase = types::phase::warmUp;
  }
  return s.mode;
}

void engineState::stepAwayLocked(double dt) {
  // The list may still hold ids from earlier steps that nobody has taken yet. Only the ones added
  // from here on are removed below; going over the old ones again would throw out a player who has
  // since rejoined under the same id.
  const std::size_t firstOver = awayTimedOut.size();
  for (fighter* f : playerOrder) {
    if (!isAway(*f)) continue;
    f->awayLeft -= dt;
    if (f->awayLeft <= 0) awayTimedOut.push_back(f->id);
  }
  // Raised once per step, however many players ran out of time in it.
  if (awayTimedOut.size() > firstOver) ++awayRevision;
  // Removed after the walk, which removing would disturb.
  for (std::size_t index = firstOver; index < awayTimedOut.size(); ++index) {
    removePlayerLocked(awayTimedOut[index]);
  }
}

// Returns false only when the id is unknown. Marking a player who is already away restarts the
// full waiting time.
bool ArenaEngine::MarkPlayerAway(std::string_view id) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  fighter* f = s.findPlayerLocked(id);
  if (f == nullptr) return false;
  // A waiting time of 0 or less means no waiting: the player leaves at once, and this path does
  // not add the id to awayTimedOut.
  if (!(s.awaySeconds > 0)) {
    s.removePlayerLocked(id);
    return true;
  }
  f->awayLeft = s.awaySeconds;
  ++s.awayRevision;
  // Without this the fighter would keep the last steering it was sent and walk on with nobody at
  // the controls.
  f->inputX = 0;
  f->inputY = 0;
  f->vx = 0;
  f->vy = 0;
  f->magnetPulled = false;
  return true;
}

void ArenaEngine::SetAwaySeconds(double seconds) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  // NaN and infinity become 0, which MarkPlayerAway takes as removal at once. Players already away
  // keep the time they were given.
  s.awaySeconds = std::isfinite(seconds) ? seconds : 0;
}

ArenaEngine::Presence ArenaEngine::PlayerPresence(std::string_view id) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  const fighter* f = s.findPlayerLocked(id);
  if (f == nullptr) return Presence::absent;
  return isAway(*f) ? Presence::away : Presence::here;
}

std::vector<std::string> ArenaEngine::AwayPlayerIDs() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  std::vector<std::string> ids;
  for (const fighter* f : s.playerOrder) {
    if (isAway(*f)) ids.push_back(f->id);
  }
  return ids;
}

// Lets a caller notice a change by comparing with the number it saw last, without fetching the
// list of ids each time.
std::uint64_t ArenaEngine::AwayRevision() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  return s.awayRevision;
}

std::vector<std::string> ArenaEngine::TakeAwayTimedOut() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  std::vector<std::string> over;
  // The swap hands over the list and leaves an empty one behind, so each entry is delivered to a
  // caller once.
  over.swap(s.awayTimedOut);
  return over;
}

void ArenaEngine::SetSurpriseGuardian(bool on) {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  s.surpriseGuardian = on;
}

bool ArenaEngine::SurpriseGuardian() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  return s.surpriseGuardian;
}

// Any other length is refused and the old one stays. beginFightLocked reads the value when a fight
// starts, so a match already running keeps its own length.
bool ArenaEngine::SetMatchSeconds(int seconds) {
  if (seconds != 60 && seconds != 90 && seconds != 120) return false;
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  s.matchSeconds = seconds;
  return true;
}

int ArenaEngine::MatchSeconds() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  return static_cast<int>(s.matchSeconds);
}

bool ArenaEngine::EndMatchNow() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  if (s.phase != types::phase::fighting) return false;
  // Ends the match by running its clock out, so the usual rules pick the result: the leader in
  // pvp, or the guardian if it still has hit points.
  s.phaseTimer = 0;
  s.checkMatchEndLocked();
  // Must follow the check, which assigns the reason anew. The result reads, for example, "ended by
  // the grown-up; time up: most hearts".
  s.matchReason.insert(0, "ended by the grown-up; ");
  for (auto& [id, f] : s.players) f.magnetPulled = false;
  return true;
}

std::string ArenaEngine::LastMatchReason() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  return s.matchReason;
}

std::string ArenaEngine::GetMode() {
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  return s.mode;
}

void ArenaEngine::Step(double dt) {
  // Written as "not above 0" so that NaN is refused along with 0 and
  // negative steps; +inf is cut to the cap below.
  if (!(dt > 0)) return;
  if (dt > maxStepSeconds) dt = maxStepSeconds;
  engineState& s = *state;
  std::lock_guard lock(s.mu);
  // Runs in every phase, and before the phase step, so that the player counts tested there no
  // longer include those whose waiting time is over.
  s.stepAwayLocked(dt);
  s.stepSharedTimersLocked(dt);
  // During the countdown and the end screen the step stops here: nobody moves, and projectiles and
  // pickups stand still.
  if (!s.stepPhaseLocked(dt)) return;
  s.stepFightersLocked(dt);
  if (s.mode == types::mode::boss) s.stepBossLocked(dt);
  s.stepProjectilesLocked(dt);
  s.stepPickupsLocked(dt);
  // Warm-up lets fighters move as well, but has no match to end.
  if (s.phase != types::phase::fighting) return;
  s.checkMatchEndLocked();
  // Nobody is pulled outside a fight, so the end screen shows no ring.
  if (s.phase == types::phase::ended) {
    for (auto& [id, f] : s.players) f.magnetPulled = false;
  }
}

void engineState::stepSharedTimersLocked(double dt) {
  countDownToZero(screenShake, dt);
  countDown(house.shakeTimer, dt);
  for (dirtMound& m : mounds) {
    countDown(m.diggingTimer, dt);
    countDownToZero(m.respawnTimer, dt);
  }
}

// Returns whether the rest of the step may run. The step that finishes the countdown still returns
// false, so the first movement of a fight comes one step later. A fight whose timer reaches 0 is
// not ended here: Step checks that last, so hits landing in the final step still count.
bool engineState::stepPhaseLocked(double dt) {
  if (phase == types::phase::ended) {
    phaseTimer -= dt;
    if (phaseTimer <= 0) endScreenOverLocked();
    return false;
  }
  if (phase == types::phase::countdown) {
    phaseTimer -= dt;
    if (phaseTimer <= 0) beginFightLocked();
    return false;
  }
  if (phase == types::phase::warmUp) {
    if (players.size() >= startMinimumLocked()) startCountdownLocked();
    return true;
  }
  if (phase == types::phase::fighting) {
    phaseTimer -= dt;
    pickupTimer -= dt;
    if (pickupTimer <= 0) {
      // Set anew rather than added to, so any overshoot is lost. With the first one after 5 s,
      // pickups come at about 5, 16 and 27 s into the fight.
      pickupTimer = pickupIntervalSeconds;
      spawnPickupLocked();
    }
  }
  return true;
}

void engineState::endScreenOverLocked() {
  // A guardian fight lasts one match and then gives way to pvp. This has to come before the player
  // count is tested, since pvp needs two players where the guardian needs one.
  if (mode == types::mode::boss) switchToPvpLocked();
  if (players.size() > 1) {
    startCountdownLocked();
    return;
  }
  // Too few for another match: those left are healed and set to idle, which also brings back
  // anyone knocked out. The winner's name stays until the next countdown clears it.
  phase = types::phase::warmUp;
  for (auto& [id, f] : players) {
    f.state = types::fighterState::idle;
    f.hp = f.maxHP;
    f.hearts = f.maxHearts;
    changeFury(f, furySource::backToWarmUp);
  }
}

void engineState::beginFightLocked() {
  phase = types::phase::fighting;
  phaseTimer = matchSeconds;
  pickupTimer = firstPickupSeconds;
  // Counted when the fighting starts, so a countdown that is broken off does not use up a number.
  ++matchNumber;
  for (auto& [id, f] : players) f.state = types::fighterState::active;
  emit(types::eventKind::countdown, "FIGHT!", types::element::fire, arenaCenterX, arenaCenterY, 0);
}

void engineState::switchToPvpLocked() {
  mode = types::mode::pvp;
  boss.reset();
  house.sleeping = true;
}

// The guardian can be fought alone; pvp needs an opponent.
std::size_t engineState::startMinimumLocked() const { return mode == types::mode::boss ? 1 : 2; }

// Wipes all that belongs to a single match before the next one, and is the only place here that
// clears the winner. finishMatchLocked relies on that: for a draw it writes no winner at all.
void engineState::startCountdownLocked() {
  phase = types::phase::countdown;
  phaseTimer = countdownSeconds;
  winnerID.clear();
  winnerName.clear();
  winnerSpecie.clear();
  projectiles.clear();
  pickups.clear();
  // Spawned again even if a guardian exists, so that its hit points fit the number of players now
  // present.
  if (mode == types::mode::boss) spawnBossLocked();
  const auto total = static_cast<int64_t>(playerOrder.size());
  for (int64_t index = 0; index < total; ++index) {
    fighter* f = playerOrder[static_cast<std::size_t>(index)];
    // The spot depends on the place in playerOrder and on the total, so the spawn layout follows
    // that list and not the order of the players map.
    const vec2 at = spawnPosition(index, total);
    f->x = at.x;
    f->y = at.y;
    f->vx = 0;
    f->vy = 0;
    f->hp = f->maxHP;
    f->hearts = f->maxHearts;
    changeFury(*f, furySource::countdownStart);
    f->state = types::fighterState::idle;
    f->shieldTimer = 0;
    f->slowTimer = 0;
    f->burnTimer = 0;
    f->stunTimer = 0;
    f->idleCombatSec = 0;
    f->kills = 0;
    f->damageDealt = 0;
    // Nothing of the last match may be credited or shown in the next one.
    f->lastHitBy.clear();
    f->magnetPulled = false;
  }
  emit(types::eventKind::countdown, "3..2..1!", types::element::electric, arenaCenterX,
       arenaCenterY, 3);
}

// Sets a reason and ends the match if one of the mode's conditions holds, otherwise changes
// nothing. One pass over the survivors finds all candidates; comparisons are strict, so on a tie
// the first one met stays.
void engineState::checkMatchEndLocked() {
  // The survivors: everyone not out for good (respawning players count).
  std::size_t aliveCount = 0;
  const fighter* onlyAlive = nullptr;
  const fighter* leaderOnTime = nullptr;
  const fighter* leaderOnDamage = nullptr;
  for (const auto& [id, f] : players) {
    if (f.state == types::fighterState::ko) continue;
    ++aliveCount;
    onlyAlive = &f;
    if (leaderOnTime == nullptr || leadsOnTime(f, *leaderOnTime)) leaderOnTime = &f;
    if (leaderOnDamage == nullptr || f.damageDealt > leaderOnDamage->damageDealt) {
      leaderOnDamage = &f;
    }
  }

  if (mode != types::mode::boss) {
    // The test for two players keeps a lone pvp fighter from winning on the spot. It comes before
    // the clock, so a knockout in the very last step is reported as the last one standing.
    if (players.size() >= 2 && aliveCount <= 1) {
      matchReason = aliveCount == 1 ? "last one standing" : "nobody left standing";
      finishMatchLocked(aliveCount == 1 ? onlyAlive : nullptr);
    } else if (phaseTimer <= 0) {
      // With nobody left standing (possible when a boss fight turned back
      // into pvp with a single player) the time-out is a draw rather than
      // a fight that never ends.
      matchReason = leaderOnTime != nullptr ? timeOutRuleLocked(*leaderOnTime) : "time up";
      finishMatchLocked(leaderOnTime);
    }
    return;
  }

  // Tested before the losing conditions: a guardian brought down in the step in which time runs
  // out is still a win for the players. If nobody is left standing in that step there is no
  // leader, and finishMatchLocked calls a draw.
  if (boss && boss->hp <= 0) {
    matchReason = "guardian defeated, most damage dealt to it";
    finishMatchLocked(leaderOnDamage);
  } else if (aliveCount == 0 || phaseTimer <= 0) {
    matchReason = aliveCount == 0 ? "everyone knocked out" : "time up";
    phase = types::phase::ended;
    phaseTimer = endScreenSeconds;
    // Written directly because finishMatchLocked takes a fighter, which the guardian is not.
    // winnerSpecie stays empty from the countdown.
    winnerID = "boss";
    winnerName = "MEGA BOSS";
    emit(types::eventKind::matchEnd, "MEGA BOSS WINS!", types::element::dragon, arenaCenterX,
         arenaCenterY, 0);
  }
}

// Suppose the leader has 3 hearts and 50 HP, one rival 2 hearts and another 3 hearts and 40 HP.
// The first rival gives rule 0 and the second rule 1; the larger wins, so the text is "time up:
// most HP".
std::string_view engineState::timeOutRuleLocked(const fighter& leader) const {
  // The closest rival decides: the rule that first told the leader apart
  // from it, later rules being closer calls.
  static constexpr std::string_view rules[] = {"time up: most hearts", "time up: most HP",
                                               "time up: most damage dealt", "time up: a tie"};
  // Stays at -1 when there is no rival still in the match, which gives the plain "time up".
  int closest = -1;
  for (const auto& [id, f] : players) {
    if (&f == &leader || f.state == types::fighterState::ko) continue;
    int rule = 3;
    if (f.hearts != leader.hearts) {
      rule = 0;
    } else if (f.hp != leader.hp) {
      rule = 1;
    } else if (f.damageDealt != leader.damageDealt) {
      rule = 2;
    }
    closest = std::max(closest, rule);
  }
  return closest < 0 ? std::string_view("time up") : rules[closest];
}

// A null winner means a draw. Otherwise name, id and specie are copied, so the end screen can
// still show them after the winner has left.
void engineState::finishMatchLocked(const fighter* winner) {
  phase = types::phase::ended;
  phaseTimer = endScreenSeconds;
  if (winner == nullptr) {
    emit(types::eventKind::matchEnd, "DRAW!", types::element::normal, arenaCenterX, arenaCenterY,
         0);
    return;
  }
  winnerID = winner->id;
  winnerName = winner->name;
  winnerSpecie = winner->specie;
  std::string text = winner->name;
  text += " WINS!";
  emit(types::eventKind::matchEnd, text, winner->element, arenaCenterX, arenaCenterY, 1);
}

void engineState::spawnBossLocked() {
  // Destroys any earlier guardian and builds a new one, so fields not set below start from their
  // defaults and old references to the guardian become invalid.
  bossFighter& b = boss.emplace();
  b.id = bossID;
  b.name = "GUARDIAN";
  b.specie = "illusionfox_vesper";
  b.element = types::element::dragon;
  b.x = arenaCenterX;
  b.y = arenaCenterY;
  b.facingX = 1;
  b.facingY = 0;
  // Grows with the players present at this moment: 240 with none, 280 with one, 560 with eight.
  // Later joiners do not change it here.
  b.hp = b.maxHP = 240 + 40 * static_cast<int64_t>(players.size());
  b.aiTimer = 1.6;
  b.aiState = types::bossState::fight;
  b.petActive = players.empty();
  b.petSpecie = "glimcub";
  b.petX = b.x - 42;
  b.petY = b.y + 16;
}

// Ids rise by one with each event. The texts are assigned into the entry's own strings, which can
// reuse room those already have.
void engineState::emit(std::string_view kind, std::string_view text, std::string_view element,
                       double x, double y, int64_t value) {
  types::ArenaEvent& event = events.append();
  event.ID = ++nextEventID;
  event.Kind.assign(kind);
  event.Text.assign(text);
  event.Element.assign(element);
  event.X = x;
  event.Y = y;
  event.Value = value;
}

// Hands back a new entry with only its id set, such as "bp7" for the prefix "bp"; the caller fills
// in the rest. The counter is shared by all prefixes. The reference holds only until the list next
// grows or is cleared.
projectile& engineState::addProjectileLocked(std::string_view idPrefix) {
  projectile& p = projectiles.emplace_back();
  p.id.assign(idPrefix);
  appendNumber(p.id, ++nextProjID);
  return p;
}

fighter* engineState::findPlayerLocked(std::string_view id) {
  auto found = playerIndex.find(id);
  return found == playerIndex.end() ? nullptr : found->second;
}

vec2 engineState::moundPositionLocked(const dirtMound& m) const {
  // The offset is kept as dragged, so the layout comes back when the house
  // moves away from the wall again.
  return {std::clamp(house.x + m.offsetX, wallLeft, wallRight),
          std::clamp(house.y + m.offsetY, wallTop, wallBottom)};
}

// Returns the first mound in list order within reach, not the nearest. From (1137, 605), midway
// between the starting places of "m1" and "m2", both are about 26 away and "m1" is chosen. Null
// means the fighter's dig cooldown is still running or no grown-back mound is close enough.
dirtMound* engineState::diggableMoundLocked(const fighter& f) {
  if (f.digCD > 0) return nullptr;
  for (dirtMound& m : mounds) {
    if (m.respawnTimer > 0) continue;
    const vec2 at = moundPositionLocked(m);
    if (distance(f.x, f.y, at.x, at.y) <= digReach) return &m;
  }
  return nullptr;
}

}  // namespace engine
