#include "host/net/web_server.h"

#include <boost/range/iterator_range.hpp>
#include <chrono>
#include <memory>
#include <optional>

#include "host/hub_server.h"
#include "host/logger.h"
#include "host/net/admission.h"
#include "host/net/io_runtime.h"
#include "host/net/net.h"
#include "host/net/origin_check.h"
#include "host/net/request_limits.h"
#include "host/stop_signal.h"
#include "host/web/web_routes.h"

namespace host {

namespace {

// Pages and scripts are checked again on every load, so a new build of the
// host is picked up; the sheets rarely change.
std::string_view cacheControlFor(std::string_view contentType) {
  return contentType == "image/png" ? "max-age=3600" : "no-cache";
}

class WebSession : public std::enable_shared_from_this<WebSession> {
 public:
  WebSession(std::shared_ptr<const WebRoutes> routes, tcp::socket&& socket)
      : routes_(std::move(routes)), stream_(std::move(socket)) {
    beast::error_code ec;
    auto peer = stream_.socket().remote_endpoint(ec);
    beast::error_code localEc;
    auto local = stream_.socket().local_endpoint(localEc);
    if (!localEc) localAddress_ = local.address().to_string();
    // A connection from one of this machine's own addresses to another (or
    // the same) comes from this machine: it arrives at the address it left.
    fromThisMachine_ =
        !ec && (peer.address().is_loopback() || (!localEc && peer.address() == local.address()));
  }

  tcp::socket& socket() { return stream_.socket(); }

  // Any thread: ends the connection, for a peer over its cap.
  void closeSoon() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

  void start(std::shared_ptr<PeerConnections::Slot> slot) {
    slot_ = std::move(slot);
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
  }

 private:
  void readRequest() {
    slot_->setWaiting(true);
    parser_.emplace();
    parser_->header_limit(requestHeaderLimit);
    parser_->body_limit(requestBodyLimit);
    stream_.expires_after(requestTime);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
        ec == net::error::operation_aborted || ec == net::error::connection_reset ||
        ec == net::error::eof) {
      return close();
    }
    slot_->setWaiting(false);
    if (ec == http::error::body_limit)
      return send(PlainTextAnswer(413, "request body too large"), 11, false, false);
    if (ec == http::error::header_limit) {
      return send(PlainTextAnswer(431, "request header fields too large"), 11, false, false);
    }
    if (ec) return send(PlainTextAnswer(400, "bad request"), 11, false, false);

    const auto& request = parser_->get();
    // As on the game's port: a page served under a name that is not this
    // machine's (DNS rebinding) is refused even when it names itself.
    if (!OriginsAllowed(boost::make_iterator_range(request.equal_range(http::field::origin)),
                        request[http::field::host])) {
      return send(PlainTextAnswer(403, "origin not allowed"), request.version(),
                  request.keep_alive(), request.method() == http::verb::head);
    }
    WebRequest plain{request.method_string(),
                     request.target(),
                     request.body(),
                     request[http::field::host],
                     request[http::field::origin],
                     request[http::field::content_type],
                     localAddress_,
                     fromThisMachine_};
    std::string_view path = TargetPath(request.target());
    const bool readOnly = path == "/api/state" || path == "/api/party";
    allowed_ = path == "/api/settings"                  ? "GET, HEAD, POST"
               : path.starts_with("/api/") && !readOnly ? "POST"
                                                        : "GET, HEAD";
    send(routes_->answer(plain), request.version(), request.keep_alive(),
         request.method() == http::verb::head);
  }

  void send(HttpAnswer answer, unsigned version, bool keepAlive, bool headOnly) {
    response_.emplace(static_cast<http::status>(answer.status), version);
    response_->set(http::field::content_type, answer.contentType);
    response_->set(http::field::cache_control, cacheControlFor(answer.contentType));
    response_->set("X-Content-Type-Options", "nosniff");
    response_->set("X-Frame-Options", "DENY");
    response_->set("Referrer-Policy", "no-referrer");
    // Scripts and pictures from this port only; the one connection out is
    // the game's WebSocket on the same host name.
    response_->set("Content-Security-Policy",
                   "default-src 'self'; connect-src 'self' ws:; img-src 'self'; "
                   "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    if (answer.status == 405) response_->set(http::field::allow, allowed_);
    response_->body() = std::move(answer.body);
    response_->keep_alive(keepAlive);
    response_->prepare_payload();
    // An answer to HEAD announces its body's length but carries none.
    if (headOnly) response_->body().clear();
    stream_.expires_after(requestTime);
    http::async_write(
        stream_, *response_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onWrite(ec); });
  }

  void onWrite(beast::error_code ec) {
    const bool keepAlive = response_->keep_alive();
    response_.reset();
    if (ec || !keepAlive) return close();
    waitForNextRequest();
  }

