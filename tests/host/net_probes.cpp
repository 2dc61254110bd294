/*
 * Talks to a host under test over real sockets and hands back what came in plain values, so a
 * failed connect or a timeout shows as an empty or false result. HTTP calls build one request,
 * send it over a fresh TCP connection, gather bytes until a read brings none, and parse the whole
 * text at once. Reads on both TCP and UDP wait in a shared poll helper first, which is what bounds
 * them. Each probe object owns its descriptor and closes it when destroyed.
 */
#include "net_probes.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace hosttest {

namespace {

sockaddr_in loopbackAddress(int port, const char* address = "127.0.0.1") {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &addr.sin_addr);
  return addr;
}

// A hangup or socket error also makes poll return 1, so callers learn of a closed connection from
// the read that follows. A negative descriptor is ignored by poll and simply times out.
bool waitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, static_cast<int>(timeout.count())) == 1;
}

HttpReply parseReply(const std::string& raw) {
  HttpReply reply;
  size_t headerEnd = raw.find("\r\n\r\n");
  // An answer cut off before the blank line keeps status 0, the same as no answer.
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || headerEnd == std::string::npos) return reply;
  // The prefix is 9 characters long, so "HTTP/1.1 404 Not Found" is read from "404" and atoi stops
  // at the space.
  reply.status = std::atoi(raw.c_str() + 9);
  size_t lineStart = raw.find("\r\n") + 2;
  // The last header's line end is headerEnd itself, so the next start lies 2 past it and ends the
  // loop. With no headers, the first start is already past it.
  while (lineStart < headerEnd) {
    size_t lineEnd = raw.find("\r\n", lineStart);
    std::string line = raw.substr(lineStart, lineEnd - lineStart);
    if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) {
      reply.contentType = line.substr(line.find_first_not_of(' ', 13));
    }
    lineStart = lineEnd + 2;
  }
  reply.body = raw.substr(headerEnd + 4);
  return reply;
}

}  // namespace

HttpReply HttpCall(int port, const std::string& method, const std::string& target,
                   const std::string& body) {
  std::string request =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  // A POST states its length even when empty, as "Content-Length: 0"; a GET without a body leaves
  // the header out.
  if (!body.empty() || method == "POST")
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  return HttpExchange(port, request);
}

HttpReply HttpExchange(int port, const std::string& request, std::chrono::milliseconds timeout,
                       const char* address) {
  TcpProbe probe;
  if (!probe.connect(port, address)) return {};
  probe.send(request);
  std::string raw;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    // Rounded up, since 0.4 ms left would otherwise become a zero wait and end the reading early.
    std::string got = probe.receive(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    // Empty means closed, failed or timed out; whatever arrived before is still parsed.
    if (got.empty()) break;
    raw += got;
  }
  return parseReply(raw);
}

TcpProbe::~TcpProbe() {
  if (fd_ >= 0) ::close(fd_);
}

bool TcpProbe::connect(int port, const char* address) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = loopbackAddress(port, address);
  return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool TcpProbe::connectFrom(int port, const char* from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  ResetOnClose(fd_);
  sockaddr_in source = loopbackAddress(0, from);
  sockaddr_in target = loopbackAddress(port);
  return fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
         ::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
}

bool TcpProbe::send(const std::string& bytes) {
  // With MSG_NOSIGNAL a connection closed by the host gives false here instead of a SIGPIPE that
  // would end the test process. A partial send counts as failure too.
  return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(bytes.size());
}

std::string TcpProbe::receive(std::chrono::milliseconds timeout) {
  std::string data;
  char chunk[4096];
  if (!waitReadable(fd_, timeout)) return data;
  ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
  if (got > 0) data.append(chunk, static_cast<size_t>(got));
  return data;
}

bool TcpProbe::waitClosed(std::chrono::milliseconds timeout) {
  char chunk[4096];
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (auto now = std::chrono::steady_clock::now(); now < deadline;
       now = std::chrono::steady_clock::now()) {
    if (!waitReadable(fd_, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)))
      return false;
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    // Zero is an orderly end of stream, and an error other than "nothing to read yet" is a reset.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
  }
  return false;
}

void ResetOnClose(int fd) {
  // Linger switched on with zero seconds makes close drop unsent data and send a reset.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

std::string ThisMachineName() {
  char name[256] = {};
  // The last byte stays zero, so even a truncated name is terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string FirstLanAddress() {
  std::string found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* entry = list; entry != nullptr && found.empty(); entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    // In host byte order the top 16 bits of 169.254.x.x are 0xa9fe (169 is 0xa9, 254 is 0xfe).
    if ((address >> 24) == 127 || (address >> 16) == 0xa9fe) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
              sizeof text);
    found = text;
  }
  freeifaddrs(list);
  return found;
}

UdpProbe::UdpProbe(int port, const char* bindAddress) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  int yes = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes);
  sockaddr_in addr = loopbackAddress(port, bindAddress);
  socklen_t len = sizeof addr;
  // getsockname overwrites addr with the bound address, which gives the real port when 0 was asked
  // for.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
}

UdpProbe::~UdpProbe() {
  if (fd_ >= 0) ::close(fd_);
}

void UdpProbe::sendTo(int port, const std::string& datagram, const char* address) {
  sockaddr_in addr = loopbackAddress(port, address);
  ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addr),
           sizeof addr);
}

std::optional<std::string> UdpProbe::receive(std::chrono::milliseconds timeout, int* senderPort) {
  if (!waitReadable(fd_, timeout)) return std::nullopt;
  char buffer[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
  // An empty datagram yields an empty string, not nullopt; one over 2048 bytes is cut to the
  // buffer.
  if (got < 0) return std::nullopt;
  if (senderPort) *senderPort = ntohs(from.sin_port);
  return std::string(buffer, static_cast<size_t>(got));
}

}  // namespace hosttest
