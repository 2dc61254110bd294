// Optional record of the simulation loop's timing, for load measurements.
//
// Enabled by the environment variable GLOAMFIN_TICK_STATS=<seconds>: every
// that many seconds the loop logs one line with the number of ticks, the
// median, 99th percentile and maximum of the interval between consecutive
// ticks, and the same for the time a tick's work took. Off (and free)
// otherwise.
#pragma once

#include <chrono>
#include <vector>

namespace host {

class TickStats {
 public:
  using Clock = std::chrono::steady_clock;

  static TickStats FromEnvironment();

  // A tick began at `began` and finished its work at `finished`.
  void record(Clock::time_point began, Clock::time_point finished);

 private:
  void logWindow();

  Clock::duration window{};  // zero: disabled
  Clock::time_point windowStart{};
  Clock::time_point lastBegan{};
  std::vector<double> intervalsMs;
  std::vector<double> workMs;
};

}  // namespace host
