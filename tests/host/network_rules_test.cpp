// The host's rules for whom it serves, tried directly: which web pages may
// drive the game, and which discovery requests are answered how often.
#include <gtest/gtest.h>

#include "host/net/discovery_limits.h"
#include "host/net/origin_check.h"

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

TEST(HostCheck, OnlyThisMachinesOwnNamesAndAddressesOpenTheGrownUpsPage) {
  struct Case {
    const char* host;
    const char* local;  // the address the request came in on
    bool thisMachine;
  };
  const Case cases[] = {
      {"127.0.0.1:47852", "127.0.0.1", true},
      {"LocalHost:47852", "127.0.0.1", true},
      {"[::1]:47852", "::1", true},
      {"192.168.1.20:47852", "192.168.1.20", true},  // the PC's own network address
      {"192.168.1.20", "192.168.1.20", true},
      {"[FE80::1]:47852", "fe80::1", true},
      {"192.168.1.21:47852", "192.168.1.20", false},  // another machine's address
      {"evil.example:47852", "192.168.1.20", false},  // rebinding
      {"192.168.1.20.nip.io:47852", "192.168.1.20", false},
      {"localhost.evil.example", "127.0.0.1", false},
      {"[::1", "::1", false},
      {"", "192.168.1.20", false},
      {"192.168.1.20:47852", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HostNamesThisMachine(c.host, c.local), c.thisMachine) << c.host << " / " << c.local;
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
  // A burst of fifty is answered in full, the next request not.
  for (int index = 0; index < 50; ++index) EXPECT_TRUE(budget.take(start)) << index;
  EXPECT_FALSE(budget.take(start + 999ms));
  // A second after the first answers, their places come free one by one.
  EXPECT_TRUE(budget.take(start + 1s));
  EXPECT_TRUE(budget.take(start + 1s));
  // Asked steadily, 100 a second: every other one is answered, and no
  // one-second window ever holds more than fifty answers.
  std::vector<std::chrono::steady_clock::time_point> answered;
  for (int step = 0; step < 1000; ++step) {
    auto now = start + 2s + step * 10ms;
    if (budget.take(now)) answered.push_back(now);
  }
  for (size_t index = 50; index < answered.size(); ++index)
    EXPECT_GE(answered[index] - answered[index - 50], 1s);
  EXPECT_NEAR(static_cast<double>(answered.size()), 500, 10);
}

}  // namespace
}  // namespace host
