// The machine's IPv4 addresses that a phone on the home network could
// reach: every address of an interface that is up, except loopback
// (127.0.0.0/8) and link-local (169.254.0.0/16). One file per platform.
#pragma once

#include <string>
#include <vector>

namespace host {

// Dotted-quad texts, each once, in the order the system lists them, with
// private-range addresses (10/8, 172.16/12, 192.168/16) first.
std::vector<std::string> ReachableIPv4Addresses();

// The part both platforms share: drops loopback, link-local, unspecified
// and repeated addresses (host byte order), then puts private ones first.
std::vector<std::string> OrderReachable(const std::vector<unsigned long>& addresses);

}  // namespace host
