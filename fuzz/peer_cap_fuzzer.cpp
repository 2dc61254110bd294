// The per-address cap on open connections, driven by arbitrary sequences of
// connections opening, starting or finishing a request, and ending, from a
// few addresses, with the clock moving on. Each byte is one step.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "host/net/peer_connections.h"

namespace {

struct connection {
  std::string peer;
  std::shared_ptr<host::PeerConnections::Slot> slot;
  bool waiting = true;
  std::shared_ptr<int> closedTimes = std::make_shared<int>(0);
};

const std::string peers[] = {"10.0.0.1", "10.0.0.2", "127.0.0.1"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto registry = std::make_shared<host::PeerConnections>();
  std::vector<connection> open;
  auto now = host::PeerConnections::Clock::time_point{};
  int logLines = 0;
  for (size_t at = 0; at < size; ++at) {
    const uint8_t step = data[at];
    const size_t pick = open.empty() ? 0 : (step >> 2) % open.size();
    switch (step & 3) {
      case 0: {  // a new connection; several in a row from one address
        for (int count = 0; count < 1 + (step >> 4); ++count) {
          connection added;
          added.peer = peers[(step >> 2) % 3];
          auto closed = added.closedTimes;
          auto admission = registry->admit(
              added.peer, [closed] { ++*closed; }, now);
          if (admission.evicted) admission.evicted();
          if (admission.logLine) ++logLines;
          if (!admission.slot) continue;
          added.slot = std::move(admission.slot);
          open.push_back(std::move(added));
        }
        break;
      }
      case 1:  // one ends (a closed one, or any)
        if (!open.empty()) open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        break;
      case 2:  // one starts answering, or waits again
        // A connection told to close serves nothing more.
        if (!open.empty() && *open[pick].closedTimes == 0) {
          open[pick].waiting = !open[pick].waiting;
          open[pick].slot->setWaiting(open[pick].waiting);
        }
        break;
      default:
        now += std::chrono::seconds(step >> 2);
        break;
    }
    std::size_t live = 0;
    for (const std::string& peer : peers) {
      std::size_t standing = 0;
      for (const connection& one : open) {
        fuzzing::check(*one.closedTimes <= 1, "a connection is told to close once");
        fuzzing::check(*one.closedTimes == 0 || one.waiting, "only a waiting one makes way");
        if (one.peer == peer && *one.closedTimes == 0) ++standing;
      }
      fuzzing::check(standing <= host::PeerConnections::maxPerPeer, "at most 64 an address");
      fuzzing::check(registry->openFrom(peer) <= open.size(), "places follow connections");
      live += registry->openFrom(peer);
    }
    fuzzing::check(live == open.size() && registry->openCount() == open.size(),
                   "every open connection holds one place");
  }
  // At most one line a minute of the clock.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(
                           now - host::PeerConnections::Clock::time_point{})
                           .count();
  fuzzing::check(logLines <= minutes + 1, "the cap is logged at most once a minute");
  open.clear();
  fuzzing::check(registry->openCount() == 0, "ended connections give their places back");
  return 0;
}
