#include "host/listener.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "host/http_session.h"
#include "host/hub_server.h"
#include "host/io_runtime.h"
#include "host/net.h"

namespace host {

namespace {

// Network threads: enough that the burst of controller writes every third
// tick does not hold up the display's next snapshot; no more than the
// machine has cores.
int networkThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 2u, 4u));
}

// Accepts connections and hands each to a new HTTP session on its own strand.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(HubServer& hub, net::io_context& io) : hub_(hub), io_(io), acceptor_(io), retryTimer_(io) {}

  bool listen(int port, std::string& error) {
    tcp::endpoint endpoint(net::ip::address_v4::any(), static_cast<unsigned short>(port));
    std::string where = "listen tcp 0.0.0.0:" + std::to_string(port) + ": ";
    beast::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (ec) return fail(error, where + "socket: ", ec);
#if !defined(_WIN32)
    // Lets a restarted host take its port back from connections in TIME_WAIT;
    // a port another program listens on stays taken. Not on Windows: there
    // the option lets a second host bind a port that one already listens on,
    // and neither would notice.
    acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (ec) return fail(error, where + "setsockopt: ", ec);
#endif
    acceptor_.bind(endpoint, ec);
    if (ec) return fail(error, where + "bind: ", ec);
    acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return fail(error, where + "listen: ", ec);
    return true;
  }

  void accept() {
    acceptor_.async_accept(net::make_strand(io_), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
      self->onAccept(ec, std::move(socket));
    });
  }

 private:
  static bool fail(std::string& error, const std::string& what, const beast::error_code& ec) {
    error = what + ec.message();
    return false;
  }

  void onAccept(beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == net::error::operation_aborted) return;
      // Out of descriptors and the like: wait a moment instead of spinning.
      retryTimer_.expires_after(std::chrono::milliseconds(50));
      retryTimer_.async_wait([self = shared_from_this()](beast::error_code) { self->accept(); });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    StartHttpSession(hub_, std::move(socket));
    accept();
  }

  HubServer& hub_;
  net::io_context& io_;
  tcp::acceptor acceptor_;
  net::steady_timer retryTimer_;
};

}  // namespace

bool ServeHTTP(HubServer& hub, IoRuntime& runtime, int port, std::string& error) {
  auto listener = std::make_shared<Listener>(hub, runtime.context());
  if (!listener->listen(port, error)) return false;
  listener->accept();
  runtime.run(networkThreads());
  error = "server stopped";
  return false;
}

}  // namespace host
