#include "host/hub_server.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/launcher/display_launcher.h"
#include "host/logger.h"
#include "host/platform/machine_name.h"
#include "host/stop_signal.h"
#include "host/tick_stats.h"
#include "timing/precise_sleep.h"
#include "types/game_words.h"
#include "types/json_codec.h"

namespace host {

namespace {

constexpr std::string_view fallbackHostName = "Gloamfin-Kids-Arena";
constexpr auto tickPeriod = std::chrono::milliseconds(16);
constexpr auto displayHeadStart = std::chrono::milliseconds(2);

std::string resolveHostName(std::string_view name) {
  // Only an empty name is replaced; white space is kept as given (the
  // engine does its own trimming for the snapshots).
  if (!name.empty()) return std::string(name);
  std::string machine = MachineName();
  return machine.empty() ? std::string(fallbackHostName) : machine;
}

// Written straight into the frame, never copied. The writer sizes the
// storage itself, once, from what the snapshot holds: a size guessed here
// as well would only be allocated and thrown away when the writer's
// is larger.
WsFrame encodeFrame(const types::ArenaSnapshot& snap) {
  return BuildTextFrame(0, [&snap](std::string& out) {
    types::AppendJSON(out, snap);
    out.push_back('\n');
  });
}

const WsFrame& pongFrame() {
  static const WsFrame frame = [] {
    types::JsonWriter writer;
    writer.BeginObject();
    writer.Key("type");
    writer.String(types::hostMsg::pong);
    writer.EndObject();
    std::string text = writer.Release();
    text.push_back('\n');
    return MakeTextFrame(text);
  }();
  return frame;
}

// A name as the log shows it: control characters would forge lines.
std::string printableName(std::string_view name) {
  constexpr std::size_t longest = 128;
  std::string shown(name.substr(0, longest));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return shown.empty() ? std::string("Player") : shown;
}

}  // namespace

HubServer::HubServer(std::string_view name, int port)
    : hostName(resolveHostName(name)), wsPort(port), eng(hostName) {
  rebuildListsLocked();
}

void HubServer::startSimulationLoop(StopSignal& stop) {
  using Clock = std::chrono::steady_clock;
  TickStats stats = TickStats::FromEnvironment();
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  Clock::time_point next = start + tickPeriod;
  uint64_t frame = 0;
  for (;;) {
    // The precise sleep first: a plain wait may end only on the system
    // timer's next tick, 15.6 ms apart on Windows.
    timing::sleepUntil(next);
    if (!stop.WaitUntil(next)) break;
    const Clock::time_point fired = next;
    const Clock::time_point taken = Clock::now();
    // At most one tick waits while a tick runs: the next one is the first
    // due after now; any due in between are dropped, and the longer dt of
    // the next tick makes up for them.
    next = start + tickPeriod * ((taken - start) / tickPeriod + 1);
    const double dt = std::chrono::duration<double>(fired - last).count();
    last = fired;
    ++frame;
    tick(dt, frame);
    stats.record(taken, Clock::now());
  }
}

void HubServer::tick(double dt, uint64_t frame) {
  eng.Step(dt);
  for (const std::string& id : eng.TakeAwayTimedOut()) {
    LogLineLater("Player left: " + party.nameOf(id) + " (away time over)");
  }
  const types::ArenaSnapshot snap = eng.Snapshot();
  matchLog.observe(snap, [this] { return eng.LastMatchReason(); });
  sendPartyStateIfChanged();
  // The display follows every tick; controllers every third, from the third on.
  broadcast(snap, frame % 3 == 0);
}

void HubServer::sendPartyStateIfChanged() {
  // Read before the state, so a change made while it is written is seen
  // again on the next tick rather than lost.
  const PartyStateRevision revision{eng.AwayRevision(), party.revision()};
  if (revision == lastPartyRevision) return;
  lastPartyRevision = revision;
  std::string state = party.partyStateJson(eng.AwayPlayerIDs());
  std::lock_guard sending(partySendMu);
  if (state == lastPartyState) return;
  lastPartyState = state;
  // Rare: the walk over the connections happens only on a change.
  ClientList displays;
  {
    std::lock_guard lock(mu);
    for (const auto& client : clients) {
      if (client->isOverlay()) displays.push_back(client);
    }
  }
  state.push_back('\n');
  const WsFrame frame = MakeTextFrame(state);
  for (const auto& display : displays) display->send(frame, Delivery::always);
}

void HubServer::removePlayer(const std::string& id) {
  party.remove(id);
  const bool wasHere = eng.PlayerPresence(id) != engine::ArenaEngine::Presence::absent;
  eng.LeavePlayer(id);
  if (wasHere) LogLineLater("Player left: " + party.nameOf(id) + " (removed by the grown-up)");
  closeControllersHolding(id, removedCloseCode, removedCloseReason);
}

void HubServer::closeControllersHolding(const std::string& id, std::uint16_t code,
                                        std::string_view reason) {
  ClientList holding;
  {
    std::lock_guard lock(mu);
    for (const auto& client : clients) {
      if (!client->isOverlay() && joins.holds(client->joins, id)) holding.push_back(client);
    }
  }
  for (const auto& client : holding) client->close(code, std::string(reason));
}

void HubServer::letBackIn(const std::string& id) {
  if (party.letBackIn(id)) LogLineLater("Let back in: " + party.nameOf(id));
}

void HubServer::setLocked(bool locked) {
  if (party.locked() == locked) return;
  party.setLocked(locked);
  LogLineLater(locked ? "No new players: only those who played may join"
                      : "New players welcome again");
}

void HubServer::requestStop() {
  if (stopRequest) stopRequest();
}

bool HubServer::admitJoin(wsClient& client, const std::string& id) {
  if (id.empty()) return true;  // joins nobody
  switch (party.verdictFor(id)) {
    case PartyRoom::JoinVerdict::allowed:
      return true;
    case PartyRoom::JoinVerdict::removed:
      client.close(removedCloseCode, std::string(removedCloseReason));
      return false;
    case PartyRoom::JoinVerdict::locked:
      client.close(lockedCloseCode, std::string(lockedCloseReason));
      return false;
  }
  return false;
}

void HubServer::noteJoin(const types::ClientMessage& msg, std::string_view peer,
                         engine::ArenaEngine::Presence before) {
  const std::string name = printableName(msg.PlayerName);
  party.rememberPlayer(msg.PlayerID, name);
  const std::string from = peer.empty() ? std::string() : " from " + std::string(peer);
  if (before == engine::ArenaEngine::Presence::absent) {
    const std::string creature = msg.Specie.empty() ? std::string("boltail") : msg.Specie;
    LogLineLater("Player joined: " + name + " as " + printableName(creature) + from);
  } else if (before == engine::ArenaEngine::Presence::away) {
    LogLineLater("Player back: " + name + from);
  }
}

void HubServer::lastControllerClosed(const std::string& id) {
  // A removed player is out already; its phone's going changes nothing.
  if (party.isRemoved(id)) return;
  if (eng.MarkPlayerAway(id)) {
    LogLineLater("Player left: " + party.nameOf(id) +
                 " (closed; kept 15 s in case the phone comes back)");
  }
}

void HubServer::broadcast(const types::ArenaSnapshot& snap, bool includeAndroid) {
  std::shared_ptr<wsClient> display;
  std::shared_ptr<const ClientList> fullRate;
  std::shared_ptr<const ClientList> controllerRate;
  {
    // Only the lists are taken: no connection is touched under the lock.
    std::lock_guard lock(mu);
    display = tickDisplay;
    fullRate = fullRateList;
    if (includeAndroid) controllerRate = controllerRateList;
  }
  const size_t handOutCount = fullRate->size() + (controllerRate ? controllerRate->size() : 0);
  if (!display && handOutCount == 0) return;
  // One encoding and one frame, shared by every connection; each connection
  // only sends those bytes.
  WsFrame frame = encodeFrame(snap);
  // The display shows every tick, so it gets the frame right here: a send
  // that never blocks, ahead of all others and independent of the hand-out
  // thread and the network threads.
  if (display) display->send(frame, Delivery::newestOnly);
  if (handOutCount == 0) return;
  // Off the tick: the sockets refer to one paged copy of the frame instead
  // of each copying it.
  auto handOut = [fullRate = std::move(fullRate), controllerRate = std::move(controllerRate),
                  frame = std::move(frame), handOutCount] {
    const WsFrame shared = handOutCount > 1 ? WithPages(frame) : frame;
    for (const auto& client : *fullRate) client->send(shared, Delivery::newestOnly);
    if (!controllerRate) return;
    for (const auto& client : *controllerRate) client->send(shared, Delivery::newestOnly);
  };
  if (!fanOutRunner) {
    handOut();
    return;
  }
  // The display gets a head start: a burst of sends to hundreds of sockets
  // would otherwise take this machine's cores just as the display reads its
  // frame (measured with 200 phones: the p99 of the display's gaps between
  // frames about 2 ms lower). Phones get theirs that much later, against
  // 48 ms between their snapshots.
  const auto handOutFrom = display ? std::chrono::steady_clock::now() + displayHeadStart
                                   : std::chrono::steady_clock::time_point{};
  fanOutRunner([handOut = std::move(handOut), handOutFrom] {
    timing::sleepUntil(handOutFrom);
    handOut();
  });
}

void HubServer::launchOverlayIfGUI() {
  // Every failure here is silent: the host simply runs without a display.
  const OverlayBinary program = ensureOverlayBinary();
  if (!startDisplayProgram(program, wsPort, joinAddress)) return;
  std::lock_guard lock(mu);
  displayStarted = true;
}

void HubServer::closeAllClients(std::uint16_t code, std::string_view reason) {
  std::vector<std::shared_ptr<wsClient>> open;
  {
    std::lock_guard lock(mu);
    closingWith.emplace(code, std::string(reason));
    open.assign(clients.begin(), clients.end());
  }
  for (const auto& client : open) client->close(code, std::string(reason));
}

bool HubServer::waitUntilNoClients(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu);
  return clientsChanged.wait_until(lock, deadline, [this] { return clients.empty(); });
}

