// One host tick: Step(16 ms) followed by Snapshot, as the simulation task
// runs it, for arenas of different sizes. The budget is the host's 16 ms
// tick; the goal for 8 players is well under 50 microseconds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/arena_engine.h"
#include "tests/engine/engine_test_access.h"

// Every allocation of the process is counted, so a benchmark can report
// how many a tick makes (the engine's own step should make none).
namespace {
std::atomic<uint64_t> allocationCount{0};
}  // namespace

// GCC takes the free() below for a mismatch with the replaced new, which
// does allocate with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace engine {
namespace {

constexpr double tickSeconds = 0.016;

// Reports allocations per iteration of the benchmark loop.
class allocationCounter {
 public:
  allocationCounter() : start(allocationCount.load()) {}
  void report(benchmark::State& state) const {
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(allocationCount.load() - start), benchmark::Counter::kAvgIterations);
  }

 private:
  uint64_t start;
};

// Players wander between waypoints inside the walls, so they keep moving,
// steering and pushing each other apart without bumping the walls.
struct wanderer {
  std::string id;
  double targetX = 0;
  double targetY = 0;
};

class arenaFixture {
 public:
  explicit arenaFixture(int playerCount) : arena("Bench") {
    for (int number = 0; number < playerCount; ++number) {
      wanderer w;
      w.id = "kid" + std::to_string(number);
      arena.JoinPlayer(w.id, "Kid " + std::to_string(number), "sparkit", "fire");
      wanderers.push_back(w);
      pickTarget(wanderers.back());
    }
    while (EngineTestAccess::phase(arena) != "fighting") arena.Step(tickSeconds);
  }

  // One host tick, with the steering a controller would send now and then.
  void tick() {
    step();
    types::ArenaSnapshot snap = arena.Snapshot();
    benchmark::DoNotOptimize(snap);
  }

  void step() {
    if (tickCount++ % 8 == 0) steer();
    // Keep the fight running however long the benchmark takes.
    if (EngineTestAccess::phaseTimer(arena) < 10) EngineTestAccess::phaseTimer(arena) = 90;
    arena.Step(tickSeconds);
  }

  ArenaEngine arena;

 private:
  void steer() {
    for (wanderer& w : wanderers) {
      const fighter& f = EngineTestAccess::player(arena, w.id);
      const double dx = w.targetX - f.x;
      const double dy = w.targetY - f.y;
      if (std::hypot(dx, dy) < 40) pickTarget(w);
      arena.SetMoveInput(w.id, w.targetX - f.x, w.targetY - f.y);
    }
  }

  void pickTarget(wanderer& w) {
    // A small fixed-seed generator: the walk is the same on every run.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    w.targetX = 200 + static_cast<double>((seed >> 33) % 880);
    w.targetY = 150 + static_cast<double>((seed >> 13) % 420);
  }

  std::vector<wanderer> wanderers;
  uint64_t seed = 7;
  uint64_t tickCount = 0;
};

// Step and Snapshot, as the host runs them every 16 ms.
void BM_TickWanderingPlayers(benchmark::State& state) {
  arenaFixture fixture(static_cast<int>(state.range(0)));
  const allocationCounter allocations;
  for (auto _ : state) fixture.tick();
  allocations.report(state);
}
BENCHMARK(BM_TickWanderingPlayers)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// Step alone: the simulation itself should not allocate.
void BM_StepWanderingPlayers(benchmark::State& state) {
  arenaFixture fixture(static_cast<int>(state.range(0)));
  const allocationCounter allocations;
  for (auto _ : state) fixture.step();
  allocations.report(state);
}
BENCHMARK(BM_StepWanderingPlayers)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// A busy boss fight on top of the wandering: every player presses attack on
// every tick (the cooldown lets one shot in 0.35 s through), the boss has
// its fire flower so its moves are the big ones, and a click lands on it
// whenever its cooldown allows. Hit points and hearts are refilled so the
// fight never ends, and so the boss never leaves to dig. Most player shots
// reach the boss within a few ticks, so boss fireballs crossing the arena
// keep at least 30 projectiles in flight.
class busyFightFixture {
 public:
  explicit busyFightFixture(int playerCount) : fixture(playerCount) {
    ArenaEngine& arena = fixture.arena;
    arena.SetMode("boss");
    while (EngineTestAccess::phase(arena) != "fighting") arena.Step(tickSeconds);
    for (int number = 0; number < playerCount; ++number) {
      ids.push_back("kid" + std::to_string(number));
    }
  }

  void tick() {
    step();
    types::ArenaSnapshot snap = fixture.arena.Snapshot();
    benchmark::DoNotOptimize(snap);
  }

  void step() {
    ArenaEngine& arena = fixture.arena;
    keepTheFightGoing();
    for (const std::string& id : ids) arena.TriggerAttack(id);
    arena.TriggerBossClick();
    fixture.step();
    projectilesSeen += EngineTestAccess::projectiles(arena).size();
  }

  uint64_t projectilesSeen = 0;

 private:
  void keepTheFightGoing() {
    ArenaEngine& arena = fixture.arena;
    bossFighter& boss = *EngineTestAccess::boss(arena);
    boss.hp = boss.maxHP;
    boss.flowerTimer = 30;
    for (const std::string& id : ids) EngineTestAccess::player(arena, id).hearts = 3;
    std::vector<projectile>& flying = EngineTestAccess::projectiles(arena);
    while (flying.size() < minProjectiles) addCrossingFireball(flying);
  }

  // A fireball from the left or right edge across the arena; its short
  // texts fit the strings' own buffers, so adding it does not allocate.
  void addCrossingFireball(std::vector<projectile>& flying) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const bool fromLeft = (seed >> 40) & 1;
    projectile& p = flying.emplace_back();
    p.id = "bp0";
    p.ownerID = "boss_1";
    p.element = "fire";
    p.x = fromLeft ? 1 : 1279;
    p.y = 60 + static_cast<double>((seed >> 20) % 600);
    p.vx = fromLeft ? 440 : -440;
    p.vy = static_cast<double>((seed >> 8) % 200) - 100;
    p.radius = 14;
    p.damage = 12;
    p.knockback = 150;
    p.life = 3;
  }

  static constexpr std::size_t minProjectiles = 30;
  uint64_t seed = 11;

  arenaFixture fixture;
  std::vector<std::string> ids;
};

template <bool withSnapshot>
void BM_BusyBossFight(benchmark::State& state) {
  busyFightFixture fixture(static_cast<int>(state.range(0)));
  // Warm up until the lists and texts have grown to their working size.
  for (int warmTick = 0; warmTick < 600; ++warmTick) fixture.tick();
  fixture.projectilesSeen = 0;
  const allocationCounter allocations;
  for (auto _ : state) {
    if constexpr (withSnapshot) {
      fixture.tick();
    } else {
      fixture.step();
    }
  }
  allocations.report(state);
  state.counters["projectiles"] = benchmark::Counter(static_cast<double>(fixture.projectilesSeen),
                                                     benchmark::Counter::kAvgIterations);
}
// Attacks, a click, Step and Snapshot: the whole of a busy host tick.
BENCHMARK(BM_BusyBossFight<true>)
    ->Name("BM_TickBusyBossFight")
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond);
// The same without the snapshot: what the fight itself costs and allocates.
BENCHMARK(BM_BusyBossFight<false>)
    ->Name("BM_StepBusyBossFight")
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace engine
