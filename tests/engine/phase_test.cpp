// Match phases, modes and the event log.
#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing_support::runFor;

TEST(EnginePhases, FreshEngineWaitsInWarmUp) {
  ArenaEngine e("Den");
  EXPECT_EQ(e.GetMode(), "pvp");
  EXPECT_EQ(EngineTestAccess::phase(e), "warm_up");
  runFor(e, 1);
  EXPECT_EQ(EngineTestAccess::phase(e), "warm_up");
}

}  // namespace
}  // namespace engine
