// Host entry point: parses the command line, wires the server and runs it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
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
#include "host/stop_signal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  host::CommandLineOutcome outcome = host::ParseCommandLine(args);
  if (!outcome.options) {
    std::FILE* stream = outcome.exitStatus == 0 ? stdout : stderr;
    std::fputs(outcome.message.c_str(), stream);
    return outcome.exitStatus;
  }
  const host::HostOptions& options = *outcome.options;
  // Every connection holds a descriptor; a party needs more than the default.
  host::RaiseOpenFileLimit();

  static host::IoRuntime runtime;
  // Listening first tells the port actually bound (the system picks one for
  // -port 0), which the beacon, the display and the log line announce.
  static host::HttpListener listener(runtime);
  std::string error;
  const bool listening = listener.listen(options.port, error);
  const int wsPort = listening ? listener.port() : options.port;

  // Lives for the whole process: the tasks below end only with it.
  static host::HubServer hub(options.name, wsPort);
  hub.eng.SetMode(options.mode);

  static host::HandoffThread fanOut;
  hub.setFanOutRunner([](std::function<void()> job) { fanOut.post(std::move(job)); });

  static host::StopSignal stop;
  std::thread([] { hub.startSimulationLoop(stop); }).detach();

  int udpPort = host::startUDPDiscovery(hub, runtime, options.udpPort, stop);
  if (udpPort == 0) udpPort = options.udpPort;

  // The phone page, headless or not: children still need a controller.
  std::vector<std::string> joinAddresses;
  if (options.webPort != host::webPortOff && options.webPort != 0 && options.webPort == options.port) {
    // The game's port comes first: the page must not take it.
    host::LogLine("Web page warn: -web-port " + std::to_string(options.webPort) +
                  " is the game's port (the phone page is off; the game goes on)");
  } else if (options.webPort != host::webPortOff) {
    if (int webPort = host::StartWebServer(hub, runtime, options.webPort); webPort != 0) {
      for (const std::string& address : host::ReachableIPv4Addresses()) {
        joinAddresses.push_back("http://" + address + ":" + std::to_string(webPort) + "/");
      }
    }
  }
  if (!joinAddresses.empty()) hub.joinAddress = joinAddresses.front();

  if (!options.headless) {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      hub.launchOverlayIfGUI();
    }).detach();
  }

  host::LogLine("Gloamfin Kids Arena Host listening on 0.0.0.0:" + std::to_string(wsPort) +
                " (UDP discovery :" + std::to_string(udpPort) + ")");
  if (listening) {
    for (const std::string& address : joinAddresses) {
      host::LogLine("Join from a phone or tablet on this network: " + address);
    }
    listener.serve(hub, error);
  }
  host::LogLine(error);
  // At once: the other tasks are still running and must not see the
  // process tear down around them.
  std::_Exit(1);
}
