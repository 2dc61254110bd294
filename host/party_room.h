// What the grown-up decided for this party, kept for as long as the host
// runs: who was taken out, whether new players may join, the sound; and
// the players who joined, by name, for the log and for "known players may
// come back while new ones are kept out".
//
// Thread-safe: every call takes the room's own lock, briefly, and never
// calls out while holding it.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

// How a phone is told why it was turned away (the WebSocket close code and
// reason it gets).
inline constexpr std::uint16_t removedCloseCode = 4001;
inline constexpr std::string_view removedCloseReason = "removed";
inline constexpr std::uint16_t lockedCloseCode = 4002;
inline constexpr std::string_view lockedCloseReason = "locked";

class PartyRoom {
 public:
  enum class JoinVerdict { allowed, removed, locked };

  // Whether a join of `id` may go ahead: a removed id stays out until let
  // back in; with new players locked out, only ids that joined before pass.
  JoinVerdict verdictFor(std::string_view id) const;
  // A join the arena took: the id counts as known from now on.
  void rememberPlayer(std::string_view id, std::string_view name);
  // The name the id last joined with; the id itself when it never joined.
  std::string nameOf(std::string_view id) const;

  void remove(std::string_view id);
  bool isRemoved(std::string_view id) const;
  // False when the id was not removed.
  bool letBackIn(std::string_view id);
  // The removed ids with their names, oldest first.
  std::vector<std::pair<std::string, std::string>> removedPlayers() const;

  void setLocked(bool locked);
  bool locked() const;
  // 0..100; other values are clamped.
  void setVolume(int volume);
  int volume() const;
  void setMuted(bool muted);
  bool muted() const;

  // The phone page's address and its QR code (rows of '0' and '1'), set
  // once the page listens.
  void setJoinAddress(std::string address);
  std::string joinAddress() const;
  std::vector<std::string> joinQrRows() const;

  // The display's message about the party:
  // {"type":"PARTY_STATE","away":[ids],"locked":b,"volume":n,"muted":b}
  std::string partyStateJson(const std::vector<std::string>& away) const;
  // Grows with every change of what partyStateJson writes beside the away ids.
  std::uint64_t revision() const;

  // Far more players than a party ever has; ids beyond it are not
  // remembered (they play, but count as new while new players are kept out).
  static constexpr std::size_t maxKnownPlayers = 4096;
  static constexpr int defaultVolume = 60;

 private:
  mutable std::mutex mu_;                               // guards every field below
  std::unordered_map<std::string, std::string> names_;  // id -> last name
  std::vector<std::pair<std::string, std::string>> removed_;
  bool locked_ = false;
  int volume_ = defaultVolume;
  bool muted_ = false;
  std::uint64_t revision_ = 0;
  std::string joinAddress_;
  std::vector<std::string> joinQr_;
};

}  // namespace host
