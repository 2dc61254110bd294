/*
 * Serves WebSocket clients on loopback from one background thread that runs all the coroutines.
 * The constructor opens the port and starts the accept loop; each accepted socket gets its own
 * coroutine, which answers the handshake, sends the greeting and then reads until an error ends
 * it. Results reach the test thread through three records: the coroutines add to them under the
 * mutex and signal the condition variable, and the public methods wait on it or copy the records
 * out under the same lock.
 */
#include "test_hub_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace overlay::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct TestHubServer::state {
  asio::awaitable<void> acceptLoop();
  asio::awaitable<void> serve(tcp::socket socket);
  static asio::awaitable<void> keepTalking(std::shared_ptr<websocket::stream<tcp::socket>> ws);

  // The predicate runs with the mutex held, so it can read the records directly but must not lock
  // again. A condition already met returns at once; after a timeout the result is the predicate's
  // last value.
  template <class Pred>
  bool waitFor(std::chrono::milliseconds timeout, Pred pred) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, timeout, pred);
  }

  std::vector<std::string> greeting;
  bool silent = false;
  // Declared before the acceptor, which is built on it and has to be destroyed first.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mu;  // guards the three records below
  std::condition_variable changed;
  size_t connections = 0;
  std::vector<std::string> messages;
  std::vector<std::string> targets;
};

asio::awaitable<void> TestHubServer::state::acceptLoop() {
  for (;;) {
    error_code ec;
    tcp::socket socket =
        co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    asio::co_spawn(io, serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> TestHubServer::state::keepTalking(
    std::shared_ptr<websocket::stream<tcp::socket>> ws) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  error_code ec;
  for (;;) {
    pause.expires_after(std::chrono::milliseconds(500));
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !ws->is_open()) co_return;
    co_await ws->async_ping({}, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
}

asio::awaitable<void> TestHubServer::state::serve(tcp::socket socket) {
  error_code ec;
  // Shared with the pinging task, which may outlast this one by a ping.
  auto stream = std::make_shared<websocket::stream<tcp::socket>>(std::move(socket));
  auto& ws = *stream;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // The request is read here, not by the stream, so that its target can be recorded; async_accept
  // then answers it.
  co_await http::async_read(ws.next_layer(), buffer, request,
                            asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return;
  co_await ws.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return;
  {
    // Reached only after a successful handshake. Count and target change under one lock, so a test
    // woken by the count finds the target already there.
    std::lock_guard lock(mu);
    ++connections;
    targets.emplace_back(request.target());
  }
  changed.notify_all();

  ws.text(true);
  for (const auto& message : greeting) {
    co_await ws.async_write(asio::buffer(message), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
  if (!silent) asio::co_spawn(io, keepTalking(stream), asio::detached);
  for (;;) {
    beast::flat_buffer incoming;
    co_await ws.async_read(incoming, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    {
      std::lock_guard lock(mu);
      messages.push_back(beast::buffers_to_string(incoming.data()));
    }
    changed.notify_all();
  }
}

TestHubServer::TestHubServer(std::vector<std::string> greeting, uint16_t port, bool silent)
    : impl(std::make_unique<state>()) {
  impl->greeting = std::move(greeting);
  impl->silent = silent;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  // These calls throw on failure, such as a port already in use, and do so before the thread
  // exists. Once the constructor returns, Port() can be asked and clients can connect.
  impl->acceptor.open(endpoint.protocol());
  impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl->acceptor.bind(endpoint);
  impl->acceptor.listen();
  asio::co_spawn(impl->io, impl->acceptLoop(), asio::detached);
  impl->thread = std::thread([this] { impl->io.run(); });
}

TestHubServer::~TestHubServer() {
  // Stopping makes run() return although coroutines are still suspended. The join has to follow
  // before impl goes, because destroying a joinable std::thread terminates the program.
  impl->io.stop();
  impl->thread.join();
}

uint16_t TestHubServer::Port() const { return impl->acceptor.local_endpoint().port(); }

std::string TestHubServer::URL() const {
  return "ws://127.0.0.1:" + std::to_string(Port()) + "/ws?role=overlay";
}

// The count is a total since the start: a client that leaves does not lower it, so a reconnect
// shows up as 2.
bool TestHubServer::WaitForConnections(size_t count, std::chrono::milliseconds timeout) {
  return impl->waitFor(timeout, [&] { return impl->connections >= count; });
}

bool TestHubServer::WaitForMessages(size_t count, std::chrono::milliseconds timeout) {
  return impl->waitFor(timeout, [&] { return impl->messages.size() >= count; });
}

size_t TestHubServer::Connections() const {
  std::lock_guard lock(impl->mu);
  return impl->connections;
}

std::vector<std::string> TestHubServer::Messages() const {
  std::lock_guard lock(impl->mu);
  return impl->messages;
}

std::vector<std::string> TestHubServer::Targets() const {
  std::lock_guard lock(impl->mu);
  return impl->targets;
}

// Binding to port 0 lets the system choose; the probe closes on return and frees the port again.
uint16_t UnusedPort() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

}  // namespace overlay::testing
