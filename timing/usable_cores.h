// How many processor cores this process may run on.
//
// Thread: any.
#pragma once

namespace timing {

// The cores the process is allowed (its affinity), which may be fewer than
// the machine has: a process pinned to two cores gains nothing from a
// third busy thread, only more switching. At least 1.
unsigned UsableCores();

}  // namespace timing
