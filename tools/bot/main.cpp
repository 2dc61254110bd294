// gka-bot: controller bots for trying the game without phones and for load
// measurements. Options: --host, --port, --clients, --duration (seconds,
// 0 = until Ctrl-C), --prefix (player ids are <prefix>-1, <prefix>-2, ...),
// --role, --seed; each as "--name value" or "--name=value". --watch only
// reads and reports the spacing of arriving messages (use --role overlay).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bot_fleet.h"

namespace {

void printUsage() {
  std::fputs(
      "Usage: gka-bot [--host 127.0.0.1] [--port 47851] [--clients 4] [--duration 0]\n"
      "               [--prefix bot] [--role bot_controller] [--seed 1] [--watch]\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  bot::FleetOptions options;
  for (int index = 1; index < argc; ++index) {
    std::string_view arg = argv[index];
    if (arg == "-h" || arg == "--help") {
      printUsage();
      return 0;
    }
    while (!arg.empty() && arg.front() == '-') arg.remove_prefix(1);
    if (arg == "watch") {
      options.watch = true;
      continue;
    }
    std::string name(arg.substr(0, arg.find('=')));
    std::string value;
    if (arg.find('=') != std::string_view::npos) {
      value = std::string(arg.substr(arg.find('=') + 1));
    } else if (index + 1 < argc) {
      value = argv[++index];
    } else {
      std::fprintf(stderr, "gka-bot: option needs a value: --%s\n", name.c_str());
      printUsage();
      return 2;
    }
    char* end = nullptr;
    if (name == "host") {
      options.host = value;
    } else if (name == "port") {
      options.port = static_cast<int>(std::strtol(value.c_str(), &end, 10));
    } else if (name == "clients") {
      options.clients = static_cast<int>(std::strtol(value.c_str(), &end, 10));
    } else if (name == "duration") {
      options.durationSec = std::strtod(value.c_str(), &end);
    } else if (name == "prefix") {
      options.prefix = value;
    } else if (name == "role") {
      options.role = value;
    } else if (name == "seed") {
      options.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), &end, 10));
    } else {
      std::fprintf(stderr, "gka-bot: unknown option: --%s\n", name.c_str());
      printUsage();
      return 2;
    }
    if (end != nullptr && *end != '\0') {
      std::fprintf(stderr, "gka-bot: invalid value \"%s\" for --%s\n", value.c_str(), name.c_str());
      return 2;
    }
  }
  if (options.clients < 1 || options.port < 1 || options.port > 65535) {
    std::fputs("gka-bot: --clients must be at least 1 and --port from 1 to 65535\n", stderr);
    return 2;
  }
  return bot::RunFleet(options);
}
