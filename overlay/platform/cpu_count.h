// The number of CPUs this process may run on (its affinity), at least 1.
#pragma once

namespace overlay {

int UsableCpuCount();

}  // namespace overlay
