// The controller bot tool against a real host.
#include <gtest/gtest.h>

#include <algorithm>

#include "arena_queries.h"
#include "host_process.h"

namespace hosttest {
namespace {

TEST(ControllerBots, JoinPlayAndLeaveWhenDone) {
  HostProcess host;
  // Bots that are done go at once, without time away.
  ASSERT_TRUE(host.startServing({}, {"GLOAMFIN_AWAY_SECONDS=0"}));
  HostProcess bots;
  ASSERT_TRUE(bots.start(
      {"--port", std::to_string(host.port), "--clients", "3", "--prefix", "t", "--duration", "1.5"},
      {}, BOT_PROGRAM_PATH));
  ASSERT_TRUE(Eventually([&] { return PlayerIds(Stats(host.port)).size() == 3; }));
  // The bots connect in any order; each joins under its own id and name.
  auto snap = Stats(host.port);
  std::vector<std::string> joined;
  for (const auto& player : snap["players"].as_array()) {
    std::string id(player.at("id").as_string());
    EXPECT_EQ(std::string(player.at("name").as_string()), "Bot " + id.substr(2)) << id;
    joined.push_back(id);
  }
  std::sort(joined.begin(), joined.end());
  EXPECT_EQ(joined, (std::vector<std::string>{"t-1", "t-2", "t-3"}));
  // Three players start a match; the bots keep playing through it.
  EXPECT_TRUE(Eventually([&] { return Stats(host.port)["phase"] != "warm_up"; }));
  EXPECT_EQ(bots.waitExit(), 0);
  EXPECT_NE(bots.errorOutput().find("3 clients, 3 connects, 0 failures"), std::string::npos)
      << bots.errorOutput();
  EXPECT_TRUE(Eventually([&] { return PlayerIds(Stats(host.port)).empty(); }));
}

}  // namespace
}  // namespace hosttest
