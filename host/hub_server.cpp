#include "host/hub_server.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/launcher/display_launcher.h"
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
  // The display follows every tick; controllers every third, from the third on.
  broadcast(eng.Snapshot(), frame % 3 == 0);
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

void HubServer::lastControllerClosed(const std::string& id) { eng.LeavePlayer(id); }

bool HubServer::handleClientMessage(wsClient& client, std::string_view text) {
  std::optional<types::ClientMessage> decoded = types::DecodeClientMessage(text);
  if (!decoded) return false;
  const types::ClientMessage& msg = *decoded;
  const std::string& type = msg.Type;
  if (type == types::clientMsg::ping) {
    client.send(pongFrame(), Delivery::always);
  } else if (type == types::clientMsg::joinArena) {
    joins.join(client.joins, msg.PlayerID, [&] {
      return eng.JoinPlayer(msg.PlayerID, msg.PlayerName, msg.Specie, msg.Element);
    });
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
    joins.leave(client.joins, acting, [this](const std::string& id) { eng.LeavePlayer(id); });
  } else if (type == types::clientMsg::inputMove) {
    eng.SetMoveInput(acting, msg.DX, msg.DY);
  } else if (type == types::clientMsg::inputAttack) {
    eng.TriggerAttack(acting);
  } else if (type == types::clientMsg::inputUltimate) {
    eng.TriggerUltimate(acting);
  }
}

}  // namespace host
