// PartyState: what the host tells its display about the party around the
// match, in a message only display connections receive:
//
//   {"type":"PARTY_STATE","away":["id1","id2"],"locked":false,"volume":60,"muted":false}
//
//   key     JSON type         meaning
//   away    list of strings   ids of players whose phone has gone for now
//   locked  true/false        the grown-up lets no new players in
//   volume  integer 0..100    the game's sound level
//   muted   true/false        the game makes no sound
//
// The host sends it right after the connection opens and again whenever a
// value changes, always with every key. Every other message from the host
// is a snapshot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace overlay {

struct PartyState {
  std::vector<std::string> away;
  bool locked = false;
  int volume = 60;
  bool muted = false;

  bool isAway(std::string_view playerID) const;
  bool operator==(const PartyState&) const = default;
};

// True when the message's type is "PARTY_STATE", well formed or not.
bool isPartyStateMessage(std::string_view message);
// Reads a PARTY_STATE message; false (state untouched) when it is not one
// or is malformed: a key missing or of the wrong JSON type, a volume that is
// not a whole number from 0 to 100. Unknown keys are ignored.
bool readPartyState(std::string_view message, PartyState& state);

}  // namespace overlay
