// Polls `done` every few milliseconds until it holds or `timeout` passes;
// true when it held.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline bool waitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testsupport
