/*
 * Turns the program's arguments into a HostOptions, or into a message and exit status for the
 * entry point to act on. One table of options drives both the parser and the usage listing, so a
 * new entry reaches the two together; help and version are handled apart from it. The parser walks
 * the arguments from left to right, looks each name up and reads its value by the entry's kind.
 * The first bad argument ends the walk and discards the options read so far.
 */
#include "host/command_line.h"

#include <charconv>
#include <string_view>

#include "project_version.h"

namespace host {

namespace {

enum class OptionKind { integerPort, webPort, text, flag };

// defaultText is only printed; the value in force comes from HostOptions, so a changed default
// must be changed in both places.
struct OptionInfo {
  std::string_view name;
  OptionKind kind;
  std::string_view help;
  std::string_view defaultText;  // shown in the listing when not empty
};

// Listed in the order of the usage text.
constexpr OptionInfo optionTable[] = {
    {"headless", OptionKind::flag, "Run without launching GUI overlay", ""},
    {"mode", OptionKind::text,
     "Game mode: pvp (players fight each other) or boss (co-op vs mega boss)", "\"pvp\""},
    {"mute", OptionKind::flag, "Start with the game's sound muted", ""},
    {"name", OptionKind::text, "Host display name", ""},
    {"port", OptionKind::integerPort, "WebSocket/HTTP port", "47851"},
    {"udp-port", OptionKind::integerPort, "UDP discovery port", "47850"},
    {"web-port", OptionKind::webPort,
     "Port of the page children open on their phones (0: any free port, -1: no page)", "47852"},
};

const OptionInfo* findOption(std::string_view name) {
  for (const auto& option : optionTable) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Matches these spellings exactly, so "yes", "tRUE" and an empty value give no result, which the
// caller reports as an error.
std::optional<bool> parseFlagValue(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

// A TCP/UDP port: decimal digits with an optional sign, 0 to 65535.
std::optional<int> parsePort(std::string_view text) {
  // from_chars reads a minus sign but not a plus, so the plus is dropped by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "80x" stops at the x. A number too large for int comes
  // back as an error in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 0 || value > 65535) return std::nullopt;
  return value;
}

CommandLineOutcome failure(const std::string& problem) {
  return {std::nullopt, 2, problem + "\n" + UsageListing()};
}

}  // namespace

std::string UsageListing() {
  std::string out = "Usage: gloamfin-kids-arena [options]\n";
  for (const auto& option : optionTable) {
    out += "  -";
    out += option.name;
    if (option.kind == OptionKind::integerPort || option.kind == OptionKind::webPort)
      out += " integer";
    if (option.kind == OptionKind::text) out += " text";
    out += "\n        ";
    out += option.help;
    if (!option.defaultText.empty()) {
      out += " (default ";
      out += option.defaultText;
      out += ")";
    }
    out += "\n";
  }
  out += "  -version\n        Print the program's version and exit\n";
  return out;
}

std::string VersionLine() {
  return std::string("gloamfin-kids-arena ") + project::versionText + "\n";
}

CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args) {
  HostOptions options;
  for (size_t index = 0; index < args.size(); ++index) {
    std::string_view arg = args[index];
    if (arg.size() < 2 || arg.front() != '-') break;  // first non-option ends parsing
    if (arg == "--") break;
    // Both "-port" and "--port" leave "port"; a third dash stays in front and is refused below.
    std::string_view body = arg.substr(arg[1] == '-' ? 2 : 1);
    if (body.empty() || body.front() == '-' || body.front() == '=') {
      return failure("bad option syntax: " + std::string(arg));
    }

    std::string_view name = body;
    std::optional<std::string_view> inlineValue;
    // Split at the first equals sign, so "-name=a=b" gives the value "a=b".
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      inlineValue = body.substr(eq + 1);
    }

    if (name == "h" || name == "help") return {std::nullopt, 0, UsageListing()};
    if (name == "version") return {std::nullopt, 0, VersionLine()};
    const OptionInfo* option = findOption(name);
    if (option == nullptr) return failure("unknown option: -" + std::string(name));

    if (option->kind == OptionKind::flag) {
      // A flag does not take the next argument: in "-mute false" the flag is set, and "false" then
      // ends the parsing as a non-option.
      bool value = true;
      if (inlineValue) {
        auto parsed = parseFlagValue(*inlineValue);
        if (!parsed) {
          return failure("invalid value \"" + std::string(*inlineValue) + "\" for option -" +
                         std::string(name) + ": expected true or false");
        }
        value = *parsed;
      }
      (name == "mute" ? options.mute : options.headless) = value;
      continue;
    }

    std::string_view value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (index + 1 < args.size()) {
      // Taken as it stands even with a dash in front, which lets "-web-port -1" work. Moving index
      // past it keeps the loop from reading the value as an option.
      value = args[++index];
    } else {
      return failure("option needs a value: -" + std::string(name));
    }

    if (option->kind == OptionKind::integerPort) {
      auto port = parsePort(value);
      if (!port) {
        return failure("invalid value \"" + std::string(value) + "\" for option -" +
                       std::string(name) + ": expected a port number from 0 to 65535");
      }
      (name == "port" ? options.port : options.udpPort) = *port;
    } else if (option->kind == OptionKind::webPort) {
      // parsePort refuses negative numbers, so -1 is matched as text first.
      auto port = value == "-1" ? std::optional<int>(webPortOff) : parsePort(value);
      if (!port) {
        return failure("invalid value \"" + std::string(value) + "\" for option -" +
                       std::string(name) +
                       ": expected a port number from 0 to 65535, or -1 for no page");
      }
      options.webPort = *port;
    } else if (name == "name") {
      options.name = std::string(value);
    } else {
      // What is left here is mode, so a new text option needs a branch of its own before this one.
      options.mode = std::string(value);
    }
  }
  return {options, 0, ""};
}

}  // namespace host
