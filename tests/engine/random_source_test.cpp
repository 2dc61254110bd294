// The engine's random generator: ranges, spread and reproducibility.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "engine/random_source.h"

namespace engine {
namespace {

// Draws from generators with a fixed seed of 42, so every run sees the same values and the
// tolerances below cannot fail only now and then.
TEST(RandomSource, SameSeedGivesTheSameSequence) {
  randomSource first(42);
  randomSource second(42);
  for (int draw = 0; draw < 100; ++draw) {
    EXPECT_EQ(first.uniformInt(0, 1000), second.uniformInt(0, 1000));
    EXPECT_EQ(first.uniformReal(), second.uniformReal());
  }
}

TEST(RandomSource, IntegersStayInTheHalfOpenRangeAndCoverItEvenly) {
  randomSource rng(42);
  std::array<int, 4> counts{};
  constexpr int draws = 40000;
  for (int draw = 0; draw < draws; ++draw) {
    const int64_t value = rng.uniformInt(0, 4);
    // ASSERT stops the test here, before a value outside 0 to 3 could index past the end of
    // counts.
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 4);
    ++counts[static_cast<std::size_t>(value)];
  }
  // Each of the four values should come up 40000 / 4 = 10000 times, give or take 40000 / 40 =
  // 1000.
  for (int count : counts) EXPECT_NEAR(count, draws / 4, draws / 40);

  for (int draw = 0; draw < 1000; ++draw) {
    const int64_t value = rng.uniformInt(-3, 2);
    ASSERT_GE(value, -3);
    ASSERT_LT(value, 2);
  }
  // The widest range must not overflow.
  rng.uniformInt(INT64_MIN, INT64_MAX);
}

TEST(RandomSource, EmptyRangeGivesItsLowerEnd) {
  randomSource rng(42);
  EXPECT_EQ(rng.uniformInt(5, 5), 5);
  // A range whose upper end lies below its lower end counts as empty too.
  EXPECT_EQ(rng.uniformInt(5, 1), 5);
}

TEST(RandomSource, RealsLieInZeroToOne) {
  randomSource rng(42);
  double sum = 0;
  constexpr int draws = 20000;
  for (int draw = 0; draw < draws; ++draw) {
    const double value = rng.uniformReal();
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 1);
    sum += value;
  }
  // The mean of 20000 even draws strays by about 0.002, so 0.01 leaves ample room.
  EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
}  // namespace engine
