/*
 * Keeps a party's join rules, sound settings and join address in memory behind one mutex.
 * verdictFor judges a join from the removed list and the lock flag, and the names filled in by
 * rememberPlayer let known ids through while locked. The setters for lock, volume and mute raise
 * the revision in the same locked step, so a changed number means partyStateJson may write
 * something different. Getters return copies, so no caller holds a reference into guarded fields.
 */
#include "host/party_room.h"

#include <algorithm>

#include "host/join_qr.h"
#include "types/game_words.h"
#include "types/json_codec.h"

namespace host {

bool PartyRoom::isRemoved(std::string_view id) const {
  std::lock_guard lock(mu_);
  return std::any_of(removed_.begin(), removed_.end(),
                     [id](const auto& entry) { return entry.first == id; });
}

PartyRoom::JoinVerdict PartyRoom::verdictFor(std::string_view id) const {
  // isRemoved takes mu_ itself and the mutex is not recursive, so this call must stay ahead of the
  // lock below.
  if (isRemoved(id)) return JoinVerdict::removed;
  std::lock_guard lock(mu_);
  if (locked_ && names_.find(std::string(id)) == names_.end()) return JoinVerdict::locked;
  return JoinVerdict::allowed;
}

void PartyRoom::rememberPlayer(std::string_view id, std::string_view name) {
  std::lock_guard lock(mu_);
  auto known = names_.find(std::string(id));
  if (known != names_.end()) {
    // A known id gets its new name even when the map is full; only new ids are turned away at
    // maxKnownPlayers.
    known->second.assign(name);
  } else if (names_.size() < maxKnownPlayers) {
    names_.emplace(std::string(id), std::string(name));
  }
}

std::string PartyRoom::nameOf(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto known = names_.find(std::string(id));
  return known == names_.end() ? std::string(id) : known->second;
}

void PartyRoom::remove(std::string_view id) {
  if (isRemoved(id)) return;
  std::lock_guard lock(mu_);
  auto known = names_.find(std::string(id));
  // The name is copied now, so a later rename does not change this entry.
  removed_.emplace_back(std::string(id), known == names_.end() ? std::string(id) : known->second);
}

bool PartyRoom::letBackIn(std::string_view id) {
  std::lock_guard lock(mu_);
  return std::erase_if(removed_, [id](const auto& entry) { return entry.first == id; }) > 0;
}

std::vector<std::pair<std::string, std::string>> PartyRoom::removedPlayers() const {
  std::lock_guard lock(mu_);
  return removed_;
}

void PartyRoom::setLocked(bool locked) {
  std::lock_guard lock(mu_);
  locked_ = locked;
  // Counts calls, not differences: setting the same value again also raises it.
  ++revision_;
}

bool PartyRoom::locked() const {
  std::lock_guard lock(mu_);
  return locked_;
}

void PartyRoom::setVolume(int volume) {
  std::lock_guard lock(mu_);
  // 130 is stored as 100 and -5 as 0.
  volume_ = std::clamp(volume, 0, 100);
  ++revision_;
}

int PartyRoom::volume() const {
  std::lock_guard lock(mu_);
  return volume_;
}

void PartyRoom::setMuted(bool muted) {
  std::lock_guard lock(mu_);
  muted_ = muted;
  ++revision_;
}

bool PartyRoom::muted() const {
  std::lock_guard lock(mu_);
  return muted_;
}

void PartyRoom::setJoinAddress(std::string address) {
  // Built before the lock to keep it short, and before `address` is moved from.
  std::vector<std::string> rows = JoinQrRows(address);
  std::lock_guard lock(mu_);
  joinAddress_ = std::move(address);
  joinQr_ = std::move(rows);
}

std::string PartyRoom::joinAddress() const {
  std::lock_guard lock(mu_);
  return joinAddress_;
}

std::vector<std::string> PartyRoom::joinQrRows() const {
  std::lock_guard lock(mu_);
  return joinQr_;
}

std::uint64_t PartyRoom::revision() const {
  std::lock_guard lock(mu_);
  return revision_;
}

std::string PartyRoom::partyStateJson(const std::vector<std::string>& away) const {
  types::JsonWriter writer;
  writer.BeginObject();
  writer.Key("type");
  writer.String(types::hostMsg::partyState);
  writer.Key("away");
  writer.BeginArray();
  for (const std::string& id : away) writer.String(id);
  writer.EndArray();
  // Held to the end, so the three settings come from the same moment.
  std::lock_guard lock(mu_);
  writer.Key("locked");
  writer.Bool(locked_);
  writer.Key("volume");
  writer.Integer(volume_);
  writer.Key("muted");
  writer.Bool(muted_);
  writer.EndObject();
  return writer.Release();
}

}  // namespace host