void HubServer::registerClient(const std::shared_ptr<wsClient>& client) {
  std::optional<std::pair<std::uint16_t, std::string>> closing;
  {
    std::lock_guard lock(mu);
    clients.push_back(client);
    rebuildListsLocked();
    closing = closingWith;
  }
  // Registered first, so a broadcast may overtake this one; the client's
  // first message is a snapshot either way.
  client->send(encodeFrame(eng.Snapshot()), Delivery::always);
  if (client->isOverlay()) {
    std::lock_guard lock(partySendMu);
    if (lastPartyState.empty()) lastPartyState = party.partyStateJson(eng.AwayPlayerIDs());
    client->send(MakeTextFrame(lastPartyState + "\n"), Delivery::always);
  }
  // One that was upgrading as the host began to stop is told too.
  if (closing) client->close(closing->first, std::move(closing->second));
}

void HubServer::unregisterClient(const std::shared_ptr<wsClient>& client) {
  {
    std::lock_guard lock(mu);
    std::erase(clients, client);
    rebuildListsLocked();
  }
  clientsChanged.notify_all();
  // The display may have joined players for testing; it never takes one away.
  joins.close(client->joins, [this](const std::string& id) { lastControllerClosed(id); });
}

void HubServer::rebuildListsLocked() {
  std::shared_ptr<wsClient> display;
  auto fullRate = std::make_shared<ClientList>();
  auto controllerRate = std::make_shared<ClientList>();
  controllerRate->reserve(clients.size());
  for (const auto& client : clients) {
    if (!client->isOverlay()) {
      controllerRate->push_back(client);
    } else if (!display && client->fromLoopback) {
      display = client;
    } else {
      (fullRate->size() < fullRateDisplays ? fullRate : controllerRate)->push_back(client);
    }
  }
  tickDisplay = std::move(display);
  fullRateList = std::move(fullRate);
  controllerRateList = std::move(controllerRate);
}

