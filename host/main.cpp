// Host entry point: parses the command line, starts the game's parts in
// order, and on a stop request stops them in the reverse order.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/command_line.h"
#include "host/hub_server.h"
#include "host/logger.h"
#include "host/net/discovery.h"
#include "host/net/handoff_thread.h"
#include "host/net/io_runtime.h"
#include "host/net/listener.h"
#include "host/net/web_server.h"
#include "host/platform/lan_addresses.h"
#include "host/platform/open_file_limit.h"
#include "host/platform/stop_requests.h"
#include "host/stop_signal.h"

namespace {

constexpr auto displayLaunchDelay = std::chrono::milliseconds(250);
// How long phones and the display have to answer the close frame: one that
// never does must not hold up the host's exit.
constexpr auto closeAnswerTime = std::chrono::milliseconds(1500);
// A normal close, so phones see the game ended rather than a lost link.
constexpr std::uint16_t normalClosure = 1000;
constexpr std::string_view gameEndedReason = "game ended";
constexpr auto pageAnswerTime = std::chrono::milliseconds(100);

// The phone page, headless or not: children still need a controller.
// Returns the addresses a phone can open it at (none when it is off).
std::vector<std::string> startPhonePage(host::HubServer& hub, host::IoRuntime& runtime,
                                        const host::HostOptions& options, host::StopSignal& stop) {
  std::vector<std::string> joinAddresses;
  if (options.webPort == host::webPortOff) return joinAddresses;
  if (options.webPort != 0 && options.webPort == options.port) {
    // The game's port comes first: the page must not take it.
    host::LogLine("Web page warn: -web-port " + std::to_string(options.webPort) +
                  " is the game's port (the phone page is off; the game goes on)");
    return joinAddresses;
  }
  if (int webPort = host::StartWebServer(hub, runtime, options.webPort, stop); webPort != 0) {
    for (const std::string& address : host::ReachableIPv4Addresses()) {
      joinAddresses.push_back("http://" + address + ":" + std::to_string(webPort) + "/");
    }
  }
  return joinAddresses;
}

// The stop, in order: no new connection (the phone page and discovery
// stopped with `stop` itself), every WebSocket told the game ended, then
// the tick, then the network threads.
void stopInOrder(host::HttpListener& listener, host::HubServer& hub, host::StopSignal& tickStop,
                 std::thread& simulation, host::IoRuntime& runtime) {
  listener.stopAccepting();
  hub.closeAllClients(normalClosure, gameEndedReason);
  hub.waitUntilNoClients(std::chrono::steady_clock::now() + closeAnswerTime);
  tickStop.Raise();
  simulation.join();
  runtime.stop();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  host::CommandLineOutcome outcome = host::ParseCommandLine(args);
  if (!outcome.options) {
    std::FILE* stream = outcome.exitStatus == 0 ? stdout : stderr;
    std::fputs(outcome.message.c_str(), stream);
    return outcome.exitStatus;
  }
  const host::HostOptions& options = *outcome.options;

  // Before any other thread, which all inherit how stop requests reach us.
  host::StopSignal stop;
  host::StopRequests stopRequests([&stop](std::string_view what) {
    host::LogLine("Gloamfin Kids Arena Host stopping (" + std::string(what) + ")");
    stop.Raise();
  });
  // Every connection holds a descriptor; a party needs more than the default.
  host::RaiseOpenFileLimit();

  host::IoRuntime runtime;
  // Listening first tells the port actually bound (the system picks one for
  // -port 0), which the beacon, the display and the log line announce.
  host::HttpListener listener(runtime);
  std::string error;
  if (!listener.listen(options.port, error)) {
    host::LogLine(error);
    return 1;
  }
  const int wsPort = listener.port();

  host::HubServer hub(options.name, wsPort);
  hub.eng.SetMode(options.mode);
  if (options.mute) hub.party.setMuted(true);
  if (const char* away = std::getenv("GLOAMFIN_AWAY_SECONDS"))
    hub.eng.SetAwaySeconds(std::atof(away));
  // The grown-up's "Stop the game" stops the host as Ctrl+C does.
  hub.setStopRequest([&stop] {
    host::LogLine("Gloamfin Kids Arena Host stopping (grown-up's page)");
    stop.Raise();
  });
  host::HandoffThread fanOut;
  hub.setFanOutRunner([&fanOut](std::function<void()> job) { fanOut.post(std::move(job)); });

  int udpPort = host::startUDPDiscovery(hub, runtime, options.udpPort, stop);
  if (udpPort == 0) udpPort = options.udpPort;
  const std::vector<std::string> joinAddresses = startPhonePage(hub, runtime, options, stop);
  if (!joinAddresses.empty()) {
    hub.joinAddress = joinAddresses.front();
    hub.party.setJoinAddress(joinAddresses.front());
  }

  host::StopSignal tickStop;
  std::thread simulation([&hub, &tickStop] { hub.startSimulationLoop(tickStop); });

  host::LogLine("Gloamfin Kids Arena Host listening on 0.0.0.0:" + std::to_string(wsPort) +
                " (UDP discovery :" + std::to_string(udpPort) + ")");
  for (const std::string& address : joinAddresses) {
    host::LogLine("Join from a phone or tablet on this network: " + address);
  }
  runtime.start();
  listener.serve(hub);

  if (!options.headless && stop.WaitUntil(std::chrono::steady_clock::now() + displayLaunchDelay)) {
    hub.launchOverlayIfGUI();
  }
  stop.Wait();
  // The answer to a stop from the grown-up's page gets out first.
  std::this_thread::sleep_for(pageAnswerTime);
  stopInOrder(listener, hub, tickStop, simulation, runtime);
  return 0;
}
