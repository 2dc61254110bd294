// The WebSocket endpoint as controllers and the display use it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "arena_queries.h"
#include "host_process.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

class HostWebSocket : public ::testing::Test {
 protected:
  // A phone's going takes its players out at once here: what these tests
  // follow is which connection's end releases a player (the party tests
  // keep players for their time away).
  void SetUp() override {
    ASSERT_TRUE(host.startServing({}, {"GLOAMFIN_AWAY_SECONDS=0"}));
    realEngine = EngineIsReal(host.port);
  }

  // `from` is the loopback address the connection comes from: all of
  // 127.0.0.0/8 reaches the host, each address a device of its own.
  std::unique_ptr<WsProbe> dial(const std::string& target = "/ws",
                                const std::string& from = "127.0.0.1") {
    auto probe = std::make_unique<WsProbe>();
    EXPECT_TRUE(probe->connect(host.port, target, 3s, from)) << target << " from " << from;
    return probe;
  }

  std::unique_ptr<WsProbe> joined(const std::string& id, const std::string& target = "/ws",
                                  const std::string& from = "127.0.0.1") {
    auto probe = dial(target, from);
    probe->send(joinMessage(id));
    // Without the real engine a join has no visible effect.
    if (realEngine) {
      EXPECT_TRUE(Eventually([&] { return HasPlayer(host.port, id); })) << id;
    }
    return probe;
  }

  static std::string joinMessage(const std::string& id, const std::string& name = "Pip",
                                 const std::string& specie = "sparkit") {
    return R"({"type":"JOIN_ARENA","playerId":")" + id + R"(","playerName":")" + name +
           R"(","specie":")" + specie + R"(","element":"fire"})";
  }

  // Once the PING is answered, every message sent before it has been run.
  static void settle(WsProbe& probe) { ASSERT_TRUE(PingAnswered(probe)); }

  boost::json::object player(const std::string& id) {
    auto snap = Stats(host.port);
    for (const auto& entry : snap["players"].as_array()) {
      if (entry.at("id").as_string() == id) return entry.as_object();
    }
    return {};
  }

  double playerX(const std::string& id) {
    auto found = player(id);
    return found.contains("x") ? found.at("x").to_number<double>() : -1;
  }

  size_t playerCount() { return PlayerIds(Stats(host.port)).size(); }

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

TEST_F(HostWebSocket, ClosingAControllerRemovesEveryPlayerItJoined) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto many = joined("first");
  many->send(R"({"type":"JOIN_ARENA","playerId":"second","playerName":"Bo"})");
  ASSERT_TRUE(Eventually([&] { return HasPlayer(host.port, "second"); }));
  many->closeCleanly();
  ASSERT_TRUE(many->waitEnded());
  EXPECT_TRUE(Eventually(
      [&] { return !HasPlayer(host.port, "first") && !HasPlayer(host.port, "second"); }));
}

// A phone that redials before its old connection is found dead joins again
// on the new one: the old one's end leaves the child playing.
TEST_F(HostWebSocket, APlayerLeavesWithTheLastConnectionThatJoinedIt) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto stale = joined("phone");
  // Only the old connection has this one: its going shows the close was handled.
  stale->send(R"({"type":"JOIN_ARENA","playerId":"solo","playerName":"Bo"})");
  ASSERT_TRUE(Eventually([&] { return HasPlayer(host.port, "solo"); }));
  auto fresh = joined("phone");
  // Messages of one connection run in order: once the PING is answered,
  // the new connection's join has been handled.
  fresh->send(R"({"type":"PING"})");
  ASSERT_TRUE(fresh->nextNonSnapshot());
  stale->closeCleanly();
  ASSERT_TRUE(stale->waitEnded());
  ASSERT_TRUE(Eventually([&] { return !HasPlayer(host.port, "solo"); }));
  EXPECT_TRUE(HasPlayer(host.port, "phone"));
  fresh->closeCleanly();
  ASSERT_TRUE(fresh->waitEnded());
  EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, "phone"); }));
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
  auto probe = joined("mover");
  double start = playerX("mover");
  probe->send(R"({"type":"JOIN_ARENA","playerId":""})");  // changes nothing
  probe->send(R"({"type":"INPUT_MOVE","dx":1})");
  EXPECT_TRUE(Eventually([&] { return playerX("mover") > start + 20; }));
  probe->send(R"({"type":"INPUT_MOVE","playerId":"mover","dx":-1})");
  double before = playerX("mover");
  EXPECT_TRUE(Eventually([&] { return playerX("mover") < before - 20; }));
}

