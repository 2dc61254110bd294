// Everything one WebSocket connection can do to the host, without sockets:
// the input is that connection's messages, one a line, each handled as the
// connection's reading task does, then the connection's end. After each
// message the game steps by the longest step it takes, so that a few dozen
// messages reach the fight. A first line "role=overlay" makes it the
// display. Each input gets a fresh hub, so a finding replays from its input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/hub_server.h"
#include "host/net/ws_client.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  host::HubServer hub("fuzz", 0);

  std::string_view role = host::defaultRole;
  if (rest.substr(0, rest.find('\n')) == overlayLine) {
    role = host::overlayRole;
    rest.remove_prefix(std::min(rest.size(), overlayLine.size() + 1));
  }
  auto client = std::make_shared<discardingClient>(std::string(role));
  hub.registerClient(client);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view message = rest.substr(0, end);
    rest.remove_prefix(std::min(rest.size(), end + 1));
    const bool keepsConnection = hub.handleClientMessage(*client, message);
    hub.eng.Step(stepSeconds);
    if (!keepsConnection) break;
  }
  hub.unregisterClient(client);
  hub.eng.Step(stepSeconds);
  const types::ArenaSnapshot snap = hub.eng.Snapshot();
  fuzzing::check(types::DecodeArenaSnapshot(types::ToJSON(snap)).has_value(),
                 "the arena's state still reads");
  return 0;
}
