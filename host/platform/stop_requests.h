// How the person at the PC asks the host to stop: SIGINT (Ctrl+C) or
// SIGTERM on POSIX; Ctrl+C, Ctrl+Break, closing the console window, logging
// off or shutting down on Windows.
//
// The first request calls `onFirst` once, on a thread that is not a signal
// handler (so it may lock and log), with a short name of what was asked. A
// second request, while the host is still stopping, ends the process at
// once, as the system would without this watcher.
//
// On POSIX the watcher must be made before any other thread, since every
// thread started after it inherits the way the two signals reach it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace host {

class StopRequests {
 public:
  explicit StopRequests(std::function<void(std::string_view what)> onFirst);
  // Stops watching; a later request gets the system's default (the end of
  // the process).
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch;
};

}  // namespace host