  // Between requests the connection may idle for a while; once the next
  // request has begun, it must arrive whole in the request time.
  void waitForNextRequest() {
    slot_->setWaiting(true);
    if (buffer_.capacity() > keptRequestBufferBytes) buffer_.shrink_to_fit();
    if (buffer_.size() > 0) return readRequest();
    stream_.expires_after(keepAliveIdleTime);
    stream_.async_read_some(buffer_.prepare(idleReadBytes),
                            [self = shared_from_this()](beast::error_code ec, size_t got) {
                              self->buffer_.commit(got);
                              if (ec) return self->close();
                              self->readRequest();
                            });
  }

  void close() {
    beast::error_code ignored;
    // Tells the client that no more bytes follow; an error is ignored since the socket is closed
    // next anyway.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  std::shared_ptr<const WebRoutes> routes_;
  std::shared_ptr<PeerConnections::Slot> slot_;  // this connection's place
  beast::tcp_stream stream_;
  std::string_view allowed_ = "GET, HEAD";  // methods a 405 answer names
  std::string localAddress_;                // the address the connection came in on
  bool fromThisMachine_ = false;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
};

class WebListener : public std::enable_shared_from_this<WebListener> {
 public:
  // The acceptor's own strand lets the stop come from any thread.
  WebListener(HubServer& hub, net::io_context& io, PeerConnections& peers)
      : routes_(std::make_shared<WebRoutes>(hub)),
        io_(io),
        peers_(peers),
        acceptor_(net::make_strand(io)),
        retryTimer_(acceptor_.get_executor()) {}

  // The port listened on, or 0 with `error` set.
  int listen(int port, std::string& error) {
    tcp::endpoint endpoint(net::ip::address_v4::any(), static_cast<unsigned short>(port));
    beast::error_code ec;
    // Each step runs only while `ec` is clear, so the first failure skips the rest and is the one
    // reported.
    acceptor_.open(endpoint.protocol(), ec);
#if !defined(_WIN32)
    // As on the game's port: a restarted host takes its port back at once.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
#endif
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (!ec) {
      auto local = acceptor_.local_endpoint(ec);
      if (!ec) return local.port();
    }
    error = "listen tcp 0.0.0.0:" + std::to_string(port) + ": " + ec.message();
    return 0;
  }

  void start(StopSignal& stop) {
    std::weak_ptr<WebListener> weak = weak_from_this();
    // The signal holds only a weak reference, so it does not keep a finished listener alive. The
    // stop is passed to the acceptor's strand, where `stopped_` may be touched without a lock.
    stop.OnRaise([weak] {
      if (auto self = weak.lock())
        net::dispatch(self->acceptor_.get_executor(), [self] { self->stop(); });
    });
    net::dispatch(acceptor_.get_executor(), [self = shared_from_this()] { self->accept(); });
  }

 private:
  void stop() {
    // Set before the cancel: the cancelled timer still runs its handler, which calls accept, and
    // the flag makes that return.
    stopped_ = true;
    beast::error_code ignored;
    retryTimer_.cancel();
    acceptor_.close(ignored);
  }

  void accept() {
    if (stopped_) return;
    // The new socket gets a strand of its own, while this handler runs on the acceptor's strand.
    acceptor_.async_accept(net::make_strand(io_),
                           [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                             self->onAccept(ec, std::move(socket));
                           });
  }

  void onAccept(beast::error_code ec, tcp::socket socket) {
    if (stopped_) return;
    if (ec) {
      if (ec == net::error::operation_aborted) return;
      // Out of descriptors: the waiting ones are turned away at once instead
      // of left hanging. Other failures: wait a moment instead of spinning.
      if (OutOfDescriptors(ec) && ShedWaitingConnection(acceptor_, spare_)) return accept();
      retryTimer_.expires_after(std::chrono::milliseconds(50));
      retryTimer_.async_wait([self = shared_from_this()](beast::error_code) { self->accept(); });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<WebSession>(routes_, std::move(socket));
    auto slot =
        AdmitConnection(peers_, session->socket(), [weak = std::weak_ptr<WebSession>(session)] {
          if (auto self = weak.lock()) self->closeSoon();
        });
    // A refused one closes as the session goes.
    if (slot) session->start(std::move(slot));
    accept();
  }

  std::shared_ptr<const WebRoutes> routes_;
  net::io_context& io_;
  PeerConnections& peers_;
  SpareDescriptor spare_;
  tcp::acceptor acceptor_;
  net::steady_timer retryTimer_;
  bool stopped_ = false;  // on the acceptor's strand
};

}  // namespace

int StartWebServer(HubServer& hub, IoRuntime& runtime, int port, StopSignal& stop) {
  auto listener = std::make_shared<WebListener>(hub, runtime.context(), runtime.peers());
  std::string error;
  int listening = listener->listen(port, error);
  if (listening == 0) {
    LogLine("Web page warn: " + error + " (the phone page is off; the game goes on)");
    return 0;
  }
  listener->start(stop);
  return listening;
}

}  // namespace host
