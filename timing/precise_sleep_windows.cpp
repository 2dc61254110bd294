// A high-resolution waitable timer (Windows 10 1803 and later) wakes within
// a millisecond without changing the system's timer for everyone. Where it
// is missing, the process asks for a 1 ms system timer for its whole life
// and waits on an ordinary waitable timer.
#include "timing/precise_sleep.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <timeapi.h>

#include <thread>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace timing {
namespace {

struct threadTimer {
  HANDLE handle = nullptr;

  threadTimer() {
    handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (handle) return;
    static const bool fineSystemTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fineSystemTimer;
    handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  ~threadTimer() {
    if (handle) CloseHandle(handle);
  }
  threadTimer(const threadTimer&) = delete;
  threadTimer& operator=(const threadTimer&) = delete;
};

}  // namespace

void sleepUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return;
  thread_local threadTimer timer;
  if (!timer.handle) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  // Negative: relative, in units of 100 ns.
  LARGE_INTEGER due;
  due.QuadPart =
      -std::chrono::duration_cast<std::chrono::duration<LONGLONG, std::ratio<1, 10'000'000>>>(left)
           .count();
  if (due.QuadPart == 0) due.QuadPart = -1;
  if (!SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  WaitForSingleObject(timer.handle, INFINITE);
}

}  // namespace timing
