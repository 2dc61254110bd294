/*
 * Keeps a list of entries per peer address and applies the cap as connections arrive. admit
 * appends an entry and hands back a Slot; when the Slot's last holder drops it, release takes the
 * entry out again. One mutex guards the lists, the entries' flags and the count. Closers are
 * returned instead of called, since the mutex is not recursive and a Slot dropped under it would
 * deadlock.
 */
#include "host/net/peer_connections.h"

#include <algorithm>

namespace host {

namespace {

constexpr auto capLogInterval = std::chrono::minutes(1);

}  // namespace

struct PeerConnections::Slot::entry {
  Closer close;
  bool waiting = true;
  bool evicted = false;  // told to close; no longer counted against the cap
};

PeerConnections::Slot::Slot(std::shared_ptr<PeerConnections> owner, std::string peer,
                            std::shared_ptr<entry> held)
    : owner_(std::move(owner)), peer_(std::move(peer)), entry_(std::move(held)) {}

PeerConnections::Slot::~Slot() { owner_->release(peer_, entry_); }

void PeerConnections::Slot::setWaiting(bool waiting) { owner_->setWaiting(entry_, waiting); }

PeerConnections::Admission PeerConnections::admit(const std::string& peer, Closer close,
                                                  Clock::time_point now) {
  Admission admission;
  std::lock_guard lock(mu_);
  auto& held = byPeer_[peer];
  // Evicted entries stay listed until their Slot goes. With 64 counted, a 65th connection marks
  // one evicted and is added: 65 listed, 64 counted.
  const auto counted = static_cast<std::size_t>(
      std::count_if(held.begin(), held.end(), [](const auto& one) { return !one->evicted; }));
  if (counted >= maxPerPeer) {
    auto oldest = std::find_if(held.begin(), held.end(),
                               [](const auto& one) { return one->waiting && !one->evicted; });
    // One timestamp serves every peer, so a line about one address also silences the others for
    // that minute.
    if (!loggedAt_ || now - *loggedAt_ >= capLogInterval) {
      loggedAt_ = now;
      admission.logLine = "HTTP accept warn: " + peer + " has " + std::to_string(maxPerPeer) +
                          " connections open, the most one address may have; its oldest "
                          "unfinished one makes way (said at most once a minute)";
    }
    if (oldest == held.end()) {
      if (held.empty()) byPeer_.erase(peer);
      return admission;
    }
    (*oldest)->evicted = true;
    // The evicted flag keeps a later admit from choosing this entry again, now that its closer has
    // been moved out.
    admission.evicted = std::move((*oldest)->close);
  }
  auto added = std::make_shared<Slot::entry>();
  added->close = std::move(close);
  held.push_back(added);
  ++open_;
  // shared_from_this needs the registry to be held by a shared_ptr already; the Slot's share then
  // keeps it alive until release has run.
  admission.slot = std::shared_ptr<Slot>(new Slot(shared_from_this(), peer, std::move(added)));
  return admission;
}

void PeerConnections::release(const std::string& peer, const std::shared_ptr<Slot::entry>& held) {
  std::lock_guard lock(mu_);
  auto found = byPeer_.find(peer);
  if (found == byPeer_.end()) return;
  found->second.remove(held);
  --open_;
  if (found->second.empty()) byPeer_.erase(found);
}

void PeerConnections::setWaiting(const std::shared_ptr<Slot::entry>& held, bool waiting) {
  std::lock_guard lock(mu_);
  held->waiting = waiting;
}

std::size_t PeerConnections::openFrom(const std::string& peer) const {
  std::lock_guard lock(mu_);
  auto found = byPeer_.find(peer);
  // Includes evicted entries not yet released, so it may exceed maxPerPeer.
  return found == byPeer_.end() ? 0 : found->second.size();
}

std::size_t PeerConnections::openCount() const {
  std::lock_guard lock(mu_);
  return open_;
}

}  // namespace host
