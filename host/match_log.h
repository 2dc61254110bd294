// The host's log lines about matches, from one tick's snapshot to the
// next: a fight begins (mode and players), a match ends (winner and why),
// the mode changes. Used by the tick alone; it builds a line only when
// something changed and hands it to LogLineLater, so the tick never waits.
#pragma once

#include <functional>
#include <string>

#include "types/records.h"

namespace host {

class MatchLog {
 public:
  // `endReason` is asked only when a match has just ended.
  void observe(const types::ArenaSnapshot& snap, const std::function<std::string()>& endReason);

 private:
  bool seen_ = false;
  std::string phase_;
  std::string mode_;
};

}  // namespace host
