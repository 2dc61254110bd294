// The hub connection: the hub address and the WebSocket client against a
// real server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "overlay/hub_client.h"
#include "overlay/overlay_game.h"
#include "tests/overlay/overlay_game_test_access.h"
#include "test_hub_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

using namespace std::chrono_literals;
using testing::TestHubServer;

// --- hub address -----------------------------------------------------------

TEST(HubAddressTest, EnvironmentOrTheDefaultPortOnLoopback) {
  // Starts with the variable unset, so a value in the developer's own environment can't decide the
  // result.
  testsupport::ScopedEnv hub("GLOAMFIN_HOST_WS", std::nullopt);
  EXPECT_EQ(hubURL(), "ws://127.0.0.1:47851/ws?role=overlay");
  // An empty variable counts as unset and gives the same default.
  testsupport::setEnv("GLOAMFIN_HOST_WS", "");
  EXPECT_EQ(hubURL(), "ws://127.0.0.1:47851/ws?role=overlay");
  testsupport::setEnv("GLOAMFIN_HOST_WS", "ws://10.0.0.7:9000/ws");
  EXPECT_EQ(hubURL(), "ws://10.0.0.7:9000/ws");  // used unchanged, role or not
}

TEST(HubAddressTest, ParsesWebSocketAddresses) {
  // host, port and target are compared only when ok is true; refused addresses leave them blank.
  struct addressCase {
    std::string url;
    bool ok;
    std::string host, port, target;
  };
  // The accepted cases cover what gets filled in or stripped: no port gives "80", no path gives
  // "/", a query straight after the port gets a "/" in front, and the brackets around ::1 are
  // dropped. The scheme may be in capitals. Refused are other schemes, wss included, an empty
  // host, and a port that is above 65535 or not a number.
  const std::vector<addressCase> cases = {
      {"ws://127.0.0.1:47851/ws?role=overlay", true, "127.0.0.1", "47851", "/ws?role=overlay"},
      {"WS://den.local/ws", true, "den.local", "80", "/ws"},
      {"ws://den.local:9000", true, "den.local", "9000", "/"},
      {"ws://den.local:9000?role=overlay", true, "den.local", "9000", "/?role=overlay"},
      {"ws://[::1]:9000/ws", true, "::1", "9000", "/ws"},
      {"wss://den.local/ws", false, "", "", ""},
      {"http://den.local/ws", false, "", "", ""},
      {"ws://:9000/ws", false, "", "", ""},
      {"ws://den.local:99999/ws", false, "", "", ""},
      {"ws://den.local:x/ws", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HubAddress address;
    // A wrong verdict ends the whole test, so the cases after it don't run; the trace names the
    // address that failed.
    ASSERT_EQ(parseHubURL(c.url, address), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.target, c.target);
  }
}

// --- the connection ----------------------------------------------------------

const std::string kSnapshotWithHouse =
    R"({"type":"ARENA_STATE","hostName":"Den","mode":"pvp","phase":"warm_up","timeLeftSec":0,)"
    R"("countdownSec":0,"screenShake":0,"magnetActive":false,)"
    R"("house":{"x":640,"y":360,"sleeping":true,"shaking":false},"players":[],"projectiles":[],)"
    R"("pickups":[],"recentEvents":[{"id":1,"kind":"wall_hit","text":"WALL!","x":5,"y":6}],"matchNumber":0})"
    "\n";

using testsupport::waitUntil;

// Takes the lock itself, since the client may be changing the effects meanwhile. Don't call it
// while already holding mu.
size_t popupCount(OverlayGame& game) {
  std::shared_lock lock(GameAccess::mu(game));
  return GameAccess::popups(game).size();
}

// Dereferences the snapshot unchecked, so it counts on there being one even before the first
// message and after a lost connection.
bool hasHouse(OverlayGame& game) {
  std::shared_lock lock(GameAccess::mu(game));
  return GameAccess::snap(game)->House.has_value();
}

TEST(HubConnectionTest, KeepsDiallingUntilTheHostListens) {
  // The port is chosen before anything listens on it, so the client can be pointed at it first and
  // the server opened on the same one later.
  const uint16_t port = testing::UnusedPort();
  OverlayGame game(1280, 720);
  game.WriterQueues().bossClickCh.TryPush({});  // queued while no host is reachable
  game.startWSClient("ws://127.0.0.1:" + std::to_string(port) + "/ws?role=overlay");
  std::this_thread::sleep_for(700ms);  // at least one failed dial

  // Opened only now, so the connection below must come from a dial repeated after the failed ones.
  TestHubServer hub({kSnapshotWithHouse}, port);
  ASSERT_TRUE(hub.WaitForConnections(1, 3s));
  EXPECT_EQ(hub.Targets().at(0), "/ws?role=overlay");
  ASSERT_TRUE(hub.WaitForMessages(1, 3s));
  // The click queued before the first dial has outlived the failures.
  EXPECT_EQ(hub.Messages().at(0), "{\"type\":\"BOSS_CLICK\",\"playerId\":\"\"}\n");
  EXPECT_TRUE(waitUntil(3s, [&] { return hasHouse(game); }));
  // The snapshot carries one recent event, the wall hit, and that makes one popup. The count is
  // read without a further wait, so the popup must be there by the time the house is.
  EXPECT_EQ(popupCount(game), 1u);
}

TEST(HubConnectionTest, SendsTheFourRequestsAsMessages) {
  TestHubServer hub({kSnapshotWithHouse});
  OverlayGame game(1280, 720);
  game.startWSClient(hub.URL());
  ASSERT_TRUE(hub.WaitForConnections(1, 3s));

  game.WriterQueues().bossClickCh.TryPush({});
  game.WriterQueues().houseClickCh.TryPush({});
  game.WriterQueues().houseMoveCh.TryPush({12.5, 300});
  game.WriterQueues().houseMoveCh.TryPush({0, 300});  // x = 0 travels as a missing "dx"
  game.WriterQueues().moundMoveCh.TryPush({"m2", 640, 360.25});
  // Five requests were pushed above, so five messages are awaited before the list is copied.
  ASSERT_TRUE(hub.WaitForMessages(5, 3s));

  // The writer picks among ready queues at random; within one queue the
  // order holds.
  auto messages = hub.Messages();
  // Both positions are looked up before the sort, which would destroy the sending order. A missing
  // first message gives end() and fails the comparison; a missing second one would pass it, but
  // the full list below catches that.
  auto houseMoveFirst =
      std::find(messages.begin(), messages.end(),
                "{\"type\":\"HOUSE_MOVE\",\"playerId\":\"\",\"dx\":12.5,\"dy\":300}\n");
  auto houseMoveSecond = std::find(messages.begin(), messages.end(),
                                   "{\"type\":\"HOUSE_MOVE\",\"playerId\":\"\",\"dy\":300}\n");
  EXPECT_LT(houseMoveFirst, houseMoveSecond);
  // Sorting removes the random order between queues, so the whole list can be compared with a
  // fixed one.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "{\"type\":\"BOSS_CLICK\",\"playerId\":\"\"}\n",
                "{\"type\":\"HOUSE_CLICK\",\"playerId\":\"\"}\n",
                "{\"type\":\"HOUSE_MOVE\",\"playerId\":\"\",\"dx\":12.5,\"dy\":300}\n",
                "{\"type\":\"HOUSE_MOVE\",\"playerId\":\"\",\"dy\":300}\n",
                "{\"type\":\"MOUND_MOVE\",\"playerId\":\"m2\",\"dx\":640,\"dy\":360.25}\n",
            }));
}

