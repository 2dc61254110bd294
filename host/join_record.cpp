/*
 * Ties each connection's own list of joined ids to a shared table that counts, per id, the
 * connections holding it. Joining, leaving and closing change both under one mutex, held through
 * the engine callbacks too, so no other join or close slips in between. An id's entry lasts until
 * both its counts are zero.
 */
#include "host/join_record.h"

#include <algorithm>

namespace host {

bool ConnectionJoins::holds(std::string_view id) const {
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

std::string_view ConnectionJoins::actingId(std::string_view named) const {
  const std::string_view id = named.empty() ? std::string_view(last_) : named;
  // The last joined id may have left since, so the fallback is checked as well.
  return !id.empty() && holds(id) ? id : std::string_view();
}

bool JoinRecord::join(ConnectionJoins& connection, std::string_view id,
                      const EngineJoin& engineJoin) {
  if (id.empty()) return false;
  std::lock_guard lock(mu_);
  const bool known = connection.holds(id);
  if (!known && connection.ids_.size() >= ConnectionJoins::maxPlayers) return false;
  auto found = holders_.find(id);
  // While an id is held, only connections from the same peer may join it.
  if (found != holders_.end() && found->second.peer != connection.peer()) return false;
  // Asked before anything is recorded, so a refusal leaves list and table unchanged.
  if (!engineJoin()) return false;
  connection.last_.assign(id);
  // Joining again must not count twice, as closing releases each id once.
  if (known) return true;
  connection.ids_.emplace_back(id);
  if (found == holders_.end())
    found = holders_.emplace(std::string(id), holders{connection.peer()}).first;
  ++(connection.removesOnClose() ? found->second.removing : found->second.keeping);
  return true;
}

bool JoinRecord::leave(ConnectionJoins& connection, std::string_view id,
                       const EngineLeave& engineLeave) {
  std::lock_guard lock(mu_);
  auto held = std::find(connection.ids_.begin(), connection.ids_.end(), id);
  if (held == connection.ids_.end()) return false;
  const std::string leaving = std::move(*held);
  connection.ids_.erase(held);
  engineLeave(leaving);
  releaseLocked(connection, leaving);
  return true;
}

void JoinRecord::close(ConnectionJoins& connection, const EngineLeave& lastHoldEnded) {
  std::lock_guard lock(mu_);
  for (const std::string& id : connection.ids_) {
    // The release comes first so that connections which remove nobody still give up their count.
    if (releaseLocked(connection, id) && connection.removesOnClose()) lastHoldEnded(id);
  }
  connection.ids_.clear();
}

bool JoinRecord::releaseLocked(const ConnectionJoins& connection, std::string_view id) {
  auto found = holders_.find(id);
  if (found == holders_.end()) return false;
  holders& held = found->second;
  int& count = connection.removesOnClose() ? held.removing : held.keeping;
  if (count > 0) --count;
  // With two removing holders, the first release leaves 1 and gives false, the second 0 and true,
  // even if keeping holders remain.
  const bool lastRemoving = connection.removesOnClose() && held.removing == 0;
  if (held.removing == 0 && held.keeping == 0) holders_.erase(found);
  return lastRemoving;
}

bool JoinRecord::holds(const ConnectionJoins& connection, std::string_view id) const {
  std::lock_guard lock(mu_);
  return connection.holds(id);
}

std::size_t JoinRecord::heldIds() const {
  std::lock_guard lock(mu_);
  return holders_.size();
}

std::string JoinRecord::holderPeer(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto found = holders_.find(id);
  return found == holders_.end() ? std::string() : found->second.peer;
}

}  // namespace host
