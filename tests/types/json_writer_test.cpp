// The JSON forms the host, the overlay and the controllers exchange.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "types/json_codec.h"

namespace types {
namespace {

// Pins the exact JSON text the writers give, from single reals and strings up to whole messages.
// The two wrappers hand AppendReal and AppendString a fresh buffer, so a case sees one value's
// text alone. Table cases compare against literals, while random reals are also parsed back and
// compared bit by bit. Record tests go through ToJSON, which gives the bare object, or ToMessage,
// which ends it with a line feed. The last test drives JsonWriter call by call.
std::string realText(double value) {
  std::string out;
  AppendReal(out, value);
  return out;
}

// The result includes the surrounding quotes, so expected texts must carry them too. Taking a view
// keeps embedded NUL bytes when the caller passes a std::string.
std::string stringText(std::string_view value) {
  std::string out;
  AppendString(out, value);
  return out;
}

struct realCase {
  double value;
  const char* expected;
};

// Plain form covers zero and magnitudes in [1e-6, 1e21). Each edge is pinned from both sides with
// nextafter: 1e-6 is plain, and the double just below it becomes 9.999999999999997e-7.
TEST(JsonWriterReal, WritesTheShortestPlainOrExponentForm) {
  // Expected digits are the fewest that read back as the same double, not the exact decimal value.
  // 2^63 is 9223372036854775808, yet 9223372036854776 already identifies it, so three zeros fill
  // the remaining places. Negative zero keeps its sign.
  const realCase cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {640, "640"},
      {-3, "-3"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {507.2243, "507.2243"},
      {-0.5, "-0.5"},
      {719.9999999999999, "719.9999999999999"},
      // The lower edge of the plain form.
      {1e-6, "0.000001"},
      {0.000001234, "0.000001234"},
      {std::nextafter(1e-6, 0.0), "9.999999999999997e-7"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1.23456e-7, "-1.23456e-7"},
      {5e-324, "5e-324"},
      // The upper edge: digits beyond the shortest ones are zeros.
      {std::nextafter(1e21, 0.0), "999999999999999900000"},
      {1e21, "1e+21"},
      {std::nextafter(1e21, 2e21), "1.0000000000000001e+21"},
      {-1e21, "-1e+21"},
      {1e100, "1e+100"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {1e20, "100000000000000000000"},
      // Integral values at and above 2^53.
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {9007199254740994.0, "9007199254740994"},
      {123456789012345680000.0, "123456789012345680000"},
      {9223372036854775808.0, "9223372036854776000"},
      {-9223372036854775808.0, "-9223372036854776000"},
      // Cannot occur on the wire; written as 0 so that a message stays valid.
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const realCase& c : cases) {
    EXPECT_EQ(realText(c.value), c.expected) << "value " << c.value;
  }
}

// Significant digits of a decimal text, leading and trailing zeros dropped.
std::string significantDigits(std::string_view text) {
  // Reduces a plain and an exponent text of the same value to the same digits:
  // 999999999999999900000 and 9.999999999999999e+20 both give sixteen nines. Sign and point are
  // skipped, and reading stops at the e so that exponent digits don't count.
  std::string digits;
  for (char ch : text) {
    if (ch == 'e') break;
    if (ch >= '0' && ch <= '9') digits.push_back(ch);
  }
  // For zero no other digit is found, so npos as the count empties the string. The next line then
  // adds 1 to npos, which wraps to 0 and erases nothing more.
  digits.erase(0, digits.find_first_not_of('0'));
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// The value must be finite, because infinities and NaN are written as 0 and would not read back. A
// failed ASSERT leaves only this helper, so the calling loop goes on with its next value.
void expectRoundTrip(double value) {
  std::string text = realText(value);
  double back = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(result.ec, std::errc()) << text;
  // from_chars stops quietly at the first character it can't use, so the end pointer is checked to
  // catch trailing text.
  ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
  // Comparing bits tells -0 from 0, which == would treat as equal.
  ASSERT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(value)) << text;
  // No more digits than the shortest round-trip form needs.
  char shortest[32];
  // The longest shortest form has 24 characters: sign, 17 digits, point, e, exponent sign and
  // three exponent digits. The buffer of 32 therefore can't overflow.
  auto end =
      std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
  // Compares the digits themselves, not just their count, since two texts of equal length can both
  // read back while one lies further from the value.
  ASSERT_EQ(significantDigits(text), significantDigits(std::string_view(shortest, end - shortest)))
      << text;
  // Exponent form exactly outside [1e-6, 1e21).
  double magnitude = std::fabs(value);
  bool exponentForm = text.find('e') != std::string::npos;
  // Zero lies below 1e-6 but is written plain, so it is excluded by name.
  ASSERT_EQ(exponentForm, magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) << text;
  // In exponent form the point is missing only with a single digit, as in 1e-7 against 1.5e-7. In
  // plain form it is missing exactly when the value has no fraction, so 640 must not become 640.0.
  ASSERT_EQ(text.find('.') == std::string::npos,
            exponentForm ? significantDigits(text).size() == 1 : value == std::trunc(value))
      << text;
}

TEST(JsonWriterReal, RandomDoublesReadBackExactly) {
  // A fixed seed repeats the same bit patterns on each run, so a failure can be reproduced.
  std::mt19937_64 random(20261221);
  // Any bit pattern, so all exponents and subnormals come up.
  for (int round = 0; round < 4000; ++round) {
    double value = std::bit_cast<double>(random());
    // Patterns with all exponent bits set are infinities or NaN, about one draw in 2048.
    if (!std::isfinite(value)) continue;
    expectRoundTrip(value);
  }
  // Arena-like values, and integers on both sides of 2^53.
  std::uniform_real_distribution<double> arena(-1280, 1280);
  // Only about one draw in 128 falls within 2^53. The others are mostly rounded by the cast to
  // double below, so the round trip is checked on the rounded double, not on the drawn integer.
  std::uniform_int_distribution<int64_t> integers(-(int64_t{1} << 60), int64_t{1} << 60);
  for (int round = 0; round < 2000; ++round) {
    expectRoundTrip(arena(random));
    expectRoundTrip(static_cast<double>(integers(random)));
  }
}

// Holds std::string rather than char pointers so that a value may contain NUL. The name labels a
// failure, as the value itself may be unprintable.
struct stringCase {
  const char* name;
  std::string value;
  std::string expected;
};

TEST(JsonWriterString, EscapesHtmlControlsLineSeparatorsAndRepairsUtf8) {
  const stringCase cases[] = {
      {"plain", "Mia", R"("Mia")"},
      {"html", "<b>&</b>", R"("\u003cb\u003e\u0026\u003c/b\u003e")"},
      {"quote and backslash", "a\"b\\c/", R"("a\"b\\c/")"},
      {"named controls", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other controls", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"delete passes", "\x7f", "\"\x7f\""},
      {"line separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"other non-ASCII passes", "Zoë ✓ 😀 \u2027\u202a", "\"Zoë ✓ 😀 \u2027\u202a\""},
      // clang-format off
      {"stray byte", "a\xff" "b", "\"a\uFFFDb\""},
      // clang-format on
      {"truncated at end", "a\xC3", "\"a\uFFFD\""},
      {"truncated three-byte", "\xE2\x80!", "\"\uFFFD\uFFFD!\""},
      {"overlong", "\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"surrogate", "\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
      {"lone continuation", "\x80", "\"\uFFFD\""},
  };
  for (const stringCase& c : cases) {
    EXPECT_EQ(stringText(c.value), c.expected) << c.name;
  }
}

// Texts are checked and copied in blocks of eight, four and one bytes: every
// length, with a character to escape at every place (or none), comes out
// whole.
TEST(JsonWriterString, EveryLengthAndPlaceOfAnEscapeIsWrittenWhole) {
  for (std::size_t length = 0; length <= 40; ++length) {
    // The source text has 44 characters. It must stay at least as long as the largest length, or
    // substr would return less and the place index would run past the end.
    const std::string plain =
        std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH").substr(0, length);
    EXPECT_EQ(stringText(plain), "\"" + plain + "\"") << length;
    for (std::size_t place = 0; place < length; ++place) {
      // One character for each kind of treatment: a short escape, an HTML escape, a control escape
      // and the repair of a lone continuation byte.
      for (char special : {'"', '<', '\x01', '\x80'}) {
        std::string text = plain;
        text[place] = special;
        std::string expected = "\"" + plain.substr(0, place);
        expected += special == '"'      ? "\\\""
                    : special == '<'    ? "\\u003c"
                    : special == '\x01' ? "\\u0001"
                                        : "\uFFFD";
        expected += plain.substr(place + 1) + "\"";
        // Stops at the first mismatch, since the loops make 3280 combinations and one fault could
        // fail very many of them.
        ASSERT_EQ(stringText(text), expected) << length << " " << place;
      }
    }
  }
}

TEST(JsonWriterClientMessage, LeavesOutEmptyAndZeroFields) {
  ClientMessage houseClick;
  houseClick.Type = "HOUSE_CLICK";
  // An empty playerId is still written, unlike the other empty texts, which lose their keys.
  EXPECT_EQ(ToMessage(houseClick), "{\"type\":\"HOUSE_CLICK\",\"playerId\":\"\"}\n");

  ClientMessage moundMove;
  moundMove.Type = "MOUND_MOVE";
  moundMove.PlayerID = "m2";
  // Set to zero on purpose: the key is dropped just as if the field had never been set.
  moundMove.DX = 0;
  moundMove.DY = 412.5;
  EXPECT_EQ(ToJSON(moundMove), R"({"type":"MOUND_MOVE","playerId":"m2","dy":412.5})");

  ClientMessage join{"JOIN", "phone", "kid-7", "Mia", "boltail", "fire", -0.6, 0.8};
  EXPECT_EQ(ToJSON(join),
            R"({"type":"JOIN","clientType":"phone","playerId":"kid-7","playerName":"Mia",)"
            R"("specie":"boltail","element":"fire","dx":-0.6,"dy":0.8})");
}

TEST(JsonWriterSnapshot, FreshSnapshotWritesEmptyListsAndNoOptionalKeys) {
  ArenaSnapshot snap;
  snap.Type = "ARENA_STATE";
  snap.HostName = "Den";
  snap.Mode = "pvp";
  snap.Phase = "warm_up";
  snap.House = HouseView{640, 360, true, false};
  // Mounds and house have no keys in the bare snapshot at the end of this test, so they appear
  // here only because they are filled. Players, projectiles and pickups are written as empty lists
  // either way.
  snap.Mounds = {MoundView{"m1", 560, 430, "brown", false, false},
                 MoundView{"m2", 640, 450, "green", false, false},
                 MoundView{"m3", 720, 430, "red", false, false}};
  EXPECT_EQ(ToMessage(snap),
            R"({"type":"ARENA_STATE","hostName":"Den","mode":"pvp","phase":"warm_up",)"
            R"("timeLeftSec":0,"countdownSec":0,"screenShake":0,"magnetActive":false,)"
            R"("house":{"x":640,"y":360,"sleeping":true,"shaking":false},)"
            R"("mounds":[{"id":"m1","x":560,"y":430,"kind":"brown","empty":false,"digging":false},)"
            R"({"id":"m2","x":640,"y":450,"kind":"green","empty":false,"digging":false},)"
            R"({"id":"m3","x":720,"y":430,"kind":"red","empty":false,"digging":false}],)"
            R"("players":[],"projectiles":[],"pickups":[],"matchNumber":0})"
            "\n");

  // With nothing at all, the always-written keys are still there.
  EXPECT_EQ(
      ToJSON(ArenaSnapshot{}),
      R"({"type":"","hostName":"","mode":"","phase":"","timeLeftSec":0,"countdownSec":0,)"
      R"("screenShake":0,"magnetActive":false,"players":[],"projectiles":[],"pickups":[],"matchNumber":0})");
}

TEST(JsonWriterSnapshot, ViewsWriteKeysInRecordOrder) {
  // Fields are filled by position, so the order of the struct matters. The six flags alternate,
  // which makes a swap of two neighbouring keys visible.
  PlayerView player{"kid-7", "Mia", "boltail", "fire", 100.5, 200, -1,       0,     1,
                    0,       64,    100,       2,      3,     50,  "active", false, true,
                    false,   true,  false,     true,   1,     36,  4,        ""};
  EXPECT_EQ(
      ToJSON(player),
      R"({"id":"kid-7","name":"Mia","specie":"boltail","element":"fire","x":100.5,"y":200,)"
      R"("vx":-1,"vy":0,"facingX":1,"facingY":0,"hp":64,"maxHp":100,"hearts":2,"maxHearts":3,)"
      R"("rage":50,"state":"active","ultReady":false,"shielded":true,"slowed":false,"burned":true,)"
      R"("magnetPulled":false,"hitFlash":true,"kills":1,"damageDealt":36,"colorIndex":4})");
  player.NearMoundKind = "red";
  // The pattern includes the closing brace, so it also proves that the optional key comes last.
  EXPECT_NE(ToJSON(player).find(R"("colorIndex":4,"nearMoundKind":"red"})"), std::string::npos);

  BossView boss;
  boss.ID = "boss_1";
  boss.Name = "GUARDIAN";
  boss.Specie = "illusionfox_vesper";
  boss.Element = "dragon";
  boss.X = 640;
  boss.Y = 300;
  boss.HP = 2000;
  boss.MaxHP = 2000;
  boss.Scale = 1;
  EXPECT_EQ(ToJSON(boss),
            R"({"id":"boss_1","name":"GUARDIAN","specie":"illusionfox_vesper","element":"dragon",)"
            R"("x":640,"y":300,"z":0,"facingX":0,"facingY":0,"hp":2000,"maxHp":2000,"scale":1,)"
            R"("mushroomSec":0,"flowerSec":0,"petActive":false,"hitFlash":false})");
  // Optional keys must appear at their own places, not at the end. PetY stays zero and so has no
  // key, whereas a zero z is still written.
  boss.DiggingItem = "flower";
  boss.PetActive = true;
  boss.PetSpecie = "glimcub";
  boss.PetX = 600.5;
  boss.ActionText = "DIG!";
  EXPECT_EQ(
      ToJSON(boss),
      R"({"id":"boss_1","name":"GUARDIAN","specie":"illusionfox_vesper","element":"dragon",)"
      R"("x":640,"y":300,"z":0,"facingX":0,"facingY":0,"hp":2000,"maxHp":2000,"scale":1,)"
      R"("mushroomSec":0,"flowerSec":0,"diggingItem":"flower","petActive":true,"petSpecie":"glimcub",)"
      R"("petX":600.5,"hitFlash":false,"actionText":"DIG!"})");

  EXPECT_EQ(
      ToJSON(ProjectileView{"u3", "kid-7", "ice", 1, 2, 3.5, -4, 22, true}),
      R"({"id":"u3","ownerId":"kid-7","element":"ice","x":1,"y":2,"vx":3.5,"vy":-4,"radius":22,"isUltimate":true})");
  EXPECT_EQ(ToJSON(PickupView{"pk1", "berry", 10, 20}),
            R"({"id":"pk1","kind":"berry","x":10,"y":20})");
}

TEST(JsonWriterSnapshot, EventsLeaveOutEmptyTextElementAndZeroValue) {
  // A draw has no value but keeps its element.
  EXPECT_EQ(ToJSON(ArenaEvent{5, "draw", "DRAW!", "normal", 640, 360, 0}),
            R"({"id":5,"kind":"draw","text":"DRAW!","element":"normal","x":640,"y":360})");
  // Only zero drops the value key; a negative one stays.
  EXPECT_EQ(ToJSON(ArenaEvent{6, "damage", "", "", 1.5, 2.5, -12}),
            R"({"id":6,"kind":"damage","x":1.5,"y":2.5,"value":-12})");
}

TEST(JsonWriterBuffer, AppendsAfterExistingTextAndGrowsForLongTexts) {
  // Control characters expand sixfold, far past any first guess of size.
  ClientMessage msg;
  msg.Type = "JOIN";
  msg.PlayerName = std::string(20000, '\x01');
  std::string expected = R"(prefix{"type":"JOIN","playerId":"","playerName":")";
  for (int count = 0; count < 20000; ++count) expected += "\\u0001";
  expected += "\"}";
  // Existing text must survive while the buffer grows by more than 120000 characters.
  std::string out = "prefix";
  AppendJSON(out, msg);
  EXPECT_EQ(out, expected);

  ArenaSnapshot snap;
  snap.HostName = std::string(70000, '<');
  std::string written = ToJSON(snap);
  // hostName is written even when empty, so the two texts differ only by the escaped name: 70000
  // characters of six each, 420000 in all.
  EXPECT_EQ(written.size(), ToJSON(ArenaSnapshot{}).size() + 70000 * 6);
  EXPECT_TRUE(DecodeArenaSnapshot(written));
}

TEST(JsonWriterBeacon, WritesKeysInOrderWithoutLineFeed) {
  DiscoveryBeacon beacon{"GLOAMFIN_KIDS_HOST", "desktop_arena", "Den", 47851, 2, "countdown"};
  EXPECT_EQ(ToJSON(beacon),
            R"({"type":"GLOAMFIN_KIDS_HOST","hostType":"desktop_arena","hostName":"Den",)"
            R"("wsPort":47851,"players":2,"phase":"countdown"})");
}

// The caller never asks for a comma. The writer must put one before each later member or element,
// none between a key and its value, and none after an opening bracket.
TEST(JsonWriterLowLevel, PlacesCommasBetweenMembersAndElements) {
  JsonWriter writer;
  writer.BeginObject();
  writer.Key("gameMode");
  writer.String("boss");
  writer.Key("list");
  writer.BeginArray();
  writer.Integer(-7);
  writer.Real(0.5);
  // Empty containers must leave the outer list's state intact, so that the next element still gets
  // its comma.
  writer.BeginObject();
  writer.EndObject();
  writer.BeginArray();
  writer.EndArray();
  writer.Null();
  // Raw text is copied as it stands but counts as an element for the commas.
  writer.Raw(R"({"a":1})");
  writer.EndArray();
  // Keys are escaped in the same way as string values.
  writer.Key("<ok>");
  writer.Bool(true);
  writer.EndObject();
  EXPECT_EQ(writer.Release(),
            R"({"gameMode":"boss","list":[-7,0.5,{},[],null,{"a":1}],"\u003cok\u003e":true})");
}

}  // namespace
}  // namespace types