// Every snapshot lists every id; naming one is not enough to steer or
// remove that child, from this device or another.
TEST_F(HostWebSocket, AConnectionActsOnlyOnPlayersItJoinedItself) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto owner = joined("kid");
  // The owner's own second player shows its messages still name players.
  owner->send(joinMessage("kid2"));
  ASSERT_TRUE(Eventually([&] { return HasPlayer(host.port, "kid2"); }));
  owner->send(R"({"type":"LEAVE_ARENA","playerId":"kid2"})");
  ASSERT_TRUE(Eventually([&] { return !HasPlayer(host.port, "kid2"); }));
  const double start = playerX("kid");

  for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
    // Joining nobody, so that the arena stays in the warm-up, where the
    // child moves and shoots freely.
    auto stranger = dial("/ws", from);
    for (const char* type : {"INPUT_MOVE", "INPUT_ATTACK", "INPUT_ULTIMATE", "LEAVE_ARENA"}) {
      stranger->send(std::string(R"({"type":")") + type + R"(","playerId":"kid","dx":1})");
    }
    // A display's messages about a player are held to the same rule.
    auto display = dial("/ws?role=overlay", from);
    display->send(R"({"type":"INPUT_MOVE","playerId":"kid","dx":1})");
    display->send(R"({"type":"LEAVE_ARENA","playerId":"kid"})");
    settle(*stranger);
    settle(*display);
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(HasPlayer(host.port, "kid")) << from;
    EXPECT_EQ(playerX("kid"), start) << from;
    EXPECT_TRUE(Stats(host.port)["projectiles"].as_array().empty()) << from;
  }
}

// A join the arena refuses (an id or species over 64 bytes, the boss's id)
// leaves the connection as it was: its moves still drive its player.
TEST_F(HostWebSocket, ARefusedJoinLeavesTheConnectionAsItWas) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  const std::string longText(65, 'k');
  const std::string refused[] = {
      joinMessage(longText),
      joinMessage("other", "Pip", longText),
      joinMessage("boss_1"),
  };
  auto probe = joined("kid");
  for (const std::string& join : refused) {
    probe->send(join);
    const double start = playerX("kid");
    probe->send(R"({"type":"INPUT_MOVE","dx":1})");
    EXPECT_TRUE(Eventually([&] { return playerX("kid") > start + 20; })) << join;
    probe->send(R"({"type":"INPUT_MOVE","dx":0})");
    settle(*probe);
  }
  EXPECT_EQ(playerCount(), 1u);
}

// Only joins the arena took count: a connection whose join of an id was
// refused does not keep that id's player once its real owner has gone.
TEST_F(HostWebSocket, ARefusedJoinHoldsNoPlayer) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto refusedFirst = dial();
  refusedFirst->send(joinMessage("kid", "Pip", std::string(65, 's')));
  settle(*refusedFirst);
  auto owner = joined("kid");
  owner->closeCleanly();
  ASSERT_TRUE(owner->waitEnded());
  EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, "kid"); }));
}

