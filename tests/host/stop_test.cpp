// How the host stops: on SIGINT or SIGTERM it closes every WebSocket with a
// normal close frame, stops, and exits 0; a client that never answers the
// close does not hold it up for long, and a second signal ends it at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>

#include "arena_queries.h"
#include "host_process.h"
#include "net_probes.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

// Generous: a loaded 2-core machine may be slow to schedule the host.
constexpr auto exitWait = 15s;

struct SignalCase {
  int signal;
  const char* name;
};

TEST(HostStop, EachStopSignalEndsTheHostWithZero) {
  for (const SignalCase& c : {SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGINT, "SIGINT"}}) {
    HostProcess host;
    ASSERT_TRUE(host.startServing()) << c.name;
    host.sendSignal(c.signal);
    EXPECT_EQ(host.waitExit(exitWait), 0) << c.name << "\n" << host.errorOutput();
    EXPECT_NE(host.errorOutput().find(std::string("stopping (") + c.name + ")"), std::string::npos)
        << host.errorOutput();
  }
}

// Phones and the display see the game end, not a lost connection.
TEST(HostStop, OpenWebSocketsGetANormalCloseFrame) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  WsProbe controller;
  WsProbe display;
  ASSERT_TRUE(controller.connect(host.port, "/ws"));
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));
  // Both registered: each has had its first snapshot.
  ASSERT_TRUE(controller.next(5s));
  ASSERT_TRUE(display.next(5s));
  host.sendSignal(SIGTERM);
  ASSERT_TRUE(controller.waitEnded(exitWait));
  ASSERT_TRUE(display.waitEnded(exitWait));
  EXPECT_EQ(controller.closeCode(), 1000);
  EXPECT_EQ(display.closeCode(), 1000);
  EXPECT_EQ(host.waitExit(exitWait), 0) << host.errorOutput();
}

// The state letter of /proc/PID/stat ('T' once stopped), or 0.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t afterName = line.rfind(") ");
  return afterName == std::string::npos || afterName + 2 >= line.size() ? 0 : line[afterName + 2];
}

bool dialSilentClient(TcpProbe& probe, int port) {
  if (!probe.connect(port)) return false;
  probe.send(
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  return probe.receive(5s).starts_with("HTTP/1.1 101");
}

// A host with a client that upgraded by hand, then reads nothing and never
// answers a close.
class HostStopWithSilentClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.startServing());
    ASSERT_TRUE(dialSilentClient(silent, host.port));
  }

  HostProcess host;
  TcpProbe silent;
};

TEST_F(HostStopWithSilentClient, TheStopDoesNotWaitLongForIt) {
  host.sendSignal(SIGTERM);
  // It waits about 1.5 s for the answer; without a bound it would wait forever.
  EXPECT_EQ(host.waitExit(exitWait), 0) << host.errorOutput();
}

// Frozen, the host gets both signals at once: the first starts the stop
// (which the silent client keeps going for a while), the second ends the
// process then and there, by that signal.
TEST_F(HostStopWithSilentClient, ASecondSignalDuringTheStopEndsTheHostAtOnce) {
  host.sendSignal(SIGSTOP);
  ASSERT_TRUE(Eventually([&] { return processState(host.pid()) == 'T'; }, 10s));
  host.sendSignal(SIGTERM);
  host.sendSignal(SIGINT);
  host.sendSignal(SIGCONT);
  std::optional<int> status = host.waitExit(exitWait);
  ASSERT_TRUE(status) << host.errorOutput();
  EXPECT_TRUE(*status == 128 + SIGINT || *status == 128 + SIGTERM) << *status << "\n"
                                                                   << host.errorOutput();
}

}  // namespace
}  // namespace hosttest
