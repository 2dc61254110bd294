#include "host/net/http_session.h"

#include <boost/range/iterator_range.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "host/http_router.h"
#include "host/hub_server.h"
#include "host/logger.h"
#include "host/net/admission.h"
#include "host/net/origin_check.h"
#include "host/net/request_limits.h"
#include "host/net/ws_session.h"

namespace host {

namespace {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(HubServer& hub, tcp::socket&& socket)
      : hub_(hub),
        router_(newMux(hub)),
        socket_(std::move(socket)),
        deadline_(socket_.get_executor()) {}

  tcp::socket& socket() { return socket_; }

  // Any thread: ends the connection, for a peer over its cap.
  void closeSoon() {
    net::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

  void start(std::shared_ptr<PeerConnections::Slot> slot) {
    slot_ = std::move(slot);
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      self->armDeadline(requestTime);
      self->readRequest();
    });
  }

 private:
  // Closes the connection when `time` has passed, ending whatever read or
  // write is pending. Re-arming replaces the previous deadline.
  void armDeadline(std::chrono::seconds time) {
    uint64_t serial = ++deadlineSerial_;
    deadline_.expires_after(time);
    deadline_.async_wait([weak = weak_from_this(), serial](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self || serial != self->deadlineSerial_) return;
      self->close();
    });
  }

  void disarmDeadline() {
    ++deadlineSerial_;
    deadline_.cancel();
  }

  void readRequest() {
    slot_->setWaiting(true);
    parser_.emplace();
    parser_->header_limit(requestHeaderLimit);
    parser_->body_limit(requestBodyLimit);
    http::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  // A client that asks before sending its body (as curl does for bodies
  // over 1 KB) is told to go ahead rather than left waiting.
  void onHeader(beast::error_code ec) {
    if (ec) return onRead(ec);
    const auto& request = parser_->get();
    if (!parser_->is_done() && beast::iequals(request[http::field::expect], "100-continue")) {
      continueAnswer_.emplace(http::status::continue_, request.version());
      http::async_write(socket_, *continueAnswer_,
                        [self = shared_from_this()](beast::error_code writeEc, size_t) {
                          if (writeEc) return self->close();
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // A request that cannot be read as HTTP gets a plain answer before the
      // connection closes; a peer that went away (or ran out of time) just goes.
      if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
          ec != http::error::end_of_stream) {
        refuse(ec);
      } else {
        close();
      }
      return;
    }
    try {
      serve();
    } catch (const std::exception& error) {
      drop(error.what());
    } catch (...) {
      drop("unknown error");
    }
  }

  void serve() {
    slot_->setWaiting(false);
    http::request<http::string_body>& request = parser_->get();
    HttpAnswer answer;
    // A page in a browser names its origin; one served from another host
    // must not drive the game through the visitor's browser.
    if (!OriginsAllowed(boost::make_iterator_range(request.equal_range(http::field::origin)),
                        request[http::field::host])) {
      answer = PlainTextAnswer(403, "origin not allowed");
    } else if (router_.isWebSocketPath(TargetPath(request.target()))) {
      // An open WebSocket never times out: a display only receives.
      disarmDeadline();
      StartWebSocketSession(hub_, std::move(socket_), parser_->release(), std::move(slot_));
      return;
    } else {
      beast::error_code ec;
      const tcp::endpoint peer = socket_.remote_endpoint(ec);
      HttpRequest plain{request.method_string(), request.target(), request.body(),
                        !ec && peer.address().is_loopback()};
      answer = router_.answer(plain);
    }

    response_.emplace(static_cast<http::status>(answer.status), request.version());
    response_->set(http::field::content_type, answer.contentType);
    if (answer.contentType == plainTextContentType)
      response_->set("X-Content-Type-Options", "nosniff");
    response_->body() = std::move(answer.body);
    response_->keep_alive(request.keep_alive());
    response_->prepare_payload();
    // An answer to HEAD announces its body's length but carries none.
    if (request.method() == http::verb::head) response_->body().clear();
    armDeadline(requestTime);
    http::async_write(
        socket_, *response_,
        [self = shared_from_this()](beast::error_code writeEc, size_t) { self->onWrite(writeEc); });
  }

  void refuse(beast::error_code ec) {
    slot_->setWaiting(false);
    HttpAnswer answer = PlainTextAnswer(400, "bad request");
    if (ec == http::error::body_limit) answer = PlainTextAnswer(413, "request body too large");
    if (ec == http::error::header_limit)
      answer = PlainTextAnswer(431, "request header fields too large");
    response_.emplace(static_cast<http::status>(answer.status), 11);
    response_->set(http::field::content_type, answer.contentType);
    response_->body() = std::move(answer.body);
    response_->keep_alive(false);
    response_->prepare_payload();
    armDeadline(requestTime);
    http::async_write(socket_, *response_,
                      [self = shared_from_this()](beast::error_code, size_t) { self->close(); });
  }

  void onWrite(beast::error_code ec) {
    bool keepAlive = response_->keep_alive();
    response_.reset();
    if (ec || !keepAlive) {
      close();
      return;
    }
    waitForNextRequest();
  }

  // Between requests the connection may idle for a while; once the next
  // request has begun, it must arrive whole in the request time.
  void waitForNextRequest() {
    slot_->setWaiting(true);
    if (buffer_.capacity() > keptRequestBufferBytes) buffer_.shrink_to_fit();
    if (buffer_.size() > 0) {
      armDeadline(requestTime);
      readRequest();
      return;
    }
    armDeadline(keepAliveIdleTime);
    socket_.async_read_some(buffer_.prepare(idleReadBytes),
                            [self = shared_from_this()](beast::error_code ec, size_t got) {
                              self->buffer_.commit(got);
                              if (ec) return self->close();
                              self->armDeadline(requestTime);
                              self->readRequest();
                            });
  }

  // What a handler threw ends this connection only.
  void drop(const char* what) {
    close();
    try {
      LogLine(std::string("HTTP connection dropped: ") + what);
    } catch (...) {
    }
  }

  void close() {
    beast::error_code ignored;
    deadline_.cancel();
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    socket_.close(ignored);
  }

  HubServer& hub_;
  std::shared_ptr<PeerConnections::Slot> slot_;  // this connection's place
  HttpRouter router_;
  tcp::socket socket_;
  net::steady_timer deadline_;
  uint64_t deadlineSerial_ = 0;  // tells a current deadline from a replaced one
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  std::optional<http::response<http::empty_body>> continueAnswer_;
};

}  // namespace

void StartHttpSession(HubServer& hub, tcp::socket&& socket, PeerConnections& peers) {
  auto session = std::make_shared<HttpSession>(hub, std::move(socket));
  auto slot =
      AdmitConnection(peers, session->socket(), [weak = std::weak_ptr<HttpSession>(session)] {
        if (auto self = weak.lock()) self->closeSoon();
      });
  // A refused one closes as the session goes.
  if (slot) session->start(std::move(slot));
}

}  // namespace host