// One connection, of either role, brings in at most 16 players; a
// controller's go with it, so it cannot fill the arena for good.
TEST_F(HostWebSocket, AConnectionJoinsAtMostSixteenPlayers) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  for (const char* target : {"/ws", "/ws?role=overlay"}) {
    const std::string prefix = std::string(target) + "#";
    auto probe = dial(target);
    for (int index = 0; index < 40; ++index) {
      probe->send(joinMessage(prefix + std::to_string(index)));
    }
    settle(*probe);
    const auto ids = PlayerIds(Stats(host.port));
    const auto joinedHere = std::count_if(
        ids.begin(), ids.end(), [&](const std::string& id) { return id.starts_with(prefix); });
    EXPECT_EQ(joinedHere, 16) << target;
    // The first sixteen are the ones kept, and rejoining one of them still works.
    EXPECT_TRUE(HasPlayer(host.port, prefix + "15")) << target;
    EXPECT_FALSE(HasPlayer(host.port, prefix + "16")) << target;
    probe->send(joinMessage(prefix + "0", "Renamed"));
    EXPECT_TRUE(Eventually([&] { return player(prefix + "0")["name"] == "Renamed"; })) << target;
    // Leaving one makes room for another.
    probe->send(R"({"type":"LEAVE_ARENA","playerId":")" + prefix + R"(0"})");
    probe->send(joinMessage(prefix + "new"));
    EXPECT_TRUE(Eventually([&] { return HasPlayer(host.port, prefix + "new"); })) << target;
    probe->closeCleanly();
    ASSERT_TRUE(probe->waitEnded());
  }
  // The controller's players left with it; the display's stay.
  EXPECT_TRUE(Eventually([&] { return playerCount() == 16; }));
}

// Any connection can call itself a display: one from the network takes
// its players with it as a phone does, only the display on this machine
// keeps them.
TEST_F(HostWebSocket, ADisplayFromTheNetworkTakesItsPlayersWithIt) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  const std::string lan = FirstLanAddress();
  if (lan.empty()) GTEST_SKIP() << "no network address besides loopback";
  auto fake = dial("/ws?role=overlay", lan);
  for (const char* id : {"far1", "far2"}) fake->send(joinMessage(id));
  settle(*fake);
  ASSERT_TRUE(HasPlayer(host.port, "far1"));
  fake->closeCleanly();
  ASSERT_TRUE(fake->waitEnded());
  // Kept for their time away, as a phone's would be, then gone.
  EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, "far1"); }, 20s));
  EXPECT_FALSE(HasPlayer(host.port, "far2"));
}

// The same phone redialling comes from the same address; another device
// cannot take over an id that an open connection holds.
TEST_F(HostWebSocket, AnIdHeldFromOneAddressCannotBeJoinedFromAnother) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  auto owner = joined("kid");  // from 127.0.0.1, named "Pip"
  auto other = dial("/ws", "127.0.0.2");
  other->send(joinMessage("kid", "Evil"));
  const double start = playerX("kid");
  other->send(R"({"type":"INPUT_MOVE","dx":1})");
  settle(*other);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(player("kid")["name"], "Pip");
  EXPECT_EQ(playerX("kid"), start);
  // The refused join holds nothing: the owner's end takes the player out.
  owner->closeCleanly();
  ASSERT_TRUE(owner->waitEnded());
  ASSERT_TRUE(Eventually([&] { return !HasPlayer(host.port, "kid"); }));
  // With no open connection holding it, the id is free for anyone.
  other->send(joinMessage("kid", "Next"));
  EXPECT_TRUE(Eventually([&] { return player("kid")["name"] == "Next"; }));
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

TEST_F(HostWebSocket, StalledClientHoldsUpNobodyAndIsClosedSoThatItRedials) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // A crowd makes snapshots big, so the stalled connection's buffers fill fast.
  std::vector<std::unique_ptr<WsProbe>> crowd;
  for (int index = 0; index < 150; ++index) {
    if (index % 15 == 0) crowd.push_back(dial());
    crowd.back()->send(R"({"type":"JOIN_ARENA","playerId":"crowd)" + std::to_string(index) +
                       R"("})");
  }
  for (auto& member : crowd) settle(*member);

  auto stalled = dial("/ws?role=overlay");
  ASSERT_TRUE(stalled->next());
  stalled->pauseReading();
  auto watcher = dial("/ws?role=overlay");
  // Long enough for the stalled writes to fill every buffer and pass their
  // 2 s deadline; the watcher keeps getting every tick meanwhile.
  for (int second = 0; second < 5; ++second) {
    EXPECT_GE(watcher->countMessagesDuring(1000ms), 30) << "second " << second;
  }
  // Once it reads again it finds the connection closed, after what the
  // buffers still held.
  stalled->resumeReading();
  EXPECT_TRUE(stalled->waitEnded(10s));
  // Dialling again brings fresh snapshots at the full rate.
  auto redialled = dial("/ws?role=overlay");
  auto first = redialled->next();
  ASSERT_TRUE(first);
  EXPECT_TRUE(IsSnapshot(*first));
  EXPECT_GE(redialled->countMessagesDuring(1000ms), 30);
}

