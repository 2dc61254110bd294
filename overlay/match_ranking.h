// MatchRanking: who came where in the match that just ended, by the rule
// that decided it, for the end screen.
//
// A fight against each other is decided by hearts left, then hit points,
// then damage dealt; a match against the guardian by damage dealt, which
// while the guardian stands can only have gone into it. The winner the host
// named comes first whatever the figures say (a knocked-out player may have
// dealt more than the living one who won); the others follow by the rule,
// and players equal on every figure share a place.
#pragma once

#include <string>
#include <vector>

#include "types/records.h"

namespace overlay {

enum class RankRule {
  heartsThenHP,    // hearts, then hit points, then damage dealt
  guardianDamage,  // damage dealt to the guardian
};

enum class MatchOutcome {
  playerWon,    // against each other, one winner
  draw,         // against each other, nobody left standing
  teamWon,      // together against the guardian, which fell
  guardianWon,  // the guardian outlasted the players
};

struct RankedPlayer {
  const types::PlayerView* player = nullptr;  // points into the snapshot ranked
  int place = 0;                              // 1 for the first
};

struct MatchRanking {
  RankRule rule = RankRule::heartsThenHP;
  MatchOutcome outcome = MatchOutcome::draw;
  std::vector<RankedPlayer> places;  // every player, best first
};

// The ranking of the snapshot's players; the snapshot must outlive it.
MatchRanking RankMatch(const types::ArenaSnapshot& scene);

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st", ...
std::string placeName(int place);

}  // namespace overlay
