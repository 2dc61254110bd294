/*
 * Gathers tick durations in memory and turns each elapsed window into one log line. A zero window,
 * kept when the variable is unset or not positive, makes recording return at once. Nothing here
 * locks, so calls on one object must not overlap.
 */
#include "host/tick_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/logger.h"

namespace host {

namespace {

double percentile(std::vector<double>& values, double fraction) {
  if (values.empty()) return 0;
  // Rounds to the nearest rank: for 100 values, 0.99 gives 98.51, so index 98. nth_element then
  // reorders the caller's vector, harmless as only the values matter.
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
  return values[index];
}

double maximum(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

}  // namespace

TickStats TickStats::FromEnvironment() {
  TickStats stats;
  const char* text = std::getenv("GLOAMFIN_TICK_STATS");
  if (text == nullptr) return stats;
  double seconds = std::atof(text);
  if (seconds <= 0) return stats;
  stats.window =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  stats.intervalsMs.reserve(4096);
  stats.workMs.reserve(4096);
  return stats;
}

void TickStats::record(Clock::time_point began, Clock::time_point finished) {
  if (window == Clock::duration::zero()) return;
  if (lastBegan == Clock::time_point{}) {
    // The first tick has no predecessor, so it adds a work time but no interval.
    windowStart = began;
  } else {
    intervalsMs.push_back(std::chrono::duration<double, std::milli>(began - lastBegan).count());
  }
  lastBegan = began;
  workMs.push_back(std::chrono::duration<double, std::milli>(finished - began).count());
  // Checked only as a tick finishes, so a window can overrun its length.
  if (finished - windowStart >= window) {
    logWindow();
    windowStart = finished;
  }
}

void TickStats::logWindow() {
  double intervalMax = maximum(intervalsMs);
  double workMax = maximum(workMs);
  char line[256];
  std::snprintf(
      line, sizeof line,
      "tick stats: ticks=%zu interval_ms p50=%.3f p99=%.3f max=%.3f work_ms p50=%.3f p99=%.3f max=%.3f",
      workMs.size(), percentile(intervalsMs, 0.5), percentile(intervalsMs, 0.99), intervalMax,
      percentile(workMs, 0.5), percentile(workMs, 0.99), workMax);
  LogLine(line);
  intervalsMs.clear();
  workMs.clear();
}

}  // namespace host
