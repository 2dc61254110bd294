// The party state message: reading it, and the hub connection keeping it
// apart from the snapshots.
#include "overlay/party_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "overlay/overlay_game.h"
#include "test_hub_server.h"
#include "tests/overlay/overlay_game_test_access.h"
#include "tests/support/wait_until.h"

namespace overlay {
namespace {

using namespace std::chrono_literals;

// Checks the reading of party state messages and what a running overlay does with them. The first
// two tests hand strings straight to readPartyState. The last two connect an OverlayGame to a test
// hub that is given a list of messages, then poll Party() until the host's values appear. All but
// the second test use the message below, so their expected values must change along with it.
const std::string kHostsPartyState =
    R"({"type":"PARTY_STATE","away":["kid-2","kid-7"],"locked":true,"volume":35,"muted":true})"
    "\n";

TEST(PartyStateTest, ReadsTheHostsMessage) {
  PartyState state;
  // The text ends in a newline, so the reader has to accept trailing white space, though it
  // refuses other trailing text.
  ASSERT_TRUE(readPartyState(kHostsPartyState, state));
  EXPECT_EQ(state.away, (std::vector<std::string>{"kid-2", "kid-7"}));
  EXPECT_TRUE(state.locked);
  EXPECT_EQ(state.volume, 35);
  EXPECT_TRUE(state.muted);
  EXPECT_TRUE(state.isAway("kid-7"));
  EXPECT_FALSE(state.isAway("kid-3"));

  // A later message replaces the whole state, an empty list included.
  ASSERT_TRUE(readPartyState(
      R"({"type":"PARTY_STATE","away":[],"locked":false,"volume":0,"muted":false,"later":{}})",
      state));
  // The same variable is reused, so ids left over from the first message would show here. The
  // unknown key "later" is ignored, and volume 0 is accepted as the lowest value.
  EXPECT_EQ(state, (PartyState{{}, false, 0, false}));
}

TEST(PartyStateTest, AnythingElseLeavesTheStateAsItWas) {
  struct messageCase {
    const char* why;
    std::string text;
    bool typed;  // its type says PARTY_STATE
  };
  const std::vector<messageCase> cases = {
      {"a snapshot", R"({"type":"ARENA_STATE","players":[{"name":"PARTY_STATE"}]})", false},
      {"no type", R"({"away":[],"locked":false,"volume":60,"muted":false})", false},
      {"not JSON", "PARTY_STATE", false},
      {"not an object", R"(["PARTY_STATE"])", false},
      {"trailing text",
       R"({"type":"PARTY_STATE","away":[],"locked":false,"volume":60,"muted":false} x)", false},
      {"a key missing", R"({"type":"PARTY_STATE","away":[],"locked":false,"volume":60})", true},
      {"away not a list",
       R"({"type":"PARTY_STATE","away":"a","locked":false,"volume":60,"muted":false})", true},
      {"an id not a string",
       R"({"type":"PARTY_STATE","away":["a",3],"locked":false,"volume":60,"muted":false})", true},
      {"locked as text",
       R"({"type":"PARTY_STATE","away":[],"locked":"no","volume":60,"muted":false})", true},
      {"volume above 100",
       R"({"type":"PARTY_STATE","away":[],"locked":false,"volume":101,"muted":false})", true},
      {"volume below 0",
       R"({"type":"PARTY_STATE","away":[],"locked":false,"volume":-1,"muted":false})", true},
      {"volume with a fraction",
       R"({"type":"PARTY_STATE","away":[],"locked":false,"volume":60.5,"muted":false})", true},
  };
  // Every field differs from what the cases carry, so a partial write shows. With volume 101, for
  // instance, the empty away list is valid, yet kid-1 must remain.
  const PartyState before{{"kid-1"}, true, 20, true};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    PartyState state = before;
    EXPECT_FALSE(readPartyState(c.text, state));
    EXPECT_EQ(state, before);
    // Only the type counts here, not whether the rest is usable: volume 101 still gives true. Text
    // that is not one whole JSON object gives false.
    EXPECT_EQ(isPartyStateMessage(c.text), c.typed);
  }
}

using testsupport::waitUntil;

const std::string kSnapshot =
    R"({"type":"ARENA_STATE","hostName":"Den","mode":"pvp","phase":"warm_up",)"
    R"("house":{"x":640,"y":360,"sleeping":true,"shaking":false},"players":[],"matchNumber":3})"
    "\n";

TEST(PartyStateTest, TheConnectionKeepsItApartFromSnapshots) {
  // Has the right type but an unusable list, and comes last, when there is a good state to spoil.
  const std::string garbled = R"({"type":"PARTY_STATE","away":7})";
  testing::TestHubServer hub({kSnapshot, kHostsPartyState, garbled});
  OverlayGame game(1280, 720);
  game.startWSClient(hub.URL());
  ASSERT_TRUE(waitUntil(3s, [&] { return game.Party().locked; }));
  // Neither message replaced the snapshot, and neither ended the connection.
  std::this_thread::sleep_for(200ms);
  {
    std::shared_lock lock(OverlayGameTestAccess::mu(game));
    EXPECT_EQ(OverlayGameTestAccess::snap(game)->MatchNumber, 3);
    EXPECT_TRUE(OverlayGameTestAccess::snap(game)->House.has_value());
  }
  // A dropped connection that was made again would count as a second one.
  EXPECT_EQ(hub.Connections(), 1u);
  EXPECT_EQ(game.Party().away, (std::vector<std::string>{"kid-2", "kid-7"}));
  EXPECT_EQ(game.Party().volume, 35);
}

TEST(PartyStateTest, LosingTheHostForgetsIt) {
  OverlayGame game(1280, 720);
  {
    // The inner scope destroys the hub while the game lives on, which is how the host gets lost.
    testing::TestHubServer hub({kSnapshot, kHostsPartyState});
    game.startWSClient(hub.URL());
    ASSERT_TRUE(waitUntil(3s, [&] { return game.Party().muted; }));
  }
  EXPECT_TRUE(waitUntil(3s, [&] { return !game.hubConnected(); }));
  // Checked without further waiting, so the state must already be reset once hubConnected() turns
  // false.
  EXPECT_EQ(game.Party(), PartyState{});
}

}  // namespace
}  // namespace overlay
