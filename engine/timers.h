// The two ways the engine's timers run down, once per tick while above 0.
#pragma once

#include <algorithm>

namespace engine {

// Most timers may end slightly below 0: they only gate an action while > 0.
inline void countDown(double& timer, double dt) {
  if (timer > 0) timer -= dt;
}

// Timers the snapshot shows end exactly at 0, never negative.
inline void countDownToZero(double& timer, double dt) {
  if (timer > 0) timer = std::max(0.0, timer - dt);
}

}  // namespace engine
