// The party around the match, against the real host: the ultimate's
// damage, phones that come back, and the grown-up's controls.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "arena_queries.h"
#include "host_process.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

const boost::json::object* findPlayer(const boost::json::object& snap, const std::string& id) {
  if (const auto* players = snap.if_contains("players")) {
    for (const auto& player : players->as_array()) {
      if (player.at("id").as_string() == id) return &player.as_object();
    }
  }
  return nullptr;
}

int64_t playerNumber(int port, const std::string& id, const char* key) {
  auto snap = Stats(port);
  const auto* player = findPlayer(snap, id);
  return player == nullptr ? -1 : player->at(key).to_number<int64_t>();
}

bool ownShotInFlight(const boost::json::object& snap, const std::string& owner) {
  for (const auto& shot : snap.at("projectiles").as_array()) {
    if (shot.at("ownerId").as_string() == owner) return true;
  }
  return false;
}

std::string joinMessage(const std::string& id, const std::string& name = "Pip") {
  return R"({"type":"JOIN_ARENA","playerId":")" + id + R"(","playerName":")" + name +
         R"(","specie":"sparkit","element":"grass"})";
}

TEST(PartyHost, OneUltimateThroughTheGuardianTakesExactly38) {
  HostProcess host;
  ASSERT_TRUE(host.startServing({"-mode", "boss"}));
  WsProbe phone;
  ASSERT_TRUE(phone.connect(host.port, "/ws"));
  // Eight players give the guardian 560 HP: the shots that fill one
  // child's fury leave it above the line where it would go and grow big.
  for (int index = 1; index < 8; ++index) phone.send(joinMessage("idle" + std::to_string(index)));
  phone.send(joinMessage("shooter"));
  ASSERT_TRUE(Eventually([&] { return Stats(host.port)["phase"] == "fighting"; }, 8s));

  // One shot at a time, each flown out before the next, until fury is full.
  ASSERT_TRUE(Eventually(
      [&] {
        if (playerNumber(host.port, "shooter", "rage") >= 100) return true;
        phone.send(R"({"type":"INPUT_ATTACK","playerId":"shooter"})");
        Eventually([&] { return !ownShotInFlight(Stats(host.port), "shooter"); }, 2s);
        return false;
      },
      30s));
  ASSERT_TRUE(Eventually([&] { return !ownShotInFlight(Stats(host.port), "shooter"); }));
  auto before = Stats(host.port);
  ASSERT_EQ(before["phase"], "fighting");
  ASSERT_EQ(before["boss"].at("mushroomSec").to_number<double>(), 0);
  const int64_t hpBefore = before["boss"].at("hp").to_number<int64_t>();

  phone.send(R"({"type":"INPUT_ULTIMATE","playerId":"shooter"})");
  ASSERT_TRUE(Eventually([&] { return ownShotInFlight(Stats(host.port), "shooter"); }));
  ASSERT_TRUE(Eventually([&] { return !ownShotInFlight(Stats(host.port), "shooter"); }));
  const int64_t hpAfter = Stats(host.port)["boss"].at("hp").to_number<int64_t>();
  EXPECT_EQ(hpBefore - hpAfter, 38);
}

// A host with two children in a running pvp fight, each on a phone of
// its own, and the grown-up's page at hand.
class PartyFight : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.startServing(extraArgs()));
    ann = phone("ann", "Ann");
    bea = phone("bea", "Bea");
    ASSERT_TRUE(Eventually([&] { return Stats(host.port)["phase"] == "fighting"; }, 8s));
  }
  virtual std::vector<std::string> extraArgs() { return {}; }

  std::unique_ptr<WsProbe> phone(const std::string& id, const std::string& name) {
    auto probe = std::make_unique<WsProbe>();
    EXPECT_TRUE(probe->connect(host.port, "/ws"));
    probe->send(joinMessage(id, name));
    EXPECT_TRUE(Eventually([&] { return HasPlayer(host.port, id); })) << id;
    return probe;
  }

  // A new phone's join of `id`: the close code it was turned away with
  // (0 when it was let in), the arena left without it.
  int turnedAwayWith(const std::string& id, const std::string& name) {
    WsProbe probe;
    EXPECT_TRUE(probe.connect(host.port, "/ws"));
    probe.send(joinMessage(id, name));
    if (!probe.waitEnded()) return 0;
    EXPECT_FALSE(HasPlayer(host.port, id));
    return probe.closeCode();
  }

  // The grown-up's page asks, from this PC.
  HttpReply grownUp(const std::string& path, const std::string& body = "") {
    std::string text = (body.empty() ? "GET " : "POST ") + path +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.empty()) {
      text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\n";
    }
    return HttpExchange(host.webPort, text + "\r\n" + body);
  }

  // The last PARTY_STATE a display got within `timeout` that `holds`.
  std::optional<boost::json::object> partyState(
      WsProbe& display, const std::function<bool(const boost::json::object&)>& holds,
      std::chrono::milliseconds timeout = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto message = display.nextNonSnapshot(100ms);
      if (!message) continue;
      auto state = ParseObject(*message);
      if (state["type"] == "PARTY_STATE" && holds(state)) return state;
    }
    return std::nullopt;
  }

  HostProcess host;
  std::unique_ptr<WsProbe> ann, bea;
};

