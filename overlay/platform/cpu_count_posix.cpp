/*
 * Counts the CPUs in the process's affinity mask on Linux, else takes the hardware thread count,
 * or 1 when that is unknown.
 */
#include "overlay/platform/cpu_count.h"

#include <sched.h>

#include <thread>

namespace overlay {

int UsableCpuCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
#endif
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? static_cast<int>(reported) : 1;
}

}  // namespace overlay