TEST(HubConnectionTest, BadMessageEndsTheConnectionAndItRedials) {
  TestHubServer hub({kSnapshotWithHouse, "this is not a snapshot"});
  OverlayGame game(1280, 720);
  // Taken before the first dial, so the measured time also includes the first connection. It can
  // only be longer than the wait itself, which is why only a lower bound is checked.
  const auto start = std::chrono::steady_clock::now();
  game.startWSClient(hub.URL());
  ASSERT_TRUE(hub.WaitForConnections(2, 5s));
  // The redial waits 400 ms after giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
  // Each loss clears the picture, and the event that made effects on the
  // first connection makes none again.
  EXPECT_EQ(popupCount(game), 0u);
}

TEST(HubConnectionTest, LosingTheHostClearsThePicture) {
  OverlayGame game(1280, 720);
  EXPECT_FALSE(game.hubConnected());
  {
    // The server lives in this inner block; leaving it destroys the server, and that is the loss
    // being tested.
    TestHubServer hub({kSnapshotWithHouse});
    game.startWSClient(hub.URL());
    ASSERT_TRUE(waitUntil(3s, [&] { return hasHouse(game); }));
    EXPECT_TRUE(game.hubConnected());
    EXPECT_EQ(popupCount(game), 1u);
  }
  // No frozen game is left over the desktop: no house, no effects.
  EXPECT_TRUE(waitUntil(3s, [&] { return !game.hubConnected(); }));
  // Read without waiting, so the picture must already be cleared once hubConnected() turns false.
  EXPECT_FALSE(hasHouse(game));
  EXPECT_EQ(popupCount(game), 0u);
  // Locked only after the two helpers have returned: they lock mu themselves, and a thread must
  // not lock a shared_mutex it already holds.
  std::shared_lock lock(GameAccess::mu(game));
  EXPECT_TRUE(GameAccess::effects<wallFlash>(game).empty());
}

