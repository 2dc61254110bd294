// The host's command line.
//
// Options take one or two dashes and their value as "-name value" or
// "-name=value"; the flag "-headless" may stand alone (or "-headless=false").
// Parsing stops at the first argument that is not an option, or after "--";
// the rest is ignored. "-h"/"-help" ask for the usage listing, "-version" for the version line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "types/game_words.h"

namespace host {

struct HostOptions {
  int port = 47851;
  int udpPort = 47850;
  std::string name;
  std::string mode{types::mode::pvp};
  bool headless = false;
  bool mute = false;    // the display starts muted
  int webPort = 47852;  // the phone page's port; webPortOff for none
};

inline constexpr int webPortOff = -1;

// What the entry point does with the command line: run with `options`, or
// print `message` (to standard output when `exitStatus` is 0, else to
// standard error) and exit with `exitStatus`.
struct CommandLineOutcome {
  std::optional<HostOptions> options;
  int exitStatus = 0;
  std::string message;
};

CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args);

// The option listing: each option with its value type, help text and
// default when it has one.
std::string UsageListing();

// "gloamfin-kids-arena <version>" and a line feed.
std::string VersionLine();

}  // namespace host
