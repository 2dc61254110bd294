/*
 * Counts the cores in the calling thread's affinity mask on Linux; elsewhere, or on failure, uses
 * the hardware count, at least 1.
 */
#include <sched.h>

#include <thread>

#include "timing/usable_cores.h"

namespace timing {

unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace timing
