#include "host/ws_session.h"

#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>

#include "host/http_router.h"
#include "host/hub_server.h"

namespace host {

namespace websocket = boost::beast::websocket;

namespace {

constexpr auto writeDeadline = std::chrono::seconds(2);
// A few snapshots' worth. With the kernel's own growth (up to megabytes) a
// slow client would sit seconds behind on stale snapshots before the
// newest-only queue above it could help, and a stopped one would take that
// long to be noticed.
constexpr int sendBufferBytes = 256 * 1024;

class WsSession : public wsClient, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(HubServer& hub, tcp::socket&& socket, std::string role)
      : wsClient(std::move(role)), hub_(hub), ws_(std::move(socket)), writeTimer_(ws_.get_executor()) {}

  void start(http::request<http::string_body>&& upgrade) {
    beast::error_code ignored;
    ws_.next_layer().set_option(net::socket_base::send_buffer_size(sendBufferBytes), ignored);
    // A snapshot is one frame: split frames would only cost the clients.
    ws_.auto_fragment(false);
    ws_.text(true);
    // No handshake or idle limits and no keep-alive pings: a display only
    // receives and must never be dropped for being quiet.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = websocket::stream_base::none();
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws_.set_option(limits);
    upgrade_ = std::move(upgrade);
    ws_.async_accept(upgrade_, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
  }

  void sendJSON(std::shared_ptr<const std::string> message, Delivery delivery) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message), delivery]() mutable {
      self->enqueue(std::move(message), delivery);
    });
  }

 private:
  struct Outgoing {
    std::shared_ptr<const std::string> message;
    Delivery delivery;
  };

  void onAccept(beast::error_code ec) {
    // A failed upgrade has been answered with an HTTP error already.
    if (ec) return;
    upgrade_ = {};
    hub_.registerClient(shared_from_this());
    readMessage();
  }

  void readMessage() {
    ws_.async_read(readBuffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      cleanUp();
      return;
    }
    std::string text = beast::buffers_to_string(readBuffer_.data());
    readBuffer_.consume(readBuffer_.size());
    bool keepReading = false;
    try {
      keepReading = hub_.handleClientMessage(*this, text);
    } catch (...) {
      // Whatever went wrong, the clean-up below still runs once.
      keepReading = false;
    }
    if (!keepReading) {
      cleanUp();
      return;
    }
    readMessage();
  }

  void cleanUp() {
    if (closed_) return;
    closed_ = true;
    hub_.unregisterClient(shared_from_this());
    queue_.clear();
    writeTimer_.cancel();
    // No close frame of our own: a client that closed first has had the
    // standard echo already.
    beast::error_code ignored;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    ws_.next_layer().close(ignored);
  }

  void enqueue(std::shared_ptr<const std::string> message, Delivery delivery) {
    if (closed_ || writeBroken_) return;
    if (delivery == Delivery::newestOnly) {
      for (Outgoing& waiting : queue_) {
        if (waiting.delivery == Delivery::newestOnly) {
          waiting.message = std::move(message);
          return;
        }
      }
    }
    queue_.push_back({std::move(message), delivery});
    if (!writing_) writeNext();
  }

  void writeNext() {
    if (queue_.empty()) return;
    inFlight_ = std::move(queue_.front().message);
    queue_.pop_front();
    writing_ = true;
    uint64_t serial = ++writeSerial_;
    writeTimer_.expires_after(writeDeadline);
    writeTimer_.async_wait([self = shared_from_this(), serial](beast::error_code ec) {
      if (!ec) self->onWriteDeadline(serial);
    });
    ws_.async_write(net::buffer(*inFlight_), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->onWrite(ec);
    });
  }

  void onWrite(beast::error_code ec) {
    writing_ = false;
    inFlight_.reset();
    writeTimer_.cancel();
    if (closed_ || writeBroken_) return;
    if (ec) {
      markWriteBroken();
      return;
    }
    writeNext();
  }

  void onWriteDeadline(uint64_t serial) {
    if (!writing_ || serial != writeSerial_) return;
    // The write stays pending on a client that stopped reading; nothing
    // more is queued behind it, and the reading side goes on.
    markWriteBroken();
  }

  void markWriteBroken() {
    writeBroken_ = true;
    queue_.clear();
  }

  HubServer& hub_;
  websocket::stream<tcp::socket> ws_;
  http::request<http::string_body> upgrade_;
  beast::flat_buffer readBuffer_;
  net::steady_timer writeTimer_;
  // Writer state; touched only on the session's strand.
  std::deque<Outgoing> queue_;  // holds at most one newestOnly entry
  std::shared_ptr<const std::string> inFlight_;
  bool writing_ = false;
  bool writeBroken_ = false;
  bool closed_ = false;
  uint64_t writeSerial_ = 0;
};

}  // namespace

void StartWebSocketSession(HubServer& hub, tcp::socket&& socket, http::request<http::string_body>&& upgrade) {
  std::string role = QueryValue(upgrade.target(), "role");
  if (role.empty()) role = defaultRole;
  auto session = std::make_shared<WsSession>(hub, std::move(socket), std::move(role));
  session->start(std::move(upgrade));
}

}  // namespace host
