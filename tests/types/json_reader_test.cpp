// Reading the JSON forms back: what is accepted, what is refused, and that
// what the writer produces reads back unchanged.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "sample_records.h"
#include "types/json_codec.h"

namespace types {
namespace {

// Feeds JSON text to the decoders and compares the records, or the error text, with what is
// expected. Three kinds of check work together: records written by the encoder must read back the
// same, hand-written text pins the lenient rules on key case, duplicates, null and trailing text,
// and tables of bad input pin the refusals. Numbers get their own tests, since doubles must
// survive to the last bit and integers over the full 64-bit range. Random inputs use fixed seeds,
// so a failure can be repeated.
TEST(JsonReaderSnapshot, WrittenSnapshotReadsBackAndWritesTheSameBytes) {
  ArenaSnapshot original = testing::BusySnapshot();
  std::string written = ToMessage(original);
  std::string error;
  std::optional<ArenaSnapshot> read = DecodeArenaSnapshot(written, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(ToMessage(*read), written);

  // Spot checks of what byte equality alone would not show.
  EXPECT_EQ(read->HostName, original.HostName);
  EXPECT_EQ(read->Players.at(0).Name, "Mia\n\u2028");
  // The sign bit is checked because == treats minus zero and zero as equal.
  EXPECT_TRUE(std::signbit(read->Players.at(0).FacingY));
  // This is 2^53 + 1, which a double cannot hold; an integer read by way of a double would end in
  // 2.
  EXPECT_EQ(read->MatchNumber, 9007199254740993);
  EXPECT_EQ(read->Mounds.at(1).Y, 1e-7);
  ASSERT_TRUE(read->Boss);
  EXPECT_EQ(read->Boss->PetY, 320.25);
  EXPECT_EQ(read->RecentEvents.at(1).Value, 0);
}

TEST(JsonReaderSnapshot, FreshSnapshotKeepsAbsentRecordsAbsent) {
  ArenaSnapshot fresh;
  fresh.Type = "ARENA_STATE";
  fresh.House = HouseView{640, 360, true, false};
  std::optional<ArenaSnapshot> read = DecodeArenaSnapshot(ToJSON(fresh));
  ASSERT_TRUE(read);
  // An absent record must come back as an empty optional, not as a record full of zeros, while an
  // absent list comes back as an empty list.
  EXPECT_FALSE(read->Boss);
  ASSERT_TRUE(read->House);
  EXPECT_TRUE(read->House->Sleeping);
  EXPECT_TRUE(read->Players.empty());
  EXPECT_TRUE(read->RecentEvents.empty());
}

TEST(JsonReaderSnapshot, NestedKeysIgnoreCaseAndRepeatedKeysReplaceWholeValues) {
  std::optional<ArenaSnapshot> read = DecodeArenaSnapshot(
      R"({"PLAYERS":[{"id":"a"}],"Players":[{"ID":"b","MAXHP":100,"extra":[{"id":"z"}]},null],)"
      R"("boss":{"hp":5,"name":"old"},"BOSS":{"Hp":6},"house":{"x":1},"house":null,)"
      R"("recentEvents":[{"id":1,"kind":"ko","value":-3}]})");
  ASSERT_TRUE(read);
  // The second spelling of the players key replaces the first list, so "a" is gone; the two
  // entries are "b" and the null.
  ASSERT_EQ(read->Players.size(), 2u);
  EXPECT_EQ(read->Players[0].ID, "b");
  EXPECT_EQ(read->Players[0].MaxHP, 100);
  // A null element reads as a zeroed record.
  EXPECT_EQ(read->Players[1].ID, "");
  ASSERT_TRUE(read->Boss);
  EXPECT_EQ(read->Boss->HP, 6);
  // The later boss replaces the earlier one instead of merging with it, so the name "old" does not
  // survive.
  EXPECT_EQ(read->Boss->Name, "");
  // For an optional record a later null clears what an earlier key had set.
  EXPECT_FALSE(read->House);
  ASSERT_EQ(read->RecentEvents.size(), 1u);
  EXPECT_EQ(read->RecentEvents[0].Value, -3);
}

TEST(JsonReaderClientMessage, MatchesKeysWithoutCaseAndLastDuplicateWins) {
  std::optional<ClientMessage> read = DecodeClientMessage(
      R"({"TYPE":"INPUT_MOVE","PlayerID":"kid-7","dx":1,"DX":2,"dx":3,"dY":-0.25})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Type, "INPUT_MOVE");
  EXPECT_EQ(read->PlayerID, "kid-7");
  // All three spellings name the same field, and they are applied in order: 1, then 2, then 3.
  EXPECT_EQ(read->DX, 3);
  EXPECT_EQ(read->DY, -0.25);
}

TEST(JsonReaderClientMessage, IgnoresUnknownKeysNullAndWhatFollowsTheValue) {
  struct acceptedCase {
    const char* json;
    const char* type;
    double dx;
  };
  // Null leaves a plain field as it was, so a type of PING followed by a null type stays PING.
  // Reading stops after the first complete value, whatever comes next. A number too small for a
  // double, such as 1e-400, becomes 0, while one with too many digits is rounded to the nearest
  // double.
  const acceptedCase cases[] = {
      // Values under unknown keys are skipped whole, however they nest.
      {R"({"extra":{"type":"X","dx":9,"list":[{"dx":8},[null,true,"s"]]},"type":"PING","more":[1,{"a":{}}]})",
       "PING", 0},
      {R"({"type":null,"dx":null})", "", 0},
      {R"({"type":"PING","dx":1.5,"type":null})", "PING", 1.5},
      {R"({"type":"PING"} garbage)", "PING", 0},
      {R"({"type":"PING"}{"type":"X")", "PING", 0},
      {" \n{\"type\":\"PING\"}\n", "PING", 0},
      // A mound move at x = 0 carries no dx; it reads as 0.
      {R"({"type":"MOUND_MOVE","playerId":"m1","dy":400})", "MOUND_MOVE", 0},
      {R"({"type":"A","dx":-0})", "A", 0},
      {R"({"type":"A","dx":1E2})", "A", 100},
      {R"({"type":"A","dx":123456789012345678901234567890})", "A", 1.2345678901234568e29},
      {R"({"type":"A","dx":1e-400})", "A", 0},
      // Null in place of the message is a message with nothing set.
      {"null", "", 0},
      {R"( null {"type":"PING"})", "", 0},
  };
  for (const acceptedCase& c : cases) {
    std::string error;
    std::optional<ClientMessage> read = DecodeClientMessage(c.json, &error);
    ASSERT_TRUE(read) << c.json << ": " << error;
    EXPECT_EQ(read->Type, c.type) << c.json;
    EXPECT_EQ(read->DX, c.dx) << c.json;
  }
}

TEST(JsonReaderClientMessage, DecodesEscapesAndRepairsBrokenUtf8) {
  std::optional<ClientMessage> read = DecodeClientMessage(
      "{\"type\":\"a\\u003cb\\n\\u00e9\\ud83d\\ude00\\\"\",\"playerName\":\"x\xff"
      "y\"}");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Type, "a<b\né😀\"");
  // The byte 0xff can never occur in UTF-8; it is replaced by U+FFFD and the text around it is
  // kept.
  EXPECT_EQ(read->PlayerName, "x\uFFFDy");
}

TEST(JsonReaderNumbers, ShortestFormsReadBackExactly) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> arena(-2000, 2000);
  for (int round = 0; round < 4000; ++round) {
    // Odd rounds take random bit patterns, which reach extreme exponents; even rounds take values
    // of the size that positions have.
    double value = round % 2 ? std::bit_cast<double>(random()) : arena(random);
    // Infinities and NaN have no form in JSON, so they are left out.
    if (!std::isfinite(value)) continue;
    ClientMessage msg;
    msg.DX = value;
    std::optional<ClientMessage> read = DecodeClientMessage(ToJSON(msg));
    ASSERT_TRUE(read) << ToJSON(msg);
    // Compares bits, not values, so a lost minus sign on zero would fail too.
    ASSERT_EQ(std::bit_cast<uint64_t>(read->DX), std::bit_cast<uint64_t>(value)) << ToJSON(msg);
  }
}

TEST(JsonReaderNumbers, IntegersTakeOnlyWholeNumbersInRange) {
  std::optional<ArenaSnapshot> read = DecodeArenaSnapshot(
      R"({"timeLeftSec":-9223372036854775808,"matchNumber":9223372036854775807,"countdownSec":-0})");
  ASSERT_TRUE(read);
  // Both ends of the 64-bit range must be exact. The upper one would be rounded up to 2^63 if it
  // passed through a double.
  EXPECT_EQ(read->TimeLeftSec, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(read->MatchNumber, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(read->CountdownSec, 0);
}

struct refusedCase {
  const char* json;
  const char* reason;  // empty: any reason
};

// Runs the text through one of the two decoders. A refusal must always come with some error text;
// the exact wording is compared only where the case gives one.
void expectRefused(const refusedCase& c, bool asSnapshot) {
  std::string error;
  bool decoded = asSnapshot ? DecodeArenaSnapshot(c.json, &error).has_value()
                            : DecodeClientMessage(c.json, &error).has_value();
  EXPECT_FALSE(decoded) << c.json;
  EXPECT_FALSE(error.empty()) << c.json;
  if (*c.reason) {
    EXPECT_EQ(error, c.reason) << c.json;
  }
}

TEST(JsonReaderErrors, RefusesMalformedJsonAndValuesOfTheWrongType) {
  // Cases without a reason are syntax errors, whose wording is left open. Type errors name the
  // field in its own spelling, so "DX" in the input is reported as "dx". Unlike 1e-400, a number
  // too large for a double is refused.
  const refusedCase messageCases[] = {
      {"", "empty message"},
      {" \r\n\t", "empty message"},
      {"{", ""},
      {R"({"type":)", ""},
      {R"({"type":"a",})", ""},
      {R"({'type':'a'})", ""},
      {R"({"type":"a"/*note*/})", ""},
      {R"({"dx":NaN})", ""},
      {R"({"dx":01})", ""},
      {"[1]", "the message is not a JSON object"},
      {R"("text")", "the message is not a JSON object"},
      {"42", "the message is not a JSON object"},
      {R"({"dx":"1"})", R"("dx": expected a number)"},
      {R"({"DX":true})", R"("dx": expected a number)"},
      {R"({"dx":[1]})", R"("dx": expected a number)"},
      {R"({"dx":{}})", R"("dx": expected a number)"},
      {R"({"dx":1e400})", R"("dx": number out of range)"},
      {R"({"type":1})", R"("type": expected a string)"},
      {R"({"type":false})", R"("type": expected a string)"},
      {R"({"type":["a"]})", R"("type": expected a string)"},
      // Nesting deeper than the parser allows, even under an unknown key.
      {R"({"x":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
       ""},
  };
  for (const refusedCase& c : messageCases) expectRefused(c, false);

  // An integer field goes by how the number is written: 1.0 and 1e2 are whole in value but
  // refused. The two matchNumber cases lie one past either end of the 64-bit range. For an error
  // inside a nested record the message names only the innermost key, "hp" and not "players".
  const refusedCase snapshotCases[] = {
      {R"({"timeLeftSec":1.5})", R"("timeLeftSec": expected an integer)"},
      {R"({"timeLeftSec":1e2})", R"("timeLeftSec": expected an integer)"},
      {R"({"timeLeftSec":1.0})", R"("timeLeftSec": expected an integer)"},
      {R"({"matchNumber":9223372036854775808})", R"("matchNumber": expected an integer)"},
      {R"({"matchNumber":-9223372036854775809})", R"("matchNumber": expected an integer)"},
      {R"({"countdownSec":"3"})", R"("countdownSec": expected an integer)"},
      {R"({"magnetActive":1})", R"("magnetActive": expected true or false)"},
      {R"({"players":{}})", R"("players": expected an array)"},
      {R"({"players":null,"mounds":"m1"})", R"("mounds": expected an array)"},
      {R"({"players":[1]})", R"("players": elements must be objects)"},
      {R"({"players":[[]]})", R"("players": elements must be objects)"},
      {R"({"pickups":["pk1"]})", R"("pickups": elements must be objects)"},
      {R"({"house":[]})", R"("house": expected an object)"},
      {R"({"boss":1})", R"("boss": expected an object)"},
      {R"({"players":[{"hp":0.5}]})", R"("hp": expected an integer)"},
      {R"({"recentEvents":[{"id":"1"}]})", R"("id": expected an integer)"},
      {R"({"boss":{"petX":"left"}})", R"("petX": expected a number)"},
      {R"({"projectiles":[{"isUltimate":"yes"}]})", R"("isUltimate": expected true or false)"},
  };
  for (const refusedCase& c : snapshotCases) expectRefused(c, true);
}

TEST(JsonReaderErrors, NestingIsReadToThirtyTwoLevelsTheOuterObjectIncluded) {
  // For 32 levels this builds the outer object and 31 lists inside it. The level count must be at
  // least 1.
  const auto nested = [](int levels) {
    // The outer object is the first level; the rest are lists under an unknown key.
    return R"({"type":"PING","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
           "}";
  };
  EXPECT_TRUE(DecodeClientMessage(nested(32)));
  EXPECT_FALSE(DecodeClientMessage(nested(33)));
}

TEST(JsonReaderNull, NullInPlaceOfTheRecordIsAFreshZeroedRecord) {
  // Reads through the optional directly, so this line relies on null being accepted.
  EXPECT_EQ(DecodeModeRequest("null")->Mode, "");
  const std::optional<HouseMoveRequest> house = DecodeHouseMoveRequest("null\n");
  ASSERT_TRUE(house);
  EXPECT_EQ(house->X, 0);
  EXPECT_EQ(house->Y, 0);
  const std::optional<MoundMoveRequest> mound = DecodeMoundMoveRequest(" null");
  ASSERT_TRUE(mound);
  EXPECT_EQ(mound->ID, "");
  const std::optional<ArenaSnapshot> snap = DecodeArenaSnapshot("null");
  ASSERT_TRUE(snap);
  // Comparing the written forms covers the whole record without listing its fields.
  EXPECT_EQ(ToJSON(*snap), ToJSON(ArenaSnapshot{}));
  // Only null: other values in place of the record stay refused.
  EXPECT_FALSE(DecodeModeRequest("nul"));
  EXPECT_FALSE(DecodeModeRequest("false"));
}

TEST(JsonReaderErrors, DamagedSnapshotsAreRefusedOrReadNeverCrash) {
  const std::string written = ToJSON(testing::BusySnapshot());
  // Every truncation but the whole text is incomplete JSON.
  for (std::size_t length = 0; length < written.size(); ++length) {
    ASSERT_FALSE(DecodeArenaSnapshot(written.substr(0, length))) << length;
  }
  // Random byte damage: whatever still decodes must write again.
  std::mt19937 random(1234);
  // Mostly characters with a meaning in JSON, plus a zero byte and 0xff, so that damage often hits
  // the structure and not just the text.
  const char replacements[] = "{}[]\",:0-e.tn\x00\xff ";
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = written;
    for (int hit = 0; hit < 3; ++hit) {
      // sizeof counts the zero byte inside the list, where strlen would stop; the 1 taken off is
      // the closing zero. Hits may fall on the same place twice.
      damaged[random() % damaged.size()] = replacements[random() % (sizeof replacements - 1)];
    }
    std::optional<ArenaSnapshot> read = DecodeArenaSnapshot(damaged);
    if (read) {
      // Damage can leave valid JSON, for instance by changing one digit, so a successful read is
      // no failure. Such a record must only be fit to be written again.
      EXPECT_FALSE(ToJSON(*read).empty());
    }
  }
}

TEST(JsonReaderRequests, ReadsTheControlBodies) {
  std::optional<ModeRequest> mode = DecodeModeRequest(R"({"mode":"boss","extra":1})");
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->Mode, "boss");
  std::optional<ModeRequest> noMode = DecodeModeRequest("{}");
  ASSERT_TRUE(noMode);
  EXPECT_EQ(noMode->Mode, "");
  // An empty body is refused, while an empty object is accepted and leaves the mode empty.
  EXPECT_FALSE(DecodeModeRequest(""));
  EXPECT_FALSE(DecodeModeRequest(R"({"mode":7})"));

  // Only x given: y reads as 0.
  std::optional<HouseMoveRequest> house = DecodeHouseMoveRequest(R"({"X":12.5}trailing)");
  ASSERT_TRUE(house);
  EXPECT_EQ(house->X, 12.5);
  // The text after the closing brace is ignored here as well, and the key matches as "X".
  EXPECT_EQ(house->Y, 0);
  EXPECT_FALSE(DecodeHouseMoveRequest(R"({"x":"12"})"));

  std::optional<MoundMoveRequest> mound = DecodeMoundMoveRequest(R"({"Id":"m2","x":1,"y":2.25})");
  ASSERT_TRUE(mound);
  EXPECT_EQ(mound->ID, "m2");
  EXPECT_EQ(mound->X, 1);
  EXPECT_EQ(mound->Y, 2.25);
  EXPECT_FALSE(DecodeMoundMoveRequest("not json"));

  // The bodies written by the writer read back.
  std::optional<MoundMoveRequest> again =
      DecodeMoundMoveRequest(ToJSON(MoundMoveRequest{"m3", -0.5, 1e21}));
  ASSERT_TRUE(again);
  // The exact comparison shows that a value this large survives writing and reading.
  EXPECT_EQ(again->Y, 1e21);
}

}  // namespace
}  // namespace types
