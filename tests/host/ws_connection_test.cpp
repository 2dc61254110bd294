// The WebSocket endpoint as controllers and the display use it.
#include <gtest/gtest.h>

#include "arena_queries.h"
#include "host_process.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

class HostWebSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.startServing());
    realEngine = EngineIsReal(host.port);
  }

  std::unique_ptr<WsProbe> dial(const std::string& target = "/ws") {
    auto probe = std::make_unique<WsProbe>();
    EXPECT_TRUE(probe->connect(host.port, target)) << target;
    return probe;
  }

  std::unique_ptr<WsProbe> joined(const std::string& id, const std::string& target = "/ws") {
    auto probe = dial(target);
    probe->send(R"({"type":"JOIN_ARENA","playerId":")" + id + R"(","playerName":"Pip","specie":"sparkit","element":"fire"})");
    // Without the real engine a join has no visible effect.
    if (realEngine) {
      EXPECT_TRUE(Eventually([&] { return HasPlayer(host.port, id); })) << id;
    }
    return probe;
  }

  double playerX(const std::string& id) {
    auto snap = Stats(host.port);
    for (const auto& player : snap["players"].as_array()) {
      if (player.at("id").as_string() == id) return player.at("x").to_number<double>();
    }
    return -1;
  }

  HostProcess host;
  bool realEngine = false;
};

TEST_F(HostWebSocket, FirstMessageIsASnapshotWhateverTheRole) {
  for (const char* target : {"/ws", "/ws?role=overlay", "/ws?role=phone"}) {
    auto probe = dial(target);
    auto first = probe->next();
    ASSERT_TRUE(first) << target;
    EXPECT_TRUE(IsSnapshot(*first)) << *first;
    EXPECT_EQ(first->back(), '\n');
    EXPECT_EQ(ParseObject(*first)["type"], "ARENA_STATE");
  }
}

TEST_F(HostWebSocket, DisplayGetsEveryTickAndControllersEveryThird) {
  auto display = dial("/ws?role=overlay");
  auto controller = dial("/ws");
  auto lookalike = dial("/ws?role=Overlay");  // the role is matched exactly
  std::thread countController;
  int controllerCount = 0;
  int lookalikeCount = 0;
  std::thread countLookalike([&] { lookalikeCount = lookalike->countMessagesDuring(1000ms); });
  countController = std::thread([&] { controllerCount = controller->countMessagesDuring(1000ms); });
  int displayCount = display->countMessagesDuring(1000ms);
  countController.join();
  countLookalike.join();
  // 62.5 and 20.8 a second; loose bounds for a busy machine.
  EXPECT_GE(displayCount, 30);
  EXPECT_GE(controllerCount, 8);
  EXPECT_GT(displayCount, 2 * controllerCount);
  EXPECT_LT(displayCount, 4 * controllerCount + 4);
  EXPECT_GT(displayCount, 2 * lookalikeCount);
}

TEST_F(HostWebSocket, OnlyAnExactPingIsAnswered) {
  auto probe = dial();
  probe->send(R"({"type":"ping"})");
  probe->send(R"({"type":"Ping"})");
  probe->send(R"({"type":"PING","playerId":"x"})");
  auto reply = probe->nextNonSnapshot();
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, "{\"type\":\"PONG\"}\n");
  EXPECT_FALSE(probe->nextNonSnapshot(300ms)) << "one PING, one PONG";
}

TEST_F(HostWebSocket, ANullMessageIsOfNoKnownTypeAndIgnored) {
  auto probe = dial();
  probe->send("null");
  probe->send(R"({"type":"PING"})");
  auto reply = probe->nextNonSnapshot();
  ASSERT_TRUE(reply) << "the connection ended";
  EXPECT_EQ(*reply, "{\"type\":\"PONG\"}\n");
}

TEST_F(HostWebSocket, BadMessageEndsTheConnectionAndRemovesItsPlayer) {
  const std::string badMessages[] = {
      R"({"type":"INPUT_MOVE","dx":"fast"})",  // wrong JSON type
      "not json",
      "",
      R"(["PING"])",
  };
  int index = 0;
  for (const std::string& bad : badMessages) {
    std::string id = "bad" + std::to_string(index++);
    auto probe = joined(id);
    probe->send(bad);
    EXPECT_TRUE(probe->waitEnded()) << bad;
    if (realEngine) {
      EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, id); })) << bad;
    }
  }
}

TEST_F(HostWebSocket, ClosingAControllerRemovesOnlyItsLastJoinedPlayer) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto probe = joined("first");
  probe->send(R"({"type":"JOIN_ARENA","playerId":"second","playerName":"Bo"})");
  ASSERT_TRUE(Eventually([&] { return HasPlayer(host.port, "second"); }));
  probe->closeCleanly();
  ASSERT_TRUE(probe->waitEnded());
  EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, "second"); }));
  EXPECT_TRUE(HasPlayer(host.port, "first"));
}

TEST_F(HostWebSocket, LeaveRemovesThePlayerButKeepsTheConnection) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto probe = joined("leaver");
  probe->send(R"({"type":"LEAVE_ARENA","playerId":""})");
  EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, "leaver"); }));
  probe->send(R"({"type":"PING"})");
  EXPECT_TRUE(probe->nextNonSnapshot());
}

