// Interface addresses through getifaddrs.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "host/platform/lan_addresses.h"

namespace host {

std::vector<std::string> ReachableIPv4Addresses() {
  std::vector<unsigned long> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, and the family must be known before the
    // cast to sockaddr_in below.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    // OrderReachable compares in host byte order, while sockaddr_in holds network order. The
    // number is copied, so the list can be freed before ordering.
    addresses.push_back(ntohl(inet->sin_addr.s_addr));
  }
  freeifaddrs(list);
  return OrderReachable(addresses);
}

}  // namespace host
