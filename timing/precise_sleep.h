// Sleeping until a deadline of the steady clock, to within about a
// millisecond. On Windows a plain sleep ends on the system timer's tick,
// 15.6 ms by default, which would halve a 60 Hz loop.
//
// Thread: any; each thread keeps its own timer.
#pragma once

#include <chrono>

namespace timing {

void sleepUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace timing