TEST_F(HostWebSocket, DisplayConnectionNeverRemovesPlayers) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto calm = joined("shown", "/ws?role=overlay");
  calm->closeCleanly();
  ASSERT_TRUE(calm->waitEnded());
  auto broken = joined("shown2", "/ws?role=overlay");
  broken->send("{");
  ASSERT_TRUE(broken->waitEnded());
  // A controller's departure after the display's shows the order of events.
  auto controller = joined("marker");
  controller->closeCleanly();
  ASSERT_TRUE(Eventually([&] { return !HasPlayer(host.port, "marker"); }));
  EXPECT_TRUE(HasPlayer(host.port, "shown"));
  EXPECT_TRUE(HasPlayer(host.port, "shown2"));
}

TEST_F(HostWebSocket, MessagesActOnTheNamedPlayerElseOnTheJoinedOne) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // Each on its own connection: two players start a countdown that
  // freezes the arena, so the moves are checked one player at a time.
  auto probe = joined("mover");
  double start = playerX("mover");
  probe->send(R"({"type":"JOIN_ARENA","playerId":""})");  // changes nothing
  probe->send(R"({"type":"INPUT_MOVE","dx":1})");
  EXPECT_TRUE(Eventually([&] { return playerX("mover") > start + 20; }));
  probe->send(R"({"type":"INPUT_MOVE","dx":0})");
  // Connections are served independently: wait until the release has been
  // run, or it could land after the other connection's move and cancel it.
  probe->send(R"({"type":"PING"})");
  ASSERT_TRUE(probe->nextNonSnapshot());

  auto other = dial();
  other->send(R"({"type":"INPUT_MOVE","playerId":"mover","dx":-1})");
  double before = playerX("mover");
  EXPECT_TRUE(Eventually([&] { return playerX("mover") < before - 20; }));
}

TEST_F(HostWebSocket, AnUnjoinedConnectionMovesNobody) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto player = joined("still");
  double start = playerX("still");
  auto stranger = dial();
  stranger->send(R"({"type":"JOIN_ARENA","playerId":""})");
  stranger->send(R"({"type":"INPUT_MOVE","dx":1})");
  stranger->send(R"({"type":"PING"})");
  ASSERT_TRUE(stranger->nextNonSnapshot());  // both messages have been run
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(playerX("still"), start);
}

TEST_F(HostWebSocket, TwoJoinedPlayersStartTheCountdown) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto one = joined("one");
  auto two = joined("two");
  EXPECT_TRUE(Eventually([&] { return Stats(host.port)["phase"] == "countdown"; }));
  // Snapshots on the wire say so too.
  bool seen = false;
  for (int i = 0; i < 10 && !seen; ++i) {
    auto message = one->next();
    seen = message && ParseObject(*message)["phase"] == "countdown";
  }
  EXPECT_TRUE(seen);
}

TEST_F(HostWebSocket, DisplayMessagesMoveTheHouseAndAMound) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto display = dial("/ws?role=overlay");
  display->send(R"({"type":"HOUSE_MOVE","playerId":"","dx":900,"dy":500})");
  EXPECT_TRUE(Eventually([&] { return Stats(host.port)["house"].at("x") == 900; }));
  display->send(R"({"type":"MOUND_MOVE","playerId":"m2","dx":800,"dy":450})");
  EXPECT_TRUE(Eventually([&] {
    auto snap = Stats(host.port);
    const auto& mound = snap["mounds"].as_array()[1];
    return mound.at("id") == "m2" && mound.at("x") == 800 && mound.at("y") == 450;
  }));
}

TEST_F(HostWebSocket, StalledClientHoldsUpNobodyAndIsStillObeyed) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // A crowd makes snapshots big, so the stalled connection's buffers fill fast.
  auto crowd = dial();
  for (int index = 0; index < 150; ++index) {
    crowd->send(R"({"type":"JOIN_ARENA","playerId":"crowd)" + std::to_string(index) + R"("})");
  }
  crowd->send(R"({"type":"PING"})");
  ASSERT_TRUE(crowd->nextNonSnapshot(5s));

  auto stalled = dial("/ws?role=overlay");
  ASSERT_TRUE(stalled->next());
  stalled->pauseReading();
  auto watcher = dial("/ws?role=overlay");
  // Long enough for the stalled writes to fill every buffer and pass their
  // 2 s deadline; the watcher keeps getting every tick meanwhile.
  for (int second = 0; second < 5; ++second) {
    EXPECT_GE(watcher->countMessagesDuring(1000ms), 30) << "second " << second;
  }
  // The stalled client is still heard.
  stalled->send(R"({"type":"JOIN_ARENA","playerId":"late"})");
  EXPECT_TRUE(Eventually([&] { return HasPlayer(host.port, "late"); }));
  // Once a write has timed out the connection gets nothing more, not even a PONG.
  stalled->resumeReading();
  while (stalled->next(500ms)) {
  }
  stalled->send(R"({"type":"PING"})");
  EXPECT_FALSE(stalled->next(500ms));
  EXPECT_FALSE(stalled->waitEnded(10ms));
}

}  // namespace
}  // namespace hosttest
