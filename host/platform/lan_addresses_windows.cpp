// Adapter addresses through GetAdaptersAddresses (iphlpapi).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

#include "host/platform/lan_addresses.h"

namespace host {

std::vector<std::string> ReachableIPv4Addresses() {
  constexpr ULONG flags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // Starting from the overflow code lets the loop make its first call.
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the two calls; a few tries settle it.
  for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    // On overflow the call writes the size it needs into `size`, and the next round resizes the
    // buffer to that before asking again.
    result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  // Reached with the overflow code after three failed tries, or with another error, such as the
  // one for no addresses found; each yields an empty list.
  if (result != NO_ERROR) return {};
  std::vector<unsigned long> addresses;
  // The adapter and address entries linked here lie inside `buffer`, which must stay alive and
  // unresized during the walk.
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
      continue;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    }
  }
  return OrderReachable(addresses);
}

}  // namespace host
