// A fleet of controller bots: N WebSocket controllers on one thread, each
// joining with its own id, name, species and element and then playing
// (wandering, shooting, firing its ultimate when the arena says it is
// ready) until the fleet is stopped. Lost connections are redialled.
#pragma once

#include <cstdint>
#include <string>

namespace bot {

struct FleetOptions {
  std::string host = "127.0.0.1";
  int port = 47851;
  int clients = 4;
  double durationSec = 0;  // 0: until interrupted
  std::string prefix = "bot";
  std::string role = "bot_controller";
  uint32_t seed = 1;
  // Watch only: no join, no play; report the spacing of arriving messages
  // (with role "overlay" this measures what a display sees).
  bool watch = false;
};

// Runs the fleet on the calling thread; returns after the duration or on
// SIGINT/SIGTERM, with every connection closed. Prints a summary on stderr.
int RunFleet(const FleetOptions& options);

}  // namespace bot
