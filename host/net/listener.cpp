#include "host/net/listener.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "host/hub_server.h"
#include "host/logger.h"
#include "host/net/admission.h"
#include "host/net/http_session.h"
#include "host/net/io_runtime.h"
#include "host/net/net.h"

namespace host {

namespace {

// The listening socket stays readable while connections wait, so a failed
// accept is retried after a pause instead of at once.
constexpr auto acceptRetryDelay = std::chrono::milliseconds(50);
constexpr auto shortageLogInterval = std::chrono::minutes(1);

void logQuietly(const std::string& line) noexcept {
  try {
    LogLine(line);
  } catch (...) {
  }
}

}  // namespace

// Accepts connections and hands each to a new HTTP session on its own
// strand, or, when the context runs on one thread, on the context itself:
// there a strand only adds a queue and a lock to every completion of every
// read. The acceptor has a strand of its own, so that stopping may come
// from any thread.
class HttpAcceptor : public std::enable_shared_from_this<HttpAcceptor> {
 public:
  HttpAcceptor(net::io_context& io, bool singleThreaded, PeerConnections& peers)
      : io_(io),
        strandPerConnection_(!singleThreaded),
        peers_(peers),
        acceptor_(net::make_strand(io)),
        retryTimer_(acceptor_.get_executor()) {}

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
    tcp::endpoint bound = acceptor_.local_endpoint(ec);
    if (ec) return fail(error, where + "getsockname: ", ec);
    port_ = bound.port();
    return true;
  }

  int port() const { return port_; }

  void serve(HubServer& hub) {
    hub_ = &hub;
    net::dispatch(acceptor_.get_executor(), [self = shared_from_this()] { self->acceptNext(); });
  }

  void stopAccepting() {
    net::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
      self->stopped_ = true;
      beast::error_code ignored;
      self->retryTimer_.cancel();
      self->acceptor_.close(ignored);
    });
  }

 private:
  static bool fail(std::string& error, const std::string& what, const beast::error_code& ec) {
    error = what + ec.message();
    return false;
  }

  // Even out of memory the listener must not stop for good: if the next
  // accept cannot even be started, it is tried again later.
  void acceptNext() {
    if (stopped_) return;
    try {
      const net::any_io_executor connection = strandPerConnection_
                                                  ? net::any_io_executor(net::make_strand(io_))
                                                  : net::any_io_executor(io_.get_executor());
      acceptor_.async_accept(connection,
                             [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                               self->onAccept(ec, std::move(socket));
                             });
    } catch (const std::exception& error) {
      logQuietly(std::string("HTTP accept warn: ") + error.what());
      retryLater();
    }
  }

  void retryLater() {
    retryTimer_.expires_after(acceptRetryDelay);
    retryTimer_.async_wait([self = shared_from_this()](beast::error_code) { self->acceptNext(); });
  }

  void onAccept(beast::error_code ec, tcp::socket socket) {
    // One accepted just before the stop is closed unserved.
    if (stopped_) return;
    if (ec) {
      if (ec == net::error::operation_aborted) return;
      // Without descriptors no new phone gets in until some connection ends
      // (the unfinished ones time out): said once a minute, not at every
      // retry nor at every new wave of a flood. Meanwhile the waiting ones
      // are turned away at once instead of left hanging.
      const auto now = std::chrono::steady_clock::now();
      const bool outOfDescriptors = OutOfDescriptors(ec);
      if (outOfDescriptors &&
          (!shortageLoggedAt_ || now - *shortageLoggedAt_ >= shortageLogInterval)) {
        shortageLoggedAt_ = now;
        logQuietly("HTTP accept warn: " + ec.message() +
                   "; new connections are turned away until others close");
      }
      if (outOfDescriptors && ShedWaitingConnection(acceptor_, spare_)) {
        acceptNext();
      } else {
        retryLater();
      }
      return;
    }
    try {
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      StartHttpSession(*hub_, std::move(socket), peers_);
    } catch (const std::exception& error) {
      // The socket closes as it goes out of scope; the others are served on.
      logQuietly(std::string("HTTP connection dropped: ") + error.what());
    }
    acceptNext();
  }

  net::io_context& io_;
  const bool strandPerConnection_;
  PeerConnections& peers_;
  SpareDescriptor spare_;
  HubServer* hub_ = nullptr;
  tcp::acceptor acceptor_;
  net::steady_timer retryTimer_;
  int port_ = 0;
  // On the acceptor's strand, so no lock.
  bool stopped_ = false;
  std::optional<std::chrono::steady_clock::time_point> shortageLoggedAt_;
};

HttpListener::HttpListener(IoRuntime& runtime)
    : acceptor_(std::make_shared<HttpAcceptor>(runtime.context(), runtime.singleThreaded(),
                                               runtime.peers())) {}

HttpListener::~HttpListener() = default;

bool HttpListener::listen(int port, std::string& error) { return acceptor_->listen(port, error); }

int HttpListener::port() const { return acceptor_->port(); }

void HttpListener::serve(HubServer& hub) { acceptor_->serve(hub); }

void HttpListener::stopAccepting() { acceptor_->stopAccepting(); }

}  // namespace host