TEST_F(PartyFight, AGonePhonesPlayerWaitsAwayAsItWasComesBackAndLeavesAfterFifteenSeconds) {
  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));
  // Ann turns to Bea and shoots until Bea is hurt and Ann has some fury.
  ann->send(R"({"type":"INPUT_MOVE","playerId":"ann","dx":-0.65,"dy":0.76})");
  ASSERT_TRUE(Eventually(
      [&] {
        ann->send(R"({"type":"INPUT_ATTACK","playerId":"ann"})");
        return playerNumber(host.port, "bea", "hp") < 100;
      },
      5s));
  ann->send(R"({"type":"INPUT_MOVE","playerId":"ann","dx":0,"dy":0})");
  std::this_thread::sleep_for(1500ms);  // shots in flight land or fade

  bea->closeCleanly();
  ASSERT_TRUE(bea->waitEnded());
  EXPECT_TRUE(partyState(display, [](const auto& state) {
    return state.at("away").as_array() == boost::json::array{"bea"};
  }));
  // Taken once away: until then the last of a knock-back may still move it.
  auto before = Stats(host.port);
  const auto kept = *findPlayer(before, "bea");
  std::this_thread::sleep_for(10s);
  auto later = Stats(host.port);
  EXPECT_EQ(later["phase"], "fighting");
  const auto* waited = findPlayer(later, "bea");
  ASSERT_NE(waited, nullptr) << "gone within 10 s";
  for (const char* key : {"hp", "hearts", "rage", "kills", "damageDealt", "x", "y"})
    EXPECT_EQ(waited->at(key), kept.at(key)) << key;

  bea = phone("bea", "Bea");
  const auto backSnap = Stats(host.port);
  const auto* back = findPlayer(backSnap, "bea");
  ASSERT_NE(back, nullptr);
  for (const char* key : {"hp", "hearts", "rage"}) EXPECT_EQ(back->at(key), kept.at(key)) << key;
  EXPECT_TRUE(
      partyState(display, [](const auto& state) { return state.at("away").as_array().empty(); }));

  bea->closeCleanly();
  ASSERT_TRUE(bea->waitEnded());
  EXPECT_TRUE(HasPlayer(host.port, "bea"));
  EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, "bea"); }, 17s));

  // The host said so, line by line; its log is written off the tick, a
  // moment after the change it tells of.
  for (const char* line :
       {"Player joined: Ann as sparkit from 127.0.0.1", "Match started: pvp with Ann, Bea",
        "Player left: Bea (closed; kept 15 s in case the phone comes back)",
        "Player back: Bea from 127.0.0.1", "Player left: Bea (away time over)"}) {
    EXPECT_TRUE(host.waitForLog(line)) << line << " in\n" << host.errorOutput();
  }
}

TEST_F(PartyFight, ARemovedChildStaysOutUntilLetBackIn) {
  EXPECT_EQ(grownUp("/api/remove", R"({"playerId":"bea"})").status, 200);
  EXPECT_TRUE(bea->waitEnded());
  EXPECT_EQ(bea->closeCode(), 4001);
  EXPECT_FALSE(HasPlayer(host.port, "bea"));
  auto party = ParseObject(grownUp("/api/party").body);
  EXPECT_EQ(party["removed"], (boost::json::array{{{"id", "bea"}, {"name", "Bea"}}}));

  // Play again from the phone: turned away, with the same reason.
  EXPECT_EQ(turnedAwayWith("bea", "Bea"), 4001);

  EXPECT_EQ(grownUp("/api/let-back-in", R"({"playerId":"bea"})").status, 200);
  bea = phone("bea", "Bea");
  EXPECT_TRUE(HasPlayer(host.port, "bea"));
  EXPECT_TRUE(host.waitForLog("Player left: Bea (removed by the grown-up)")) << host.errorOutput();
}

TEST_F(PartyFight, LockedTheGameTurnsAwayNewIdsButTakesBackKnownOnes) {
  ann->send(R"({"type":"LEAVE_ARENA","playerId":"ann"})");
  ASSERT_TRUE(Eventually([&] { return !HasPlayer(host.port, "ann"); }));
  EXPECT_EQ(grownUp("/api/lock", R"({"locked":true})").status, 200);

  EXPECT_EQ(turnedAwayWith("cid", "Cid"), 4002);

  ann->send(joinMessage("ann", "Ann"));
  EXPECT_TRUE(Eventually([&] { return HasPlayer(host.port, "ann"); }));
  EXPECT_TRUE(host.waitForLog("Player left: Ann (left)")) << host.errorOutput();
}

