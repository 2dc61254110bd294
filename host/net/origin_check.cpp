/*
 * Decides whether a request's Origin and Host headers name the same host, and whether that host is
 * this machine. OriginAllowed requires both tests to pass. Each reduces a header to its bare name
 * through AuthorityHostName, so ports play no part. Nothing is stored here: the machine's names
 * are passed in, and the name views point into the caller's text.
 */
#include "host/net/origin_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/platform/lan_addresses.h"
#include "host/platform/machine_name.h"

namespace host {

namespace {

bool equalIgnoringCase(std::string_view left, std::string_view right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
           // tolower is undefined for negative values, which a plain char above 0x7F may be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

// 127.0.0.0/8 in the dotted form a browser writes: four decimal parts
// without leading zeros, each at most 255.
bool isLoopbackLiteral(std::string_view name) {
  unsigned first = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part takes everything left, so in "127.0.0.1.5" it is "1.5": from_chars stops at
    // the dot and the name is refused. "127.1" fails earlier, for want of a second dot.
    const size_t end = part < 3 ? name.find('.') : name.size();
    if (end == std::string_view::npos) return false;
    const std::string_view digits = name.substr(0, end);
    unsigned value = 0;
    auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
        value > 255 || (digits.size() > 1 && digits.front() == '0')) {
      return false;
    }
    if (part == 0) first = value;
    // After the last part `end` is already the whole size, and remove_prefix must not be given
    // more than that.
    name.remove_prefix(std::min(name.size(), end + 1));
  }
  return first == 127;
}

}  // namespace

MachineNames ThisMachine() { return {MachineName(), ReachableIPv4Addresses()}; }

bool HostNamesThisMachine(std::string_view host, const MachineNames& machine) {
  const std::string_view name = AuthorityHostName(host);
  if (name.empty()) return false;
  if (equalIgnoringCase(name, "localhost") || name == "[::1]" || isLoopbackLiteral(name))
    return true;
  for (const std::string& address : machine.addresses) {
    if (name == address) return true;
  }
  if (machine.hostName.empty()) return false;
  constexpr std::string_view mdnsSuffix = ".local";
  // The strict comparison keeps the subtraction from wrapping and a bare ".local" from counting as
  // suffixed. With the host name "den", "DEN.local" is cut to "DEN" and matches.
  const bool suffixed = name.size() > mdnsSuffix.size() &&
                        equalIgnoringCase(name.substr(name.size() - mdnsSuffix.size()), mdnsSuffix);
  return equalIgnoringCase(name, machine.hostName) ||
         (suffixed &&
          equalIgnoringCase(name.substr(0, name.size() - mdnsSuffix.size()), machine.hostName));
}

bool OriginAllowed(std::string_view origin, std::string_view host, const MachineNames& machine) {
  return SameHostOrigin(origin, host) && HostNamesThisMachine(host, machine);
}

std::string_view AuthorityHostName(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    return close == std::string_view::npos ? std::string_view() : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool SameHostOrigin(std::string_view origin, std::string_view host) {
  // An origin is "scheme://authority", with no path.
  size_t schemeEnd = origin.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return false;
  std::string_view authority = origin.substr(schemeEnd + 3);
  if (authority.find_first_of("/?#@") != std::string_view::npos) return false;
  std::string_view originHost = AuthorityHostName(authority);
  std::string_view requestHost = AuthorityHostName(host);
  return !originHost.empty() && equalIgnoringCase(originHost, requestHost);
}

}  // namespace host
