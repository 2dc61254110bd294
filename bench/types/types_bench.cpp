// Encoding and decoding a full-size snapshot, the host's per-tick work and
// the overlay's per-message work, against Boost.JSON as a yardstick.
//
// After the runs the program prints how much faster our writer is than
// boost::json::serialize on the same content, from the best of the
// repetitions (run with --benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench/types/full_size_snapshot.h"
#include "types/json_codec.h"

namespace {

// The same content as a Boost.JSON document, keys in the same order.
boost::json::object boostObject(const types::HouseView& house) {
  return {{"x", house.X}, {"y", house.Y}, {"sleeping", house.Sleeping}, {"shaking", house.Shaking}};
}

boost::json::object boostObject(const types::MoundView& m) {
  return {{"id", m.ID}, {"x", m.X}, {"y", m.Y}, {"kind", m.Kind}, {"empty", m.Empty}, {"digging", m.Digging}};
}

boost::json::object boostObject(const types::BossView& b) {
  boost::json::object o{{"id", b.ID}, {"name", b.Name}, {"specie", b.Specie}, {"element", b.Element},
                        {"x", b.X}, {"y", b.Y}, {"z", b.Z}, {"facingX", b.FacingX}, {"facingY", b.FacingY},
                        {"hp", b.HP}, {"maxHp", b.MaxHP}, {"scale", b.Scale}, {"mushroomSec", b.MushroomSec},
                        {"flowerSec", b.FlowerSec}};
  if (!b.DiggingItem.empty()) o["diggingItem"] = b.DiggingItem;
  o["petActive"] = b.PetActive;
  if (!b.PetSpecie.empty()) o["petSpecie"] = b.PetSpecie;
  if (b.PetX != 0) o["petX"] = b.PetX;
  if (b.PetY != 0) o["petY"] = b.PetY;
  o["hitFlash"] = b.HitFlash;
  if (!b.ActionText.empty()) o["actionText"] = b.ActionText;
  return o;
}

boost::json::object boostObject(const types::PlayerView& p) {
  boost::json::object o{{"id", p.ID}, {"name", p.Name}, {"specie", p.Specie}, {"element", p.Element},
                        {"x", p.X}, {"y", p.Y}, {"vx", p.VX}, {"vy", p.VY}, {"facingX", p.FacingX},
                        {"facingY", p.FacingY}, {"hp", p.HP}, {"maxHp", p.MaxHP}, {"hearts", p.Hearts},
                        {"maxHearts", p.MaxHearts}, {"rage", p.Rage}, {"state", p.State},
                        {"ultReady", p.UltReady}, {"shielded", p.Shielded}, {"slowed", p.Slowed},
                        {"burned", p.Burned}, {"magnetPulled", p.MagnetPulled}, {"hitFlash", p.HitFlash},
                        {"kills", p.Kills}, {"damageDealt", p.DamageDealt}, {"colorIndex", p.ColorIndex}};
  if (!p.NearMoundKind.empty()) o["nearMoundKind"] = p.NearMoundKind;
  return o;
}

boost::json::object boostObject(const types::ProjectileView& p) {
  return {{"id", p.ID}, {"ownerId", p.OwnerID}, {"element", p.Element}, {"x", p.X}, {"y", p.Y},
          {"vx", p.VX}, {"vy", p.VY}, {"radius", p.Radius}, {"isUltimate", p.IsUltimate}};
}

boost::json::object boostObject(const types::PickupView& p) {
  return {{"id", p.ID}, {"kind", p.Kind}, {"x", p.X}, {"y", p.Y}};
}

boost::json::object boostObject(const types::ArenaEvent& e) {
  boost::json::object o{{"id", e.ID}, {"kind", e.Kind}};
  if (!e.Text.empty()) o["text"] = e.Text;
  if (!e.Element.empty()) o["element"] = e.Element;
  o["x"] = e.X;
  o["y"] = e.Y;
  if (e.Value != 0) o["value"] = e.Value;
  return o;
}

template <class View>
boost::json::array boostArray(const std::vector<View>& views) {
  boost::json::array a;
  for (const View& view : views) a.push_back(boostObject(view));
  return a;
}

boost::json::value boostValue(const types::ArenaSnapshot& s) {
  boost::json::object o{{"type", s.Type}, {"hostName", s.HostName}, {"mode", s.Mode}, {"phase", s.Phase},
                        {"timeLeftSec", s.TimeLeftSec}, {"countdownSec", s.CountdownSec}};
  if (!s.WinnerID.empty()) o["winnerId"] = s.WinnerID;
  if (!s.WinnerName.empty()) o["winnerName"] = s.WinnerName;
  if (!s.WinnerSpecie.empty()) o["winnerSpecie"] = s.WinnerSpecie;
  o["screenShake"] = s.ScreenShake;
  o["magnetActive"] = s.MagnetActive;
  if (s.House) o["house"] = boostObject(*s.House);
  if (!s.Mounds.empty()) o["mounds"] = boostArray(s.Mounds);
  if (s.Boss) o["boss"] = boostObject(*s.Boss);
  o["players"] = boostArray(s.Players);
  o["projectiles"] = boostArray(s.Projectiles);
  o["pickups"] = boostArray(s.Pickups);
  if (!s.RecentEvents.empty()) o["recentEvents"] = boostArray(s.RecentEvents);
  o["matchNumber"] = s.MatchNumber;
  return o;
}

double fastestOf(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void EncodeSnapshot(benchmark::State& state) {
  const types::ArenaSnapshot snap = types::testing::FullSizeSnapshot();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string message = types::ToMessage(snap);
    bytes = message.size();
    benchmark::DoNotOptimize(message.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeSnapshot)->ComputeStatistics("min", fastestOf);

void EncodeSnapshotWithBoostSerialize(benchmark::State& state) {
  const boost::json::value document = boostValue(types::testing::FullSizeSnapshot());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string message = boost::json::serialize(document);
    message.push_back('\n');
    bytes = message.size();
    benchmark::DoNotOptimize(message.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeSnapshotWithBoostSerialize)->ComputeStatistics("min", fastestOf);

void DecodeSnapshot(benchmark::State& state) {
  const std::string message = types::ToMessage(types::testing::FullSizeSnapshot());
  for (auto _ : state) {
    std::optional<types::ArenaSnapshot> snap = types::DecodeArenaSnapshot(message);
    if (!snap) state.SkipWithError("snapshot did not decode");
    benchmark::DoNotOptimize(snap);
  }
  state.SetBytesProcessed(static_cast<int64_t>(message.size()) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(DecodeSnapshot)->ComputeStatistics("min", fastestOf);

// Parsing into a Boost.JSON tree only, without building the records.
void ParseSnapshotWithBoostParse(benchmark::State& state) {
  const std::string message = types::ToMessage(types::testing::FullSizeSnapshot());
  for (auto _ : state) {
    boost::json::value document = boost::json::parse(message);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(message.size()) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(ParseSnapshotWithBoostParse)->ComputeStatistics("min", fastestOf);

// What a host would pay with Boost.JSON as its writer: building the
// document from the records as well as serialising it.
void BuildAndSerializeSnapshotWithBoost(benchmark::State& state) {
  const types::ArenaSnapshot snap = types::testing::FullSizeSnapshot();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string message = boost::json::serialize(boostValue(snap));
    message.push_back('\n');
    bytes = message.size();
    benchmark::DoNotOptimize(message.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BuildAndSerializeSnapshotWithBoost)->ComputeStatistics("min", fastestOf);

// Console output as usual, keeping each benchmark's best run for the
// summary: on a shared machine the fastest repetition is the one least
// disturbed by other work.
class summaryReporter : public benchmark::ConsoleReporter {
 public:
  struct best {
    double secondsPerRun = 0;
    double bytesPerRun = 0;
  };

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool fastestRepetition = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.error_occurred || !(single || fastestRepetition)) continue;
      auto bytes = run.counters.find("message_bytes");
      fastest[run.run_name.function_name] =
          best{run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit),
               bytes == run.counters.end() ? 0 : bytes->second.value};
    }
    ConsoleReporter::ReportRuns(reports);
  }

  std::map<std::string, best> fastest;
};

void printRatio(summaryReporter& reporter, const char* ours, const char* theirs) {
  if (!reporter.fastest.count(ours) || !reporter.fastest.count(theirs)) return;
  const summaryReporter::best& a = reporter.fastest[ours];
  const summaryReporter::best& b = reporter.fastest[theirs];
  std::printf("%s %.1f us, %.0f MB/s vs %s %.1f us, %.0f MB/s: %.2fx the bytes per second, %.2fx per snapshot\n", ours,
              a.secondsPerRun * 1e6, a.bytesPerRun / a.secondsPerRun / 1e6, theirs, b.secondsPerRun * 1e6,
              b.bytesPerRun / b.secondsPerRun / 1e6, (a.bytesPerRun / a.secondsPerRun) / (b.bytesPerRun / b.secondsPerRun),
              b.secondsPerRun / a.secondsPerRun);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  summaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The goal for our writer is at least twice Boost.JSON's serialiser.
  printRatio(reporter, "EncodeSnapshot", "EncodeSnapshotWithBoostSerialize");
  printRatio(reporter, "EncodeSnapshot", "BuildAndSerializeSnapshotWithBoost");
  printRatio(reporter, "DecodeSnapshot", "ParseSnapshotWithBoostParse");
  return 0;
}
