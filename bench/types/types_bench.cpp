// Encoding and decoding a full-size snapshot, the host's per-tick work and
// the overlay's per-message work, against Boost.JSON as a yardstick.
//
// After the runs the program prints how much faster our writer is than
// boost::json::serialize on the same content, from the median and the best
// of the repetitions (run with --benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/types/full_size_snapshot.h"
#include "types/json_codec.h"

namespace {

// The same content as a Boost.JSON document, keys in the same order.
boost::json::object boostObject(const types::HouseView& house) {
  // One overload for each record type, so that boostArray can pick the right one from its element
  // type.
  return {{"x", house.X}, {"y", house.Y}, {"sleeping", house.Sleeping}, {"shaking", house.Shaking}};
}

boost::json::object boostObject(const types::MoundView& m) {
  return {{"id", m.ID},     {"x", m.X},         {"y", m.Y},
          {"kind", m.Kind}, {"empty", m.Empty}, {"digging", m.Digging}};
}

boost::json::object boostObject(const types::BossView& b) {
  boost::json::object o{{"id", b.ID},
                        {"name", b.Name},
                        {"specie", b.Specie},
                        {"element", b.Element},
                        {"x", b.X},
                        {"y", b.Y},
                        {"z", b.Z},
                        {"facingX", b.FacingX},
                        {"facingY", b.FacingY},
                        {"hp", b.HP},
                        {"maxHp", b.MaxHP},
                        {"scale", b.Scale},
                        {"mushroomSec", b.MushroomSec},
                        {"flowerSec", b.FlowerSec}};
  // Optional keys are left out when empty. Assigning to a new key appends it, so the order of
  // these statements is the order of the keys in the output, and moving one changes the text.
  if (!b.DiggingItem.empty()) o["diggingItem"] = b.DiggingItem;
  o["petActive"] = b.PetActive;
  if (!b.PetSpecie.empty()) o["petSpecie"] = b.PetSpecie;
  // Zero counts as absent here, so a pet standing exactly at x 0 gets no petX key; x and y of the
  // boss itself are written whatever their value.
  if (b.PetX != 0) o["petX"] = b.PetX;
  if (b.PetY != 0) o["petY"] = b.PetY;
  o["hitFlash"] = b.HitFlash;
  if (!b.ActionText.empty()) o["actionText"] = b.ActionText;
  return o;
}

boost::json::object boostObject(const types::PlayerView& p) {
  boost::json::object o{{"id", p.ID},
                        {"name", p.Name},
                        {"specie", p.Specie},
                        {"element", p.Element},
                        {"x", p.X},
                        {"y", p.Y},
                        {"vx", p.VX},
                        {"vy", p.VY},
                        {"facingX", p.FacingX},
                        {"facingY", p.FacingY},
                        {"hp", p.HP},
                        {"maxHp", p.MaxHP},
                        {"hearts", p.Hearts},
                        {"maxHearts", p.MaxHearts},
                        {"rage", p.Rage},
                        {"state", p.State},
                        {"ultReady", p.UltReady},
                        {"shielded", p.Shielded},
                        {"slowed", p.Slowed},
                        {"burned", p.Burned},
                        {"magnetPulled", p.MagnetPulled},
                        {"hitFlash", p.HitFlash},
                        {"kills", p.Kills},
                        {"damageDealt", p.DamageDealt},
                        {"colorIndex", p.ColorIndex}};
  // Comes after the fixed keys, so this optional one ends the object when it is present.
  if (!p.NearMoundKind.empty()) o["nearMoundKind"] = p.NearMoundKind;
  return o;
}

boost::json::object boostObject(const types::ProjectileView& p) {
  return {{"id", p.ID},
          {"ownerId", p.OwnerID},
          {"element", p.Element},
          {"x", p.X},
          {"y", p.Y},
          {"vx", p.VX},
          {"vy", p.VY},
          {"radius", p.Radius},
          {"isUltimate", p.IsUltimate}};
}

boost::json::object boostObject(const types::PickupView& p) {
  return {{"id", p.ID}, {"kind", p.Kind}, {"x", p.X}, {"y", p.Y}};
}

boost::json::object boostObject(const types::ArenaEvent& e) {
  // The fixed keys cannot all go into this list, because the optional text and element belong
  // between kind and x. A knock-out event from the fixture has value 0 and therefore ends at y.
  boost::json::object o{{"id", e.ID}, {"kind", e.Kind}};
  if (!e.Text.empty()) o["text"] = e.Text;
  if (!e.Element.empty()) o["element"] = e.Element;
  o["x"] = e.X;
  o["y"] = e.Y;
  if (e.Value != 0) o["value"] = e.Value;
  return o;
}

// A new record type needs its boostObject overload above this template. The records live in
// namespace types, so argument-dependent lookup would not find an overload declared further down
// in this file's unnamed namespace. An empty vector gives an empty array, not null.
template <class View>
boost::json::array boostArray(const std::vector<View>& views) {
  boost::json::array a;
  for (const View& view : views) a.push_back(boostObject(view));
  return a;
}

// Two rules for lists: mounds and recentEvents lose their key when empty, while players,
// projectiles and pickups are written even as empty arrays. The house and the boss appear when
// they are set. Keep the statements in key order, as in the record builders.
boost::json::value boostValue(const types::ArenaSnapshot& s) {
  boost::json::object o{
      {"type", s.Type},   {"hostName", s.HostName},       {"mode", s.Mode},
      {"phase", s.Phase}, {"timeLeftSec", s.TimeLeftSec}, {"countdownSec", s.CountdownSec}};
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

// Given to the library as the "min" statistic, with one value per repetition. The list must not be
// empty, since the result of min_element is read straight away. The name "min" has to match the
// one summaryReporter looks for.
double fastestOf(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// The snapshot is built once, outside the timed loop. The message string is created and destroyed
// in each pass, so its memory cost is part of the measured time.
void EncodeSnapshot(benchmark::State& state) {
  const types::ArenaSnapshot snap = types::testing::FullSizeSnapshot();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string message = types::ToMessage(snap);
    bytes = message.size();
    benchmark::DoNotOptimize(message.data());
  }
  // The library wants the total over the whole run, so the size of one message is multiplied by
  // the iterations: 20000 bytes over 1000 passes is 20 MB.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  // The size of a single message. summaryReporter finds it by this exact name and works out the
  // MB/s from it.
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeSnapshot)->ComputeStatistics("min", fastestOf);

void EncodeSnapshotWithBoostSerialize(benchmark::State& state) {
  // The tree is built before the loop, so this times serialising alone;
  // BuildAndSerializeSnapshotWithBoost times both.
  const boost::json::value document = boostValue(types::testing::FullSizeSnapshot());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string message = boost::json::serialize(document);
    // The newline is part of the timed work and of the byte count.
    message.push_back('\n');
    bytes = message.size();
    benchmark::DoNotOptimize(message.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(EncodeSnapshotWithBoostSerialize)->ComputeStatistics("min", fastestOf);

// The candidates for the shortest round-trip digits of the snapshot's
// reals (those that are not whole numbers, which take the integer path).
std::vector<double> fractionalReals(const types::ArenaSnapshot& snap) {
  std::vector<double> reals;
  const auto add = [&](double value) {
    // A value equal to its truncation is whole and is dropped: 11.5 stays, while 3.0 and 0 go.
    if (value != std::trunc(value)) reals.push_back(value);
  };
  add(snap.ScreenShake);
  for (const auto& p : snap.Players) {
    for (double value : {p.X, p.Y, p.VX, p.VY, p.FacingX, p.FacingY}) add(value);
  }
  for (const auto& p : snap.Projectiles) {
    for (double value : {p.X, p.Y, p.VX, p.VY, p.Radius}) add(value);
  }
  for (const auto& p : snap.Pickups) add(p.X), add(p.Y);
  for (const auto& e : snap.RecentEvents) add(e.X), add(e.Y);
  // The boss must be set, as it is in FullSizeSnapshot; there is no check before it is read.
  const types::BossView& b = *snap.Boss;
  for (double value : {b.X, b.Y, b.Z, b.FacingX, b.FacingY, b.Scale, b.MushroomSec, b.PetX, b.PetY})
    add(value);
  return reals;
}

void ShortestDigitsToChars(benchmark::State& state) {
  const std::vector<double> reals = fractionalReals(types::testing::FullSizeSnapshot());
  // Large enough for any double in shortest scientific form, which takes at most 24 characters. No
  // terminating zero is written, so the end pointer is the one mark of the length.
  char text[32];
  for (auto _ : state) {
    for (double value : reals) {
      benchmark::DoNotOptimize(
          std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr);
    }
  }
  // Counts single numbers, not passes over the list, so the digit benchmarks can be compared by
  // items per second.
  state.SetItemsProcessed(static_cast<int64_t>(reals.size()) * state.iterations());
}
BENCHMARK(ShortestDigitsToChars)->ComputeStatistics("min", fastestOf);

void ShortestDigitsDragonbox(benchmark::State& state) {
  const std::vector<double> reals = fractionalReals(types::testing::FullSizeSnapshot());
  for (auto _ : state) {
    // Gives a decimal significand and exponent instead of text, so this is the digit search
    // without any layout. It sits in fmt's detail namespace, which is not a stable interface, so
    // an fmt upgrade may break this line.
    for (double value : reals) benchmark::DoNotOptimize(fmt::detail::dragonbox::to_decimal(value));
  }
  state.SetItemsProcessed(static_cast<int64_t>(reals.size()) * state.iterations());
}
BENCHMARK(ShortestDigitsDragonbox)->ComputeStatistics("min", fastestOf);

// fmt's public face: "{}" is shortest too, but in its own layout, which would
// have to be read back apart to be laid out again.
void ShortestDigitsFmtFormat(benchmark::State& state) {
  const std::vector<double> reals = fractionalReals(types::testing::FullSizeSnapshot());
  char text[32];
  for (auto _ : state) {
    // Each number overwrites the one before it in the same buffer, so nothing accumulates between
    // values.
    for (double value : reals) benchmark::DoNotOptimize(fmt::format_to(text, "{}", value));
  }
  state.SetItemsProcessed(static_cast<int64_t>(reals.size()) * state.iterations());
}
BENCHMARK(ShortestDigitsFmtFormat)->ComputeStatistics("min", fastestOf);

// The writer's whole real path, digits and layout.
void WriteRealsWithOurLayout(benchmark::State& state) {
  const std::vector<double> reals = fractionalReals(types::testing::FullSizeSnapshot());
  std::string out;
  for (auto _ : state) {
    // AppendReal adds to the end, so without this the string would grow for the whole run.
    // Clearing keeps the memory in practice, so later passes reuse the buffer and measure writing,
    // not allocation.
    out.clear();
    for (double value : reals) types::AppendReal(out, value);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(reals.size()) * state.iterations());
}
BENCHMARK(WriteRealsWithOurLayout)->ComputeStatistics("min", fastestOf);

void DecodeSnapshot(benchmark::State& state) {
  const std::string message = types::ToMessage(types::testing::FullSizeSnapshot());
  for (auto _ : state) {
    std::optional<types::ArenaSnapshot> snap = types::DecodeArenaSnapshot(message);
    // The error mark makes summaryReporter pass over the run, and printRatio then prints no decode
    // line.
    if (!snap) state.SkipWithError("snapshot did not decode");
    benchmark::DoNotOptimize(snap);
  }
  // Decoding is rated by the bytes it reads, so the size of the input message is used.
  state.SetBytesProcessed(static_cast<int64_t>(message.size()) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(DecodeSnapshot)->ComputeStatistics("min", fastestOf);

// Parsing into a Boost.JSON tree only, without building the records.
void ParseSnapshotWithBoostParse(benchmark::State& state) {
  // The same input bytes as DecodeSnapshot, written by our own writer, so both parsers face
  // identical text.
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
    // The tree is a temporary inside the timed loop, so building and freeing it are both counted.
    std::string message = boost::json::serialize(boostValue(snap));
    message.push_back('\n');
    bytes = message.size();
    benchmark::DoNotOptimize(message.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["message_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BuildAndSerializeSnapshotWithBoost)->ComputeStatistics("min", fastestOf);

// Console output as usual, keeping each benchmark's median and fastest
// repetition for the summary: the median is the figure the goals are set
// in; on a shared machine the fastest is the one least disturbed by other
// work.
class summaryReporter : public benchmark::ConsoleReporter {
 public:
  // Times are in seconds and sizes in bytes, each for one pass of the benchmark loop; the size
  // stays 0 for benchmarks that report no message_bytes.
  struct figure {
    double secondsPerRun = 0;
    double bytesPerRun = 0;
  };

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred) continue;
      std::string statistic;
      // Without repetitions there are no aggregates, so the one plain run is kept as "single".
      // With repetitions the separate runs are passed over and their median and min are kept
      // instead.
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        statistic = "single";
      } else if (run.run_type == Run::RT_Aggregate &&
                 (run.aggregate_name == "median" || run.aggregate_name == "min")) {
        statistic = run.aggregate_name;
      } else {
        continue;
      }
      auto bytes = run.counters.find("message_bytes");
      // The adjusted time is for one iteration in the run's own unit, and the multiplier is the
      // number of such units in a second: 25000 ns / 1e9 is 0.000025 s. The key is the bare
      // function name, without a suffix such as "_median", so printRatio can look it up by the
      // name in the source.
      figures[statistic][run.run_name.function_name] =
          figure{run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit),
                 bytes == run.counters.end() ? 0 : bytes->second.value};
    }
    // Passes on the full list, including the runs skipped above, so the console table stays
    // complete.
    ConsoleReporter::ReportRuns(reports);
  }

  // By statistic ("single", "median", "min"), then by benchmark.
  std::map<std::string, std::map<std::string, figure>> figures;
};

// Prints a line for each statistic that both benchmarks have. Ours at 20000 bytes in 10 us against
// theirs at 22000 bytes in 30 us is 2000 against 733 MB/s: 2.73x by bytes but 3.00x per snapshot.
// The two ratios part when the messages differ in length. Both benchmarks must report
// message_bytes, or the speeds have no meaning.
void printRatio(summaryReporter& reporter, const char* ours, const char* theirs) {
  for (const char* statistic : {"single", "median", "min"}) {
    // Indexing adds an empty entry for a statistic that was not recorded, which is why the
    // reporter is not const.
    auto& runs = reporter.figures[statistic];
    // Must come before the lookups below, which would otherwise create zero figures and divide by
    // them. It also drops pairs of which a command-line filter ran just one.
    if (!runs.count(ours) || !runs.count(theirs)) continue;
    const summaryReporter::figure& a = runs[ours];
    const summaryReporter::figure& b = runs[theirs];
    std::printf(
        "%s: %s %.1f us, %.0f MB/s vs %s %.1f us, %.0f MB/s: %.2fx the bytes per second, %.2fx per snapshot\n",
        statistic, ours, a.secondsPerRun * 1e6, a.bytesPerRun / a.secondsPerRun / 1e6, theirs,
        b.secondsPerRun * 1e6, b.bytesPerRun / b.secondsPerRun / 1e6,
        (a.bytesPerRun / a.secondsPerRun) / (b.bytesPerRun / b.secondsPerRun),
        b.secondsPerRun / a.secondsPerRun);
  }
}

}  // namespace

// Written out instead of using BENCHMARK_MAIN because the summary needs the reporter after the
// runs have ended.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize takes out the flags it knows; anything left over is reported and ends the program
  // with 1 before a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  summaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The goal for our writer is at least twice Boost.JSON's serialiser.
  printRatio(reporter, "EncodeSnapshot", "EncodeSnapshotWithBoostSerialize");
  // Here the other side also pays for building its tree from the records, as a host would for each
  // message.
  printRatio(reporter, "EncodeSnapshot", "BuildAndSerializeSnapshotWithBoost");
  // The Boost.JSON side stops at a generic tree while ours fills the records, so the two do not do
  // equal work.
  printRatio(reporter, "DecodeSnapshot", "ParseSnapshotWithBoostParse");
  return 0;
}
