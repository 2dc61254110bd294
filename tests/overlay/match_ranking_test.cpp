// Who came where when a match ends: the order each rule gives, the winner
// the host named first, shared places.
#include "overlay/match_ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace overlay {
namespace {

// The id doubles as the name. Assignment runs from right to left, so id is moved into Name first
// and ID is then copied from it.
types::PlayerView fighter(std::string id, int64_t hearts, int64_t hp, int64_t damage) {
  types::PlayerView p;
  p.ID = p.Name = std::move(id);
  p.Hearts = hearts, p.HP = hp, p.DamageDealt = damage;
  return p;
}

// The defaulted comparison lets EXPECT_EQ compare whole vectors of these.
struct ranked {
  std::string id;
  int place;
  friend bool operator==(const ranked&, const ranked&) = default;
};

// Keeps the order of ranking.places, so the expected lists also fix who comes first among players
// sharing a place.
std::vector<ranked> order(const MatchRanking& ranking) {
  std::vector<ranked> out;
  for (const RankedPlayer& entry : ranking.places) out.push_back({entry.player->ID, entry.place});
  return out;
}

TEST(MatchRankingTest, EachRuleOrdersEveryPlayer) {
  struct rankCase {
    const char* why;
    std::string mode, winner;
    std::vector<types::PlayerView> players;
    RankRule rule;
    MatchOutcome outcome;
    std::vector<ranked> expected;
  };
  // In the first case c and d tie on 2 hearts and 40 HP, so damage of 5 against 1 puts c ahead; b
  // follows with 10 HP, and e comes last with 0 hearts despite 900 damage. In the draw a and c
  // both have 20 damage and share place 2, so d gets 4, not 3. In the team's win b leads as the
  // named winner with only 80 damage, and a with 120 precedes c with 95.
  const std::vector<rankCase> cases = {
      {"hearts first, then hit points, then damage",
       "pvp",
       "c",
       {fighter("a", 1, 90, 300), fighter("b", 2, 10, 0), fighter("c", 2, 40, 5),
        fighter("d", 2, 40, 1), fighter("e", 0, 0, 900)},
       RankRule::heartsThenHP,
       MatchOutcome::playerWon,
       {{"c", 1}, {"d", 2}, {"b", 3}, {"a", 4}, {"e", 5}}},
      {"the named winner leads though another has more",
       "pvp",
       "b",
       {fighter("a", 3, 100, 10), fighter("b", 1, 5, 0)},
       RankRule::heartsThenHP,
       MatchOutcome::playerWon,
       {{"b", 1}, {"a", 2}}},
      {"a draw: equal figures share a place, the next place skips",
       "pvp",
       "",
       {fighter("a", 0, 0, 20), fighter("b", 0, 0, 50), fighter("c", 0, 0, 20),
        fighter("d", 0, 0, 10)},
       RankRule::heartsThenHP,
       MatchOutcome::draw,
       {{"b", 1}, {"a", 2}, {"c", 2}, {"d", 4}}},
      {"the team's win: its best living player, then by damage alone",
       "boss",
       "b",
       {fighter("a", 0, 0, 120), fighter("b", 2, 30, 80), fighter("c", 3, 100, 95)},
       RankRule::guardianDamage,
       MatchOutcome::teamWon,
       {{"b", 1}, {"a", 2}, {"c", 3}}},
      {"the guardian's win still ranks the players by damage",
       "boss",
       "boss",
       {fighter("a", 0, 0, 10), fighter("b", 0, 0, 60)},
       RankRule::guardianDamage,
       MatchOutcome::guardianWon,
       {{"b", 1}, {"a", 2}}},
      {"a winner who has left is still the winner, but no one's place",
       "pvp",
       "gone",
       {fighter("a", 1, 1, 1)},
       RankRule::heartsThenHP,
       MatchOutcome::playerWon,
       {{"a", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Built anew for each case and kept until the checks are done, as order() still follows the
    // player pointers after RankMatch returns.
    types::ArenaSnapshot scene;
    scene.Mode = c.mode;
    scene.Phase = "ended";
    scene.WinnerID = c.winner;
    scene.Players = c.players;
    const MatchRanking ranking = RankMatch(scene);
    EXPECT_EQ(ranking.rule, c.rule);
    EXPECT_EQ(ranking.outcome, c.outcome);
    EXPECT_EQ(order(ranking), c.expected);
  }
}

TEST(MatchRankingTest, PlaceNames) {
  // 11, 12 and 13 take "th" although they end in 1, 2 and 3, while 21 and 22 follow the last
  // digit. 111 shows that the exception goes by the last two digits, not by the whole number.
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"},
      {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}, {111, "111th"},
  };
  for (const auto& [place, name] : cases) EXPECT_EQ(placeName(place), name);
}

}  // namespace
}  // namespace overlay
