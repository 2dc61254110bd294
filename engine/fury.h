// Fury: every reason a fighter's fury bar changes, with how much, and the
// one routine through which every change goes. Private to the engine, as
// arena_records.h.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/arena_records.h"

namespace engine {

// Why fury changes. A new reason gets a rule below, or the build fails.
enum class furySource {
  landedShot,        // one's own shot, not an ultimate, hit something
  takenHit,          // a hit that cost hit points
  rageOrb,           // a fury orb picked up
  brownMound,        // a brown mound dug
  redMoundAtTheTop,  // a red mound dug by a creature that has no stage to evolve to
  ultimateFired,     // the ultimate spends the bar
  countdownStart,    // each match starts every bar empty
  backToWarmUp,      // so does the warm-up after a match
  count,             // not a reason: the number of them
};

struct furyRule {
  furySource source;
  int64_t change;  // added, then kept within 0..maxRage
};

// In the order of furySource.
inline constexpr std::array<furyRule, static_cast<std::size_t>(furySource::count)> furyRules{{
    {furySource::landedShot, 24},
    {furySource::takenHit, 8},
    {furySource::rageOrb, 45},
    {furySource::brownMound, 55},
    {furySource::redMoundAtTheTop, maxRage},
    {furySource::ultimateFired, -maxRage},
    {furySource::countdownStart, -maxRage},
    {furySource::backToWarmUp, -maxRage},
}};

constexpr bool furyRulesFollowTheirSources() {
  for (std::size_t index = 0; index < furyRules.size(); ++index) {
    if (furyRules[index].source != static_cast<furySource>(index)) return false;
  }
  return true;
}
static_assert(furyRulesFollowTheirSources(), "one fury rule for each source, in their order");

constexpr int64_t furyChange(furySource why) {
  return furyRules[static_cast<std::size_t>(why)].change;
}

// The one way fury changes: by the rule of `why`, kept within 0..maxRage.
inline void changeFury(fighter& f, furySource why) {
  f.rage = std::clamp<int64_t>(f.rage + furyChange(why), 0, maxRage);
}

}  // namespace engine
