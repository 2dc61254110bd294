// Everything WebSocket connections can do to the host, without sockets: the
// input is their messages, one a line, each handled as a connection's
// reading task does, then every connection's end. After each message the
// game steps by the longest step it takes, so that a few dozen messages
// reach the fight. Each input gets a fresh hub, so a finding replays from
// its input.
//
// Four connections: 0 and 1 are controllers from one address, 2 a
// controller from another, 3 a display on this machine (loopback). Messages
// go to connection 0 until a line "@N" switches to N (opening it again if it
// had ended); "@N-" ends N. A first line "role=overlay" makes connection 0 a
// display from the network.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/hub_server.h"
#include "host/logger.h"
#include "host/net/ws_client.h"
#include "types/game_words.h"

namespace {

// The connection's writer: keeps nothing, only checks what it is given.
class discardingClient : public host::wsClient {
 public:
  using wsClient::wsClient;
  void send(host::WsFrame frame, host::Delivery) override {
    // A frame carries the message last, so its last byte is the message's.
    fuzzing::check(frame && !frame->bytes.empty() && frame->bytes.back() == '\n',
                   "messages end in a line feed");
  }
  void close(std::uint16_t, std::string) override {}
};

constexpr std::string_view overlayLine = "role=overlay";
constexpr double stepSeconds = 0.1;
constexpr double awaySeconds = 0.3;
constexpr std::size_t connectionCount = 4;

struct connectionSlot {
  std::string_view role;
  std::string_view peer;
  std::shared_ptr<discardingClient> client;
};

std::string_view nextLine(std::string_view& rest) {
  const std::size_t end = std::min(rest.find('\n'), rest.size());
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(std::min(rest.size(), end + 1));
  return line;
}

// What the join record promises for one connection at any time.
void checkHolds(const host::HubServer& hub, const discardingClient& client) {
  const auto& ids = client.joins.ids();
  fuzzing::check(ids.size() <= host::ConnectionJoins::maxPlayers, "at most 16 ids a connection");
  for (const std::string& id : ids) {
    fuzzing::check(std::count(ids.begin(), ids.end(), id) == 1, "each id held once");
    fuzzing::check(hub.joinRecord().holderPeer(id) == client.joins.peer(),
                   "an id's holders share one address");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The party's log lines would flood the fuzzer's own output.
  host::DropLaterLines();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  host::HubServer hub("fuzz", 0);
  // A gone phone's player waits a short while here, so that a run sees it
  // both away and gone.
  hub.eng.SetAwaySeconds(awaySeconds);

  std::array<connectionSlot, connectionCount> slots{{
      {host::defaultRole, "10.0.0.1", nullptr},
      {host::defaultRole, "10.0.0.1", nullptr},
      {host::defaultRole, "10.0.0.2", nullptr},
      {host::overlayRole, "127.0.0.1", nullptr},
  }};
  if (rest.substr(0, rest.find('\n')) == overlayLine) {
    slots[0].role = host::overlayRole;
    nextLine(rest);
  }
  auto open = [&](connectionSlot& slot) {
    slot.client =
        std::make_shared<discardingClient>(std::string(slot.role), std::string(slot.peer),
                                           std::string_view(slot.peer).starts_with("127."));
    hub.registerClient(slot.client);
  };
  auto end = [&](connectionSlot& slot) {
    if (!slot.client) return;
    hub.unregisterClient(slot.client);
    slot.client.reset();
  };
  // Ids a display asked to join: the only players that may outlive every
  // connection.
  std::set<std::string, std::less<>> shownIds;

  std::size_t current = 0;
  open(slots[current]);
  while (!rest.empty()) {
    const std::string_view line = nextLine(rest);
    if (line.size() >= 2 && line[0] == '@' && line[1] >= '0' &&
        line[1] < '0' + static_cast<int>(connectionCount)) {
      current = static_cast<std::size_t>(line[1] - '0');
      if (line.substr(2) == "-") {
        end(slots[current]);
      } else if (!slots[current].client) {
        open(slots[current]);
      }
      continue;
    }
    connectionSlot& slot = slots[current];
    if (!slot.client) continue;
    if (slot.role == host::overlayRole) {
      if (auto msg = types::DecodeClientMessage(line);
          msg && msg->Type == types::clientMsg::joinArena) {
        shownIds.insert(msg->PlayerID);
      }
    }
    const bool keepsConnection = hub.handleClientMessage(*slot.client, line);
    checkHolds(hub, *slot.client);
    hub.eng.Step(stepSeconds);
    if (!keepsConnection) end(slot);
  }
  for (connectionSlot& slot : slots) end(slot);
  fuzzing::check(hub.joinRecord().heldIds() == 0, "no holds outlive their connections");
  hub.eng.Step(stepSeconds);
  const std::vector<std::string> away = hub.eng.AwayPlayerIDs();
  for (const auto& player : hub.eng.Snapshot().Players) {
    fuzzing::check(shownIds.contains(player.ID) ||
                       std::find(away.begin(), away.end(), player.ID) != away.end(),
                   "a controller's player is away once it has gone");
  }
  for (double waited = 0; waited <= awaySeconds; waited += stepSeconds) hub.eng.Step(stepSeconds);
  const types::ArenaSnapshot snap = hub.eng.Snapshot();
  for (const auto& player : snap.Players) {
    fuzzing::check(shownIds.contains(player.ID),
                   "a controller's player leaves after its time away");
  }
  fuzzing::check(types::DecodeArenaSnapshot(types::ToJSON(snap)).has_value(),
                 "the arena's state still reads");
  return 0;
}
