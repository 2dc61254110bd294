// The display session lock on Windows: one display per session, and a later
// start hands its host address to the running one.
#include <gtest/gtest.h>

#include "overlay/platform/instance_lock.h"

namespace overlay {
namespace {

TEST(WindowsDisplaySessionTest, SecondClaimHandsItsAddressToTheFirstAndTheLockEndsWithIt) {
  auto first = ClaimDisplaySession("ws://127.0.0.1:47851/ws?role=overlay");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->HostURL(), "ws://127.0.0.1:47851/ws?role=overlay");

  EXPECT_EQ(ClaimDisplaySession("ws://127.0.0.1:50000/ws?role=overlay"), nullptr);
  EXPECT_EQ(first->HostURL(), "ws://127.0.0.1:50000/ws?role=overlay");
  EXPECT_EQ(ClaimDisplaySession("ws://127.0.0.1:50001/ws?role=overlay"), nullptr);
  EXPECT_EQ(first->HostURL(), "ws://127.0.0.1:50001/ws?role=overlay");

  first.reset();
  // Free again, and the address left behind does not win over the new one.
  auto next = ClaimDisplaySession("ws://127.0.0.1:47900/ws?role=overlay");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->HostURL(), "ws://127.0.0.1:47900/ws?role=overlay");
}

}  // namespace
}  // namespace overlay