TEST_F(HostWebSocket, MessagesOver64KiBAreRefusedWith1009) {
  // The padding goes under a key the decoder ignores.
  auto padded = [](size_t size) {
    std::string head = R"({"type":"PING","pad":")";
    std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
  };
  auto largest = dial();
  largest->send(padded(64 * 1024));
  EXPECT_TRUE(largest->nextNonSnapshot(5s));
  auto tooLarge = dial();
  tooLarge->send(padded(64 * 1024 + 1));
  ASSERT_TRUE(tooLarge->waitEnded(5s));
  EXPECT_EQ(tooLarge->closeCode(), 1009);
}

// What a PING flood without reading the PONGs came to.
struct FloodOutcome {
  size_t sentBytes = 0;
  bool hostClosed = false;
};

// Sends PINGs as fast as the host takes them, for at most `span`, and
// reads the PONGs slowly.
FloodOutcome FloodWithPings(int port, std::chrono::milliseconds span) {
  FloodOutcome outcome;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return outcome;
  int small = 64 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return outcome;
  }
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  ::send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
  std::string answer;
  char byte = 0;
  while (answer.find("\r\n\r\n") == std::string::npos && ::recv(fd, &byte, 1, 0) == 1)
    answer.push_back(byte);
  // A masked text frame; the all-zero mask leaves the payload as it is.
  const std::string ping = R"({"type":"PING"})";
  std::string frame = {'\x81', static_cast<char>(0x80 | ping.size()), 0, 0, 0, 0};
  frame += ping;
  std::string burst;
  for (int index = 0; index < 1000; ++index) burst += frame;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  size_t offset = 0;
  const auto end = std::chrono::steady_clock::now() + span;
  auto nextRead = std::chrono::steady_clock::now();
  char sink[2048];
  while (std::chrono::steady_clock::now() < end) {
    // Reads slowly (about 100 KB a second), so that no write of the host
    // ever waits long enough to be given up.
    if (std::chrono::steady_clock::now() >= nextRead) {
      ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
      nextRead += 20ms;
    }
    ssize_t written = ::send(fd, burst.data() + offset, burst.size() - offset, MSG_NOSIGNAL);
    if (written > 0) {
      outcome.sentBytes += static_cast<size_t>(written);
      offset = (offset + static_cast<size_t>(written)) % burst.size();
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      outcome.hostClosed = true;
      break;
    }
    pollfd waiting{fd, POLLOUT, 0};
    ::poll(&waiting, 1, 20);
  }
  ::close(fd);
  return outcome;
}

TEST_F(HostWebSocket, PingsFromASlowReaderDoNotPileUpReplies) {
  // Without a bound every unwritten PONG waits in the host (tens of
  // thousands a second); with one the host stops reading that connection
  // after a few, or closes it once a write has waited 2 s.
  const long before = host.residentKiB();
  FloodOutcome outcome = FloodWithPings(host.port, 8s);
  const long grown = host.residentKiB() - before;
  EXPECT_LT(grown, 4 * 1024) << outcome.sentBytes
                             << " bytes of PINGs taken, closed: " << outcome.hostClosed;
  auto other = dial();
  EXPECT_TRUE(other->next());
}

}  // namespace
}  // namespace hosttest
