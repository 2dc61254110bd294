// Plain-socket probes for the host tests: one HTTP request per connection,
// and UDP datagrams on loopback. Every wait is bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace hosttest {

using namespace std::chrono_literals;

struct HttpReply {
  int status = 0;  // 0 when no answer came
  std::string contentType;
  std::string body;
};

// Sends `method` `target` with `body` to 127.0.0.1:`port` and reads the answer.
HttpReply HttpCall(int port, const std::string& method, const std::string& target,
                   const std::string& body = "");
// Sends `request` exactly as given (request line, headers, body) on a new
// connection to `address`:`port` and reads the answer until the host closes
// or `timeout` passes.
HttpReply HttpExchange(int port, const std::string& request, std::chrono::milliseconds timeout = 3s,
                       const char* address = "127.0.0.1");
inline HttpReply HttpExchange(int port, const std::string& request, const char* address) {
  return HttpExchange(port, request, 3s, address);
}

// Makes closing the socket `fd` reset the connection. Tests that open
// thousands of connections use it: each connection the test closes first
// would otherwise sit in TIME_WAIT for a minute holding its port, and
// another test's server could not bind that port meanwhile.
void ResetOnClose(int fd);

// The system's name for this machine (gethostname).
std::string ThisMachineName();

// The first address of this machine that is neither loopback nor link-local,
// as the host's join line would name it; empty when there is none.
std::string FirstLanAddress();

// A bare TCP connection (to 127.0.0.1 unless told), for requests that never finish.
class TcpProbe {
 public:
  TcpProbe() = default;
  ~TcpProbe();
  TcpProbe(const TcpProbe&) = delete;
  TcpProbe& operator=(const TcpProbe&) = delete;

  bool connect(int port, const char* address = "127.0.0.1");
  // Connects to 127.0.0.1:`port` from the loopback address `from`; closing
  // resets the connection (see ResetOnClose).
  bool connectFrom(int port, const char* from);
  bool send(const std::string& bytes);
  // Everything readable within `timeout` (which ends early once data came).
  std::string receive(std::chrono::milliseconds timeout);
  // True once the host has closed the connection (end of stream or reset),
  // at most `timeout` from now; data that arrives meanwhile is skipped.
  bool waitClosed(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
};

// A UDP socket bound to 127.0.0.1 (at `port`, or a free one when 0).
class UdpProbe {
 public:
  explicit UdpProbe(int port = 0, const char* bindAddress = "127.0.0.1");
  ~UdpProbe();
  UdpProbe(const UdpProbe&) = delete;
  UdpProbe& operator=(const UdpProbe&) = delete;

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  void sendTo(int port, const std::string& datagram, const char* address = "127.0.0.1");
  // The next datagram within `timeout`, with the sender's port.
  std::optional<std::string> receive(std::chrono::milliseconds timeout, int* senderPort = nullptr);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace hosttest
