// A one-shot stop signal: once raised it stays raised. Tasks either wait on
// it (the entry point, and the simulation loop with a deadline) or register
// a callback that runs once when it is raised (the listeners and discovery,
// which then stop taking anything new). Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace host {

class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Raise();
  // Blocks until `deadline` or the signal, whichever comes first. Returns
  // false when the signal was raised.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  // Blocks until the signal is raised.
  void Wait();
  // Runs `callback` once when the signal is raised (at once if it already is).
  void OnRaise(std::function<void()> callback);

 private:
  std::mutex mu;  // guards raised and callbacks
  std::condition_variable changed;
  bool raised = false;
  std::vector<std::function<void()>> callbacks;
};

}  // namespace host
