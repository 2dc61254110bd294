// The host's rules for whom it serves, tried directly: which web pages may
// drive the game, and which discovery requests are answered how often.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/net/discovery_limits.h"
#include "host/net/origin_check.h"
#include "host/net/peer_connections.h"

namespace host {
namespace {

using namespace std::chrono_literals;

TEST(OriginCheck, OnlyPagesOfTheHostsOwnNameMayDriveIt) {
  struct Case {
    const char* origin;
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"http://192.168.1.20:8080", "192.168.1.20:47851", true},  // the web port's controller page
      {"http://192.168.1.20", "192.168.1.20:47851", true},
      {"https://192.168.1.20:443", "192.168.1.20", true},
      {"http://Arena.Local:80", "arena.local:47851", true},
      {"http://[fe80::1]:8080", "[FE80::1]:47851", true},
      {"http://192.168.1.21:47851", "192.168.1.20:47851", false},
      {"http://evil.example", "192.168.1.20:47851", false},
      {"http://192.168.1.20.evil.example", "192.168.1.20:47851", false},
      {"http://evil.example/192.168.1.20", "192.168.1.20:47851", false},
      {"http://192.168.1.20@evil.example", "192.168.1.20:47851", false},
      {"http://[fe80::1]:8080", "fe80::1", false},
      {"null", "192.168.1.20:47851", false},  // sandboxed frames, local files
      {"192.168.1.20", "192.168.1.20:47851", false},
      {"http://", "", false},
      {"http://192.168.1.20", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameHostOrigin(c.origin, c.host), c.allowed) << c.origin << " / " << c.host;
}

TEST(OriginCheck, OnlyThisMachinesNamesCountAsItsHost) {
  const MachineNames machine{"Den-PC", {"192.168.1.20", "10.0.0.7"}};
  struct Case {
    const char* host;
    bool ours;
  };
  const Case cases[] = {
      {"192.168.1.20:47851", true},
      {"10.0.0.7", true},
      {"127.0.0.1:47851", true},
      {"127.3.4.5", true},
      {"[::1]:47852", true},
      {"localhost:47851", true},
      {"LOCALHOST", true},
      {"den-pc:47851", true},
      {"Den-PC.local:47852", true},
      {"den-pc.LOCAL", true},
      {"evil.example:47851", false},  // a page's own name, pointed at this machine
      {"192.168.1.21:47851", false},
      {"192.168.1.2", false},
      {"den-pc.evil.example", false},
      {"den-pc.local.evil.example", false},
      {"den-pcx", false},
      {".local", false},
      {"127.0.0.01", false},  // not how a browser writes an address
      {"127.1", false},
      {"127.0.0.1.evil.example", false},
      {"0177.0.0.1", false},
      {"", false},
      {"[::2]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HostNamesThisMachine(c.host, machine), c.ours) << c.host;
  // Without a name the system could tell, only addresses and localhost count.
  EXPECT_FALSE(HostNamesThisMachine(".local", MachineNames{}));
  EXPECT_TRUE(HostNamesThisMachine("localhost", MachineNames{}));
  // The origin rule holds as well: the same host, and it is this machine.
  EXPECT_TRUE(OriginAllowed("http://den-pc.local:47852", "den-pc.local:47851", machine));
  EXPECT_FALSE(OriginAllowed("http://evil.example", "evil.example:47851", machine));
  EXPECT_FALSE(OriginAllowed("http://localhost", "127.0.0.1:47851", machine));
}

TEST(DiscoveryLimits, OnlyLocalNetworkSendersAreAnswered) {
  struct Case {
    uint32_t address;
    bool local;
  };
  auto ip = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
  };
  const Case cases[] = {
      {ip(127, 0, 0, 1), true},        {ip(127, 255, 255, 255), true},
      {ip(10, 0, 0, 1), true},         {ip(10, 255, 255, 254), true},
      {ip(172, 16, 0, 1), true},       {ip(172, 31, 255, 255), true},
      {ip(192, 168, 0, 1), true},      {ip(192, 168, 255, 255), true},
      {ip(169, 254, 3, 4), true},      {ip(172, 15, 255, 255), false},
      {ip(172, 32, 0, 0), false},      {ip(192, 169, 0, 1), false},
      {ip(192, 167, 255, 255), false}, {ip(169, 253, 0, 1), false},
      {ip(11, 0, 0, 1), false},        {ip(8, 8, 8, 8), false},
      {ip(0, 0, 0, 0), false},         {ip(255, 255, 255, 255), false},
      {ip(100, 64, 0, 1), false},      {ip(224, 0, 0, 1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLocalNetworkAddress(c.address), c.local)
        << (c.address >> 24) << "." << (c.address >> 16 & 255) << "." << (c.address >> 8 & 255)
        << "." << (c.address & 255);
  }
}

TEST(DiscoveryLimits, NoMoreThanFiftyAnswersInAnySecond) {
  AnswerBudget budget;
  const auto start = std::chrono::steady_clock::now();
  // Ten phones at once, each asking often: a burst of fifty is answered in
  // full, the next request not.
  auto phone = [](int index) { return 0xC0A80100u + static_cast<uint32_t>(index % 10); };
  for (int index = 0; index < 50; ++index) EXPECT_TRUE(budget.take(phone(index), start)) << index;
  EXPECT_FALSE(budget.take(phone(0), start + 999ms));
  EXPECT_FALSE(budget.take(0xC0A80199u, start + 999ms));  // a new phone too
  // A second after the first answers, their places come free one by one.
  EXPECT_TRUE(budget.take(phone(0), start + 1s));
  EXPECT_TRUE(budget.take(phone(1), start + 1s));
  // Asked steadily, 100 a second by many phones: every other one is
  // answered, and no one-second window ever holds more than fifty answers.
  std::vector<std::chrono::steady_clock::time_point> answered;
  for (int step = 0; step < 1000; ++step) {
    auto now = start + 2s + step * 10ms;
    if (budget.take(phone(step), now)) answered.push_back(now);
  }
  for (size_t index = 50; index < answered.size(); ++index)
    EXPECT_GE(answered[index] - answered[index - 50], 1s);
  EXPECT_NEAR(static_cast<double>(answered.size()), 500, 10);
}

TEST(DiscoveryLimits, OneSenderGetsFiveAnswersASecondAndLeavesTheRest) {
  AnswerBudget budget;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t flooder = 0xC0A80102;
  const uint32_t phone = 0xC0A80103;
  int flooderAnswers = 0;
  int phoneAnswers = 0;
  // The flooder asks every millisecond for 4 s, the phone every 250 ms.
  for (int step = 0; step < 4000; ++step) {
    const auto now = start + step * 1ms;
    flooderAnswers += budget.take(flooder, now);
    if (step % 250 == 0) phoneAnswers += budget.take(phone, now);
  }
  EXPECT_EQ(flooderAnswers, 4 * 5);
  EXPECT_EQ(phoneAnswers, 16);
}

// Past its cap an address's oldest waiting connection makes way; one that
// is being answered, or an open WebSocket, never does.
TEST(PeerConnections, TheOldestWaitingConnectionMakesWay) {
  auto peers = std::make_shared<PeerConnections>();
  std::vector<int> closed;
  std::vector<std::shared_ptr<PeerConnections::Slot>> slots;
  auto open = [&](const std::string& peer, int index) {
    auto admission = peers->admit(peer, [&closed, index] { closed.push_back(index); });
    if (admission.evicted) admission.evicted();
    if (admission.slot) slots.push_back(admission.slot);
    return admission;
  };
  for (int index = 0; index < 64; ++index) ASSERT_TRUE(open("10.0.0.2", index).slot);
  slots[0]->setWaiting(false);              // answering
  EXPECT_TRUE(open("10.0.0.3", 100).slot);  // another address is not affected
  auto over = open("10.0.0.2", 64);
  ASSERT_TRUE(over.slot);
  EXPECT_EQ(closed, std::vector<int>{1});
  ASSERT_TRUE(over.logLine);
  EXPECT_FALSE(open("10.0.0.2", 65).logLine) << "said once a minute";
  EXPECT_EQ(closed, (std::vector<int>{1, 2}));
  // With none of them waiting, a new one is turned away instead.
  for (auto& slot : slots) slot->setWaiting(false);
  EXPECT_FALSE(open("10.0.0.2", 66).slot);
  EXPECT_EQ(closed.size(), 2u);
  // Places come back as connections end.
  EXPECT_EQ(peers->openCount(), 67u);
  over = {};
  slots.clear();
  EXPECT_EQ(peers->openCount(), 0u);
  EXPECT_EQ(peers->openFrom("10.0.0.2"), 0u);
}

}  // namespace
}  // namespace host
