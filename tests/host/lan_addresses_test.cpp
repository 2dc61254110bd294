// Which of the machine's addresses the join lines name, and in what order.
#include <gtest/gtest.h>

#include "host/platform/lan_addresses.h"

namespace {

constexpr unsigned long ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (static_cast<unsigned long>(a) << 24) | (b << 16) | (c << 8) | d;
}

TEST(LanAddresses, KeepsReachableOnesPrivateFirstEachOnce) {
  const std::vector<unsigned long> listed = {
      ip(127, 0, 0, 1),                          // loopback
      ip(203, 0, 113, 9),                        // public: reachable, but after the home network
      ip(169, 254, 3, 4),                        // link-local: no phone gets there
      ip(192, 168, 1, 20),                       // the home Wi-Fi
      ip(0, 0, 0, 0),                            // unspecified
      ip(10, 0, 0, 7),     ip(192, 168, 1, 20),  // the same address on a second interface
      ip(172, 16, 5, 1),   ip(172, 32, 0, 1),    // just outside 172.16/12: not private
      ip(127, 1, 2, 3),
  };
  EXPECT_EQ(host::OrderReachable(listed),
            (std::vector<std::string>{"192.168.1.20", "10.0.0.7", "172.16.5.1", "203.0.113.9",
                                      "172.32.0.1"}));
  EXPECT_TRUE(host::OrderReachable({ip(127, 0, 0, 1), ip(169, 254, 0, 1)}).empty());
}

}  // namespace
