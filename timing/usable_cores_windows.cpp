/*
 * Counts the set bits of the process affinity mask, so binary 1011 gives 3; a failed call or empty
 * mask uses the hardware count.
 */
#include <windows.h>

#include <bitset>
#include <thread>

#include "timing/usable_cores.h"

namespace timing {

unsigned UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace timing