TEST(HubConnectionTest, HostSilentForSecondsIsGivenUpAndRedialled) {
  // One host falls silent after its greeting, as a stalled one does; the
  // other only pings, which is enough to keep its connection.
  TestHubServer silent({kSnapshotWithHouse}, 0, /*silent=*/true);
  TestHubServer talking({kSnapshotWithHouse});
  OverlayGame first(1280, 720), second(1280, 720);
  first.startWSClient(silent.URL());
  second.startWSClient(talking.URL());
  ASSERT_TRUE(silent.WaitForConnections(1, 3s));
  ASSERT_TRUE(talking.WaitForConnections(1, 3s));
  // A second connection means the first was given up and dialled again. The 20 s must cover both
  // the silence limit and the wait before the redial.
  EXPECT_TRUE(silent.WaitForConnections(2, 20s));
  // Read only after the silent host was redialled, so the talking one has had about as long to be
  // dropped.
  EXPECT_EQ(talking.Connections(), 1u);
}

TEST(HubConnectionTest, MovesToANewAddressAtOnce) {
  TestHubServer oldHost({kSnapshotWithHouse}), newHost({kSnapshotWithHouse});
  // The mutex and the address are declared before the game, so they are destroyed after it. The
  // function given to the client refers to both and may be called until the game is gone.
  std::mutex mu;
  std::string address = oldHost.URL();
  OverlayGame game(1280, 720);
  game.startWSClient([&] {
    std::lock_guard lock(mu);
    return address;
  });
  ASSERT_TRUE(oldHost.WaitForConnections(1, 3s));
  {
    std::lock_guard lock(mu);
    address = newHost.URL();
  }
  // Though the old host is still there and talking.
  EXPECT_TRUE(newHost.WaitForConnections(1, 5s));
  EXPECT_EQ(oldHost.Connections(), 1u);
  // Pushed after the move, so the click must reach the new host alone.
  game.WriterQueues().houseClickCh.TryPush({});
  ASSERT_TRUE(newHost.WaitForMessages(1, 3s));
  EXPECT_TRUE(oldHost.Messages().empty());
}

TEST(HubConnectionTest, StopsCleanlyWithRequestsStillQueued) {
  // Outlives the game, so the shutdown happens with the host still connected.
  TestHubServer hub;
  {
    OverlayGame game(1280, 720);
    game.startWSClient(hub.URL());
    ASSERT_TRUE(hub.WaitForConnections(1, 3s));
    // The block ends right after these pushes, so the game can be destroyed before the writer has
    // sent them.
    for (int i = 0; i < 8; ++i) game.WriterQueues().moundMoveCh.TryPush({"m1", 1, 2});
  }
  // Getting here is the check: a shutdown that hangs or crashes never does.
  SUCCEED();
}

}  // namespace
}  // namespace overlay
