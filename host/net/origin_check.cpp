#include "host/net/origin_check.h"

#include <algorithm>
#include <cctype>

namespace host {

namespace {

bool equalIgnoringCase(std::string_view left, std::string_view right) {
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::string_view AuthorityHostName(std::string_view authority) {
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    return close == std::string_view::npos ? std::string_view() : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool HostNamesThisMachine(std::string_view host, std::string_view localAddress) {
  const std::string_view name = AuthorityHostName(host);
  if (equalIgnoringCase(name, "localhost") || name == "127.0.0.1" || name == "[::1]") return true;
  if (name.empty() || localAddress.empty()) return false;
  if (name.front() == '[') {
    return name.size() == localAddress.size() + 2 &&
           equalIgnoringCase(name.substr(1, name.size() - 2), localAddress);
  }
  return name == localAddress;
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
