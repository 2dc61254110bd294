/*
 * A mutex-guarded flag goes from false to true once, and callbacks run on the raising thread or,
 * when registered too late, on the registering one.
 */
#include "host/stop_signal.h"

namespace host {

void StopSignal::Raise() {
  std::vector<std::function<void()>> toRun;
  {
    std::lock_guard lock(mu);
    if (raised) return;
    raised = true;
    // Emptied under the lock that sets the flag, so no concurrent OnRaise is lost.
    toRun.swap(callbacks);
  }
  changed.notify_all();
  // Outside the lock: a callback may take other locks.
  for (auto& callback : toRun) callback();
}

bool StopSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu);
  return !changed.wait_until(lock, deadline, [this] { return raised; });
}

void StopSignal::Wait() {
  std::unique_lock lock(mu);
  changed.wait(lock, [this] { return raised; });
}

void StopSignal::OnRaise(std::function<void()> callback) {
  {
    std::lock_guard lock(mu);
    if (!raised) {
      callbacks.push_back(std::move(callback));
      return;
    }
  }
  callback();
}

}  // namespace host
