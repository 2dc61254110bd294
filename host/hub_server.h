// The host's server object: the one engine, the set of WebSocket clients,
// the simulation loop that ticks and broadcasts, and the handlers that turn
// WebSocket messages and HTTP requests into engine operations.
//
// Threads: the simulation loop runs on a thread of its own; message and
// request handlers run on the network threads; `mu` guards only the client
// set, the display flag and the closing state, and is never held while
// calling the engine or handing a message to a client. Nothing here waits on
// a client (sending is queuing, see wsClient) except the host's stop, which
// waits a bounded while for the connections to end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/arena_engine.h"
#include "host/http_router.h"
#include "host/match_log.h"
#include "host/join_record.h"
#include "host/net/ws_client.h"
#include "host/party_room.h"

namespace host {

class StopSignal;

class HubServer {
 public:
  // NewHubServer: an empty `name` takes the machine's host name, or
  // "Gloamfin-Kids-Arena" when that is unavailable.
  HubServer(std::string_view name, int port);
  HubServer(const HubServer&) = delete;
  HubServer& operator=(const HubServer&) = delete;

  // Runs `job` on another thread. Handing the snapshot out to hundreds of
  // controllers there keeps that work off the tick (the display's send
  // stays on it: it comes first, with a head start).
  using JobRunner = std::function<void(std::function<void()> job)>;
  // Set before the simulation loop starts; without it the tick hands out itself.
  void setFanOutRunner(JobRunner runner) { fanOutRunner = std::move(runner); }

  // Ticks every 16 ms until `stop` is raised; runs on the calling thread.
  void startSimulationLoop(StopSignal& stop);
  // Encodes and frames `snap` once and queues that frame on every client
  // that gets every tick, and on every other client too when
  // `includeAndroid` is set.
  void broadcast(const types::ArenaSnapshot& snap, bool includeAndroid);
  // Writes out and starts the display program, if this build carries one.
  void launchOverlayIfGUI();

  // The host's stop: every connection, and any registered from now on, is
  // closed with `code` and `reason` (see wsClient::close). Returns at once.
  void closeAllClients(std::uint16_t code, std::string_view reason);
  // Waits until every connection has ended or `deadline` has passed;
  // true when none is left.
  bool waitUntilNoClients(std::chrono::steady_clock::time_point deadline);

  // WebSocket side, called by the connection's own task.
  // Registers the client and queues the current snapshot as its first message.
  void registerClient(const std::shared_ptr<wsClient>& client);
  // Runs one message; false when it does not decode, which ends the connection.
  bool handleClientMessage(wsClient& client, std::string_view text);
  // Unregisters the client; a player it joined leaves when no other open
  // controller connection has joined it too (the display removes nobody).
  void unregisterClient(const std::shared_ptr<wsClient>& client);
  // Which connections hold which players (for checks).
  const JoinRecord& joinRecord() const { return joins; }

  // The grown-up's controls. A removed player leaves at once, its phone's
  // connections are closed with "removed", and its id stays out until let
  // back in; locked, joins of ids that never joined are turned away.
  void removePlayer(const std::string& id);
  void letBackIn(const std::string& id);
  void setLocked(bool locked);
  // Stops the host as a stop request from the system does; set by main.
  void setStopRequest(std::function<void()> request) { stopRequest = std::move(request); }
  void requestStop();

  // The grown-up's "Only this PC changes the mode" (off at start): while
  // on, POST /mode from any peer but loopback is refused with 403.
  void setOnlyThisPcChangesMode(bool on) { onlyThisPcChangesMode_ = on; }
  bool onlyThisPcChangesMode() const { return onlyThisPcChangesMode_; }

  // HTTP handlers (routed by newMux).
  HttpAnswer handleHealth(const HttpRequest& request);
  HttpAnswer handleStats(const HttpRequest& request);
  HttpAnswer handleMode(const HttpRequest& request);
  HttpAnswer handleBossClick(const HttpRequest& request);
  HttpAnswer handleHouseClick(const HttpRequest& request);
  HttpAnswer handleHouseMove(const HttpRequest& request);
  HttpAnswer handleMoundMove(const HttpRequest& request);

  const std::string hostName;  // never changes after construction
  const int wsPort;
  engine::ArenaEngine eng;
  // The phone page's address shown by the display; set before the display
  // is launched, empty when there is none.
  std::string joinAddress;
  PartyRoom party;

 private:
  void tick(double dt, uint64_t frame);
  // Makes the lists by rate from `clients`. Caller holds mu.
  void rebuildListsLocked();
  // LEAVE_ARENA and the inputs, on a player `client` joined itself.
  void actOnOwnPlayer(wsClient& client, const types::ClientMessage& msg);
  // The last open controller connection that joined `id` has closed: the
  // player is kept away for a while. Runs under the join record's lock.
  void lastControllerClosed(const std::string& id);

  // A join may go ahead; else the connection is told why and closed.
  bool admitJoin(wsClient& client, const std::string& id);
  // Logs a join the engine took; `before` is where the player was.
  void noteJoin(const types::ClientMessage& msg, std::string_view peer,
                engine::ArenaEngine::Presence before);
  // Closes every open controller connection that joined `id`.
  void closeControllersHolding(const std::string& id, std::uint16_t code, std::string_view reason);
  // Sends PARTY_STATE to every display when it changed since the last.
  void sendPartyStateIfChanged();
  // Display connections besides the tick's own that get every tick.
  static constexpr size_t fullRateDisplays = 8;

  JobRunner fanOutRunner;
  std::function<void()> stopRequest;
  MatchLog matchLog;           // the tick's own
  std::mutex partySendMu;      // guards lastPartyState and the order of its sends
  std::string lastPartyState;  // as last sent to the displays
  // What the party message was last built from; the tick alone reads it.
  using PartyStateRevision = std::pair<std::uint64_t, std::uint64_t>;
  std::optional<PartyStateRevision> lastPartyRevision;
  std::atomic<bool> onlyThisPcChangesMode_{false};
  std::mutex mu;  // guards clients and their lists, displayStarted and closingWith
  std::condition_variable clientsChanged;
  // In the order they registered.
  std::vector<std::shared_ptr<wsClient>> clients;
  // The clients by rate, made anew on each change and never changed after,
  // so that a tick takes them with a few copies instead of walking every
  // connection (registering is rare, ticks are not). The tick itself sends
  // to one display only, the first from this machine: anyone may claim the
  // display's role, and a crowd of them must not hold up the tick. The next
  // few displays get every tick from the hand-out thread; any beyond those,
  // and the controllers, every third.
  using ClientList = std::vector<std::shared_ptr<wsClient>>;
  std::shared_ptr<wsClient> tickDisplay;
  std::shared_ptr<const ClientList> fullRateList;
  std::shared_ptr<const ClientList> controllerRateList;
  bool displayStarted = false;
  // Set once the host stops: the close every connection gets.
  std::optional<std::pair<std::uint16_t, std::string>> closingWith;
  // Which open connections joined each id. A phone that redials before its
  // old connection is found dead joins again on the new one; the old one's
  // end must not take the child's player away.
  JoinRecord joins;
};

}  // namespace host
