#include "host/hub_server.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/display_launcher.h"
#include "host/machine_name.h"
#include "host/stop_signal.h"
#include "host/tick_stats.h"
#include "timing/precise_sleep.h"
#include "types/json_codec.h"

namespace host {

namespace {

constexpr std::string_view fallbackHostName = "Gloamfin-Kids-Arena";
constexpr auto tickPeriod = std::chrono::milliseconds(16);

std::string resolveHostName(std::string_view name) {
  // Only an empty name is replaced; white space is kept as given (the
  // engine does its own trimming for the snapshots).
  if (!name.empty()) return std::string(name);
  std::string machine = MachineName();
  return machine.empty() ? std::string(fallbackHostName) : machine;
}

std::shared_ptr<const std::string> encodeMessage(const types::ArenaSnapshot& snap) {
  return std::make_shared<const std::string>(types::ToMessage(snap));
}

const std::shared_ptr<const std::string>& pongMessage() {
  static const auto message = [] {
    types::JsonWriter writer;
    writer.BeginObject();
    writer.Key("type");
    writer.String("PONG");
    writer.EndObject();
    std::string text = writer.Release();
    text.push_back('\n');
    return std::make_shared<const std::string>(std::move(text));
  }();
  return message;
}

}  // namespace

HubServer::HubServer(std::string_view name, int port)
    : hostName(resolveHostName(name)), wsPort(port), eng(hostName) {}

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
  types::ArenaSnapshot snap = eng.Snapshot();
  // The display follows every tick; controllers every third, from the third on.
  broadcast(snap, frame % 3 == 0);
}

void HubServer::broadcast(const types::ArenaSnapshot& snap, bool includeAndroid) {
  std::vector<std::shared_ptr<wsClient>> targets;
  {
    std::lock_guard lock(mu);
    targets.reserve(clients.size());
    for (const auto& client : clients) {
      if (includeAndroid || client->isOverlay()) targets.push_back(client);
    }
  }
  if (targets.empty()) return;
  // The display first: it is the one that shows every tick.
  std::stable_partition(targets.begin(), targets.end(), [](const auto& client) { return client->isOverlay(); });
  // One encoding shared by every connection; each writes it on its own.
  auto message = encodeMessage(snap);
  auto handOut = [targets = std::move(targets), message = std::move(message)] {
    for (const auto& client : targets) client->sendJSON(message, Delivery::newestOnly);
  };
  if (fanOutRunner) {
    fanOutRunner(std::move(handOut));
  } else {
    handOut();
  }
}

void HubServer::launchOverlayIfGUI() {
  // Every failure here is silent: the host simply runs without a display.
  std::string path = ensureOverlayBinary();
  if (path.empty()) return;
  if (!startDisplayProgram(path, wsPort)) return;
  std::lock_guard lock(mu);
  displayStarted = true;
}

void HubServer::registerClient(const std::shared_ptr<wsClient>& client) {
  {
    std::lock_guard lock(mu);
    clients.insert(client);
  }
  // Registered first, so a broadcast may overtake this one; the client's
  // first message is a snapshot either way.
  client->sendJSON(encodeMessage(eng.Snapshot()), Delivery::always);
}

void HubServer::unregisterClient(const std::shared_ptr<wsClient>& client) {
  {
    std::lock_guard lock(mu);
    clients.erase(client);
  }
  // The display may have joined a player for testing; it never takes one away.
  if (!client->playerID.empty() && !client->isOverlay()) eng.LeavePlayer(client->playerID);
}

bool HubServer::handleClientMessage(wsClient& client, std::string_view text) {
  std::optional<types::ClientMessage> decoded = types::DecodeClientMessage(text);
  if (!decoded) return false;
  const types::ClientMessage& msg = *decoded;
  const std::string& type = msg.Type;
  // Messages about a player act on the one they name, else on the one
  // this connection joined.
  const std::string& acting = msg.PlayerID.empty() ? client.playerID : msg.PlayerID;

  if (type == "PING") {
    client.sendJSON(pongMessage(), Delivery::always);
  } else if (type == "JOIN_ARENA") {
    if (msg.PlayerID.empty()) return true;
    client.playerID = msg.PlayerID;
    eng.JoinPlayer(msg.PlayerID, msg.PlayerName, msg.Specie, msg.Element);
  } else if (type == "LEAVE_ARENA") {
    eng.LeavePlayer(acting);
  } else if (type == "INPUT_MOVE") {
    eng.SetMoveInput(acting, msg.DX, msg.DY);
  } else if (type == "INPUT_ATTACK") {
    eng.TriggerAttack(acting);
  } else if (type == "INPUT_ULTIMATE") {
    eng.TriggerUltimate(acting);
  } else if (type == "MOUND_MOVE") {
    // Here playerId carries the mound's id; there is no fallback.
    eng.MoveMound(msg.PlayerID, msg.DX, msg.DY);
  } else if (type == "HOUSE_MOVE") {
    eng.MoveHouse(msg.DX, msg.DY);
  } else if (type == "HOUSE_CLICK") {
    eng.TriggerHouseClick();
  } else if (type == "BOSS_CLICK") {
    eng.TriggerBossClick();
  }
  // Any other type is ignored.
  return true;
}

}  // namespace host
