/*
 * Serves one TCP connection as a chain of asynchronous steps: read a request, have the router
 * answer it, write the response, then read again or close. Each pending step holds a shared
 * pointer to the session, which keeps it alive until the chain ends. Parser and response are
 * single members, which works because the next read starts only after the previous write has
 * completed. A request for the WebSocket path leaves the chain and takes the socket with it.
 */
#include "host/http_session.h"

#include <memory>
#include <optional>

#include "host/http_router.h"
#include "host/hub_server.h"
#include "host/ws_session.h"

namespace host {

namespace {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(HubServer& hub, tcp::socket&& socket) : hub_(hub), router_(newMux(hub)), socket_(std::move(socket)) {}

  void start() {
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->readRequest(); });
  }

 private:
  void readRequest() {
    // A Beast parser reads one message only, so each request gets a new one; buffer_ stays, as it
    // may already hold the start of the next request.
    parser_.emplace();
    http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->onRead(ec);
    });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // A request that cannot be read as HTTP gets a plain answer before the
      // connection closes; a peer that went away just goes.
      if (ec.category() == http::make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream) {
        // Beast's HTTP errors share one category, so a malformed request lands here, while a
        // socket error does not.
        refuse(ec);
      } else {
        close();
      }
      return;
    }
    http::request<http::string_body>& request = parser_->get();
    if (router_.isWebSocketPath(TargetPath(request.target()))) {
      // The socket moves on and no further step is started here, so this session ends once its
      // last handler is gone.
      StartWebSocketSession(hub_, std::move(socket_), parser_->release());
      return;
    }
    // These are views into the parser's message, which stays in place until the next readRequest.
    HttpRequest plain{request.method_string(), request.target(), request.body()};
    HttpAnswer answer = router_.answer(plain);

    response_.emplace(static_cast<http::status>(answer.status), request.version());
    response_->set(http::field::content_type, answer.contentType);
    if (answer.contentType == plainTextContentType) response_->set("X-Content-Type-Options", "nosniff");
    response_->body() = std::move(answer.body);
    response_->keep_alive(request.keep_alive());
    response_->prepare_payload();
    // An answer to HEAD announces its body's length but carries none.
    if (request.method() == http::verb::head) response_->body().clear();
    http::async_write(socket_, *response_, [self = shared_from_this()](beast::error_code writeEc, size_t) {
      self->onWrite(writeEc);
    });
  }

  void refuse(beast::error_code ec) {
    HttpAnswer answer = PlainTextAnswer(400, "bad request");
    if (ec == http::error::body_limit) answer = PlainTextAnswer(413, "request body too large");
    if (ec == http::error::header_limit) answer = PlainTextAnswer(431, "request header fields too large");
    response_.emplace(static_cast<http::status>(answer.status), 11);
    response_->set(http::field::content_type, answer.contentType);
    response_->body() = std::move(answer.body);
    response_->keep_alive(false);
    response_->prepare_payload();
    http::async_write(socket_, *response_, [self = shared_from_this()](beast::error_code, size_t) { self->close(); });
  }

  void onWrite(beast::error_code ec) {
    // Has to be read before the reset, which destroys the response.
    bool keepAlive = response_->keep_alive();
    response_.reset();
    if (ec || !keepAlive) {
      close();
      return;
    }
    readRequest();
  }

  void close() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    socket_.close(ignored);
  }

  HubServer& hub_;
  HttpRouter router_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
};

}  // namespace

void StartHttpSession(HubServer& hub, tcp::socket&& socket) {
  std::make_shared<HttpSession>(hub, std::move(socket))->start();
}

}  // namespace host