TEST_F(PartyFight, WithTheSurpriseOffAShotAtTheHouseLeavesItAsleep) {
  auto shootAtTheHouse = [&] {
    // The house put right in front of Ann, who faces right.
    const auto snap = Stats(host.port);
    const auto* at = findPlayer(snap, "ann");
    ASSERT_NE(at, nullptr);
    const double x = at->at("x").to_number<double>() + 200;  // its mounds out of reach
    const double y = at->at("y").to_number<double>();
    ann->send(R"({"type":"HOUSE_MOVE","dx":)" + std::to_string(x) + R"(,"dy":)" +
              std::to_string(y) + "}");
    ann->send(R"({"type":"INPUT_MOVE","playerId":"ann","dx":1,"dy":0})");
    ann->send(R"({"type":"INPUT_MOVE","playerId":"ann","dx":0,"dy":0})");
    std::this_thread::sleep_for(400ms);  // the attack's cooldown
    ann->send(R"({"type":"INPUT_ATTACK","playerId":"ann"})");
    std::this_thread::sleep_for(1500ms);
  };
  ASSERT_EQ(grownUp("/api/settings", R"({"surprise":false})").status, 200);
  shootAtTheHouse();
  auto calm = Stats(host.port);
  EXPECT_EQ(calm["mode"], "pvp");
  EXPECT_EQ(calm["house"].at("sleeping"), true);

  // The same shot with the surprise on wakes the guardian.
  ASSERT_EQ(grownUp("/api/settings", R"({"surprise":true})").status, 200);
  shootAtTheHouse();
  EXPECT_EQ(Stats(host.port)["mode"], "boss");
}

TEST_F(PartyFight, TheGrownUpEndsTheMatchAndSetsItsLengthAndTheSound) {
  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));
  EXPECT_TRUE(partyState(display, [](const auto& state) {
    return state.at("volume") == 60 && state.at("muted") == false && state.at("locked") == false;
  }));
  ASSERT_EQ(grownUp("/api/settings", R"({"matchSeconds":60,"volume":35,"muted":true})").status,
            200);
  EXPECT_TRUE(partyState(display, [](const auto& state) {
    return state.at("volume") == 35 && state.at("muted") == true;
  }));
  for (const char* refused : {R"({"matchSeconds":75})", R"({"volume":101})", R"({"muted":1})",
                              R"({"surprise":"no"})", "[]"}) {
    EXPECT_EQ(grownUp("/api/settings", refused).status, 400) << refused;
  }
  auto party = ParseObject(grownUp("/api/party").body);
  EXPECT_EQ(party["matchSeconds"], 60);
  EXPECT_EQ(party["volume"], 35);

  EXPECT_EQ(grownUp("/api/end-match", "{}").body, "{\"ok\":true}\n");
  EXPECT_EQ(Stats(host.port)["phase"], "ended");
  // The next fight runs for the length set.
  ASSERT_TRUE(Eventually([&] { return Stats(host.port)["phase"] == "fighting"; }, 12s));
  EXPECT_EQ(Stats(host.port)["timeLeftSec"], 60);
  EXPECT_TRUE(host.waitForLog("Match over: ")) << host.errorOutput();
  EXPECT_TRUE(host.waitForLog("(ended by the grown-up; time up")) << host.errorOutput();
}

TEST_F(PartyFight, StopTheGameEndsTheHostAsCtrlCDoes) {
  EXPECT_EQ(grownUp("/api/stop", "{}").status, 200);
  EXPECT_TRUE(ann->waitEnded());
  EXPECT_EQ(ann->closeCode(), 1000);
  EXPECT_EQ(host.waitExit(), 0);
  EXPECT_NE(host.errorOutput().find("Gloamfin Kids Arena Host stopping (grown-up's page)"),
            std::string::npos);
}

TEST(PartyHost, MuteAtStartReachesTheDisplay) {
  HostProcess host;
  ASSERT_TRUE(host.startServing({"-mute"}));
  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));
  auto first = display.next();
  ASSERT_TRUE(first && IsSnapshot(*first));
  auto party = display.nextNonSnapshot();
  ASSERT_TRUE(party);
  EXPECT_EQ(*party, R"({"type":"PARTY_STATE","away":[],"locked":false,"volume":60,"muted":true})"
                    "\n");
  // Controllers never get it.
  WsProbe phone;
  ASSERT_TRUE(phone.connect(host.port, "/ws"));
  phone.send(R"({"type":"PING"})");
  EXPECT_EQ(phone.nextNonSnapshot(), "{\"type\":\"PONG\"}\n");
}

}  // namespace
}  // namespace hosttest
