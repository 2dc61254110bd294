// The controller bot tool against a real host.
#include <gtest/gtest.h>

#include "arena_queries.h"
#include "host_process.h"

namespace hosttest {
namespace {

TEST(ControllerBots, JoinPlayAndLeaveWhenDone) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  HostProcess bots;
  ASSERT_TRUE(bots.start({"--port", std::to_string(host.port), "--clients", "3", "--prefix", "t", "--duration", "1.5"},
                         {}, BOT_PROGRAM_PATH));
  ASSERT_TRUE(Eventually([&] { return PlayerIds(Stats(host.port)).size() == 3; }));
  auto snap = Stats(host.port);
  const auto& first = snap["players"].as_array()[0].as_object();
  EXPECT_EQ(first.at("id"), "t-1");
  EXPECT_EQ(first.at("name"), "Bot 1");
  // Three players start a match; the bots keep playing through it.
  EXPECT_TRUE(Eventually([&] { return Stats(host.port)["phase"] != "warm_up"; }));
  EXPECT_EQ(bots.waitExit(), 0);
  EXPECT_NE(bots.errorOutput().find("3 clients, 3 connects, 0 failures"), std::string::npos) << bots.errorOutput();
  EXPECT_TRUE(Eventually([&] { return PlayerIds(Stats(host.port)).empty(); }));
}

}  // namespace
}  // namespace hosttest
