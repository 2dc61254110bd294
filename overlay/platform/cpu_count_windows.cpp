/*
 * Counts the set bits of the process's affinity mask; a failed call or zero mask falls back to the
 * hardware thread count, then 1.
 */
#include "overlay/platform/cpu_count.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace overlay {

int UsableCpuCount() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? static_cast<int>(reported) : 1;
}

}  // namespace overlay
