// HubClient: the display's WebSocket connection to the host.
//
// On a thread of its own it dials the hub address, reads snapshots and
// hands each one, decoded into a fresh immutable record, to
// OverlayGame::ReceiveSnapshot, and the party state messages to
// OverlayGame::ReceivePartyState; a writing task per live connection sends the
// requests that Update queues. A failed dial is retried after 500 ms, a lost
// or garbled connection redialled after 400 ms, for as long as the object
// lives. A host sends a snapshot every tick, so one silent for a few seconds
// has stalled or gone without saying so: its connection is given up too.
// Losing a connection clears the game's picture (OverlayGame::HubLost).
// Each dial asks for the address anew, and a change of address while
// connected moves the display to the new one within half a second. The
// Beast code stays in hub_client.cpp: it is slow to compile.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace overlay {

class OverlayGame;

// GLOAMFIN_HOST_WS when set and non-empty, else the host's default port on
// the loopback address.
std::string hubURL();

// Where a ws:// address points; false for any other scheme or a bad port.
struct HubAddress {
  std::string host;
  std::string port;
  std::string target;  // path and query, at least "/"
};
bool parseHubURL(const std::string& url, HubAddress& out);

class HubClient {
 public:
  // Starts the connection task at once. `game` must outlive the client;
  // `currentURL` is called on the client's thread.
  HubClient(OverlayGame& game, std::function<std::string()> currentURL);
  // Stops the tasks and waits for them (the program itself never does).
  ~HubClient();
  HubClient(const HubClient&) = delete;
  HubClient& operator=(const HubClient&) = delete;

 private:
  struct state;
  std::unique_ptr<state> impl;
};

}  // namespace overlay
