#include "timing/precise_sleep.h"

#include <thread>

namespace timing {

// The kernel's timers are fine-grained already.
void sleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

}  // namespace timing
