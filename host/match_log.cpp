/*
 * Turns changes between successive snapshots into log lines by remembering the last mode and
 * phase. A mode change is logged ahead of a phase change seen in the same snapshot.
 */
#include "host/match_log.h"

#include "host/logger.h"
#include "types/game_words.h"

namespace host {

namespace {

std::string startLine(const types::ArenaSnapshot& snap) {
  std::string line = "Match started: " + snap.Mode + " with ";
  for (std::size_t index = 0; index < snap.Players.size(); ++index) {
    if (index > 0) line += ", ";
    line += snap.Players[index].Name;
  }
  return line;
}

std::string endLine(const types::ArenaSnapshot& snap, const std::string& reason) {
  std::string line = "Match over: ";
  line += snap.WinnerName.empty() ? std::string("draw") : snap.WinnerName + " wins";
  if (!reason.empty()) line += " (" + reason + ")";
  return line;
}

}  // namespace

void MatchLog::observe(const types::ArenaSnapshot& snap,
                       const std::function<std::string()>& endReason) {
  // The first snapshot only sets the baseline, so a match already under way then gets no start
  // line.
  if (!seen_) {
    seen_ = true;
    phase_ = snap.Phase;
    mode_ = snap.Mode;
    return;
  }
  if (snap.Mode != mode_) {
    LogLineLater("Mode: " + snap.Mode + " (was " + mode_ + ")");
    mode_ = snap.Mode;
  }
  if (snap.Phase == phase_) return;
  phase_ = snap.Phase;
  if (snap.Phase == types::phase::fighting) LogLineLater(startLine(snap));
  // Reached only when the phase has changed, so a match that stays ended is logged once.
  if (snap.Phase == types::phase::ended) LogLineLater(endLine(snap, endReason()));
}

}  // namespace host