bool HubServer::handleClientMessage(wsClient& client, std::string_view text) {
  std::optional<types::ClientMessage> decoded = types::DecodeClientMessage(text);
  if (!decoded) return false;
  const types::ClientMessage& msg = *decoded;
  const std::string& type = msg.Type;
  if (type == types::clientMsg::ping) {
    client.send(pongFrame(), Delivery::always);
  } else if (type == types::clientMsg::joinArena) {
    if (!admitJoin(client, msg.PlayerID)) return true;
    const auto before = eng.PlayerPresence(msg.PlayerID);
    const bool took = joins.join(client.joins, msg.PlayerID, [&] {
      return eng.JoinPlayer(msg.PlayerID, msg.PlayerName, msg.Specie, msg.Element);
    });
    if (took) noteJoin(msg, client.joins.peer(), before);
  } else if (type == types::clientMsg::leaveArena || type == types::clientMsg::inputMove ||
             type == types::clientMsg::inputAttack || type == types::clientMsg::inputUltimate) {
    actOnOwnPlayer(client, msg);
  } else if (type == types::clientMsg::moundMove) {
    // Here playerId carries the mound's id; there is no fallback.
    eng.MoveMound(msg.PlayerID, msg.DX, msg.DY);
  } else if (type == types::clientMsg::houseMove) {
    eng.MoveHouse(msg.DX, msg.DY);
  } else if (type == types::clientMsg::houseClick) {
    eng.TriggerHouseClick();
  } else if (type == types::clientMsg::bossClick) {
    eng.TriggerBossClick();
  }
  // Any other type is ignored.
  return true;
}

void HubServer::actOnOwnPlayer(wsClient& client, const types::ClientMessage& msg) {
  // The player the message names, else the one this connection joined
  // last; never one this connection did not join.
  const std::string acting(client.joins.actingId(msg.PlayerID));
  if (acting.empty()) return;
  const std::string& type = msg.Type;
  if (type == types::clientMsg::leaveArena) {
    joins.leave(client.joins, acting, [this](const std::string& id) {
      if (eng.PlayerPresence(id) != engine::ArenaEngine::Presence::absent)
        LogLineLater("Player left: " + party.nameOf(id) + " (left)");
      eng.LeavePlayer(id);
    });
  } else if (type == types::clientMsg::inputMove) {
    eng.SetMoveInput(acting, msg.DX, msg.DY);
  } else if (type == types::clientMsg::inputAttack) {
    eng.TriggerAttack(acting);
  } else if (type == types::clientMsg::inputUltimate) {
    eng.TriggerUltimate(acting);
  }
}

}  // namespace host
