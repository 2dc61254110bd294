/*
 * Turns a finished match's snapshot into an ordered list of players with places, and spells a
 * place number as an English ordinal. RankMatch picks the rule from the mode, sorts pointers to
 * the snapshot's players with the named winner forced to the front, then numbers them in one pass.
 * The same figures drive the sort and the ties, so players who tie behind the winner stand next to
 * each other.
 */
#include "overlay/match_ranking.h"

#include <algorithm>
#include <tuple>

#include "types/game_words.h"

namespace overlay {
namespace {

// What the host writes as the winner when the guardian won.
constexpr std::string_view kGuardianWinnerID = "boss";

// The figures a rule compares, largest best.
std::tuple<int64_t, int64_t, int64_t> figures(const types::PlayerView& player, RankRule rule) {
  if (rule == RankRule::guardianDamage) return {player.DamageDealt, 0, 0};
  return {player.Hearts, player.HP, player.DamageDealt};
}

}  // namespace

MatchRanking RankMatch(const types::ArenaSnapshot& scene) {
  MatchRanking ranking;
  const bool againstGuardian = scene.Mode == types::mode::boss;
  ranking.rule = againstGuardian ? RankRule::guardianDamage : RankRule::heartsThenHP;
  const types::PlayerView* winner = nullptr;
  for (const types::PlayerView& player : scene.Players) {
    if (!scene.WinnerID.empty() && player.ID == scene.WinnerID) winner = &player;
  }
  if (againstGuardian) {
    ranking.outcome =
        scene.WinnerID == kGuardianWinnerID ? MatchOutcome::guardianWon : MatchOutcome::teamWon;
  } else {
    ranking.outcome = scene.WinnerID.empty() ? MatchOutcome::draw : MatchOutcome::playerWon;
  }

  std::vector<const types::PlayerView*> order;
  order.reserve(scene.Players.size());
  for (const types::PlayerView& player : scene.Players) order.push_back(&player);
  const RankRule rule = ranking.rule;
  std::stable_sort(order.begin(), order.end(), [&](const auto* a, const auto* b) {
    if ((a == winner) != (b == winner)) return a == winner;
    return figures(*a, rule) > figures(*b, rule);
  });

  // A place counts everyone ahead, so a tie leaves a gap: a winner followed by damage 5, 5, 3
  // gives 1, 2, 2, 4. The winner's own place is not shared, even with equal figures.
  for (size_t at = 0; at < order.size(); ++at) {
    int place = static_cast<int>(at) + 1;
    if (at > 0 && order[at - 1] != winner &&
        figures(*order[at - 1], rule) == figures(*order[at], rule)) {
      place = ranking.places.back().place;
    }
    ranking.places.push_back({order[at], place});
  }
  return ranking;
}

std::string placeName(int place) {
  const int lastTwo = place % 100, last = place % 10;
  const char* suffix = "th";
  // 112 ends in 12 and stays "112th", while 122 gets past this test and becomes "122nd".
  if (lastTwo < 11 || lastTwo > 13) {
    if (last == 1) suffix = "st";
    if (last == 2) suffix = "nd";
    if (last == 3) suffix = "rd";
  }
  return std::to_string(place) + suffix;
}

}  // namespace overlay
