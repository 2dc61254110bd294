// The party around the match, against the real host: the ultimate's
// damage, phones that come back, and the grown-up's controls.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace hosttest
