/*
 * Runs one WebSocket connection on a private io thread and lets test threads drive it with
 * blocking calls. Public methods that act on the socket post a lambda to that thread, so the
 * stream, the write queue and the pause flags need no lock. Results come back through a received
 * queue and the open and ended flags, which a mutex guards and a condition variable announces. A
 * connect that succeeds starts a read loop, which re-arms itself until it is paused or fails.
 */
#include "ws_probe.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace hosttest {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

struct WsProbe::Impl {
  net::io_context io;
  // Keeps run() from returning while nothing is pending, as is the case between construction and
  // connect.
  net::executor_work_guard<net::io_context::executor_type> work{io.get_executor()};
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
  std::deque<std::string> outgoing;  // io thread only
  bool writing = false;              // io thread only
  bool paused = false;               // io thread only
  bool reading = false;              // io thread only
  std::thread thread;

  std::mutex mu;  // guards the fields below
  std::condition_variable changed;
  std::deque<std::string> received;
  bool open = false;
  bool ended = false;
  int closeCode = 0;

  // Reached from a failed connect, handshake or read. The code is stored under the same lock as
  // the flag, so whoever sees ended also sees its code.
  void finish() {
    std::lock_guard lock(mu);
    ended = true;
    closeCode = ws.reason().code;
    changed.notify_all();
  }

  void read() {
    // A stream allows one read at a time, so resuming while a read is still pending must not start
    // a second. Pausing does not cancel a pending read: one more message may still arrive.
    if (paused || reading) return;
    reading = true;
    ws.async_read(buffer, [this](beast::error_code ec, size_t) {
      reading = false;
      if (ec) {
        finish();
        return;
      }
      {
        std::lock_guard lock(mu);
        received.push_back(beast::buffers_to_string(buffer.data()));
        changed.notify_all();
      }
      // Without this the next message would be appended to this one.
      buffer.consume(buffer.size());
      read();
    });
  }

  void writeNext() {
    if (writing || outgoing.empty()) return;
    writing = true;
    // The buffer only points into the front string, which therefore stays queued until the write
    // completes; push_back on a deque leaves it in place.
    ws.async_write(net::buffer(outgoing.front()), [this](beast::error_code, size_t) {
      outgoing.pop_front();
      writing = false;
      writeNext();
    });
  }
};

WsProbe::WsProbe() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

WsProbe::~WsProbe() {
  // Closing the socket makes pending operations complete with an error, and dropping the guard
  // then lets run() return. The join must come before Impl is destroyed, since handlers hold a raw
  // pointer to it.
  net::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ignored;
    impl->ws.next_layer().close(ignored);
    impl->work.reset();
  });
  impl_->thread.join();
}

bool WsProbe::connect(int port, const std::string& target, std::chrono::milliseconds timeout,
                      const std::string& from) {
  Impl* impl = impl_.get();
  net::post(impl->io, [impl, port, target, from] {
    tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"),
                           static_cast<unsigned short>(port));
    // A small fixed receive buffer, so that a paused probe stalls the host soon.
    beast::error_code ignored;
    // Opened by hand because the buffer size and source address must be set before connecting;
    // port 0 lets the system pick the local port.
    impl->ws.next_layer().open(tcp::v4(), ignored);
    impl->ws.next_layer().set_option(net::socket_base::receive_buffer_size(64 * 1024), ignored);
    impl->ws.next_layer().bind(tcp::endpoint(net::ip::make_address_v4(from), 0), ignored);
    impl->ws.next_layer().async_connect(endpoint, [impl, port, target](beast::error_code ec) {
      if (ec) {
        impl->finish();
        return;
      }
      impl->ws.text(true);
      impl->ws.async_handshake("127.0.0.1:" + std::to_string(port), target,
                               [impl](beast::error_code hec) {
                                 if (hec) {
                                   impl->finish();
                                   return;
                                 }
                                 {
                                   std::lock_guard lock(impl->mu);
                                   impl->open = true;
                                   impl->changed.notify_all();
                                 }
                                 impl->read();
                               });
    });
  });
  std::unique_lock lock(impl->mu);
  // A timeout only ends the wait; the attempt goes on in the io thread, hence the arguments
  // captured by value.
  impl->changed.wait_for(lock, timeout, [impl] { return impl->open || impl->ended; });
  return impl->open;
}

void WsProbe::send(const std::string& text) {
  net::post(impl_->io, [impl = impl_.get(), text] {
    impl->outgoing.push_back(text);
    impl->writeNext();
  });
}

std::optional<std::string> WsProbe::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  impl_->changed.wait_for(lock, timeout,
                          [this] { return !impl_->received.empty() || impl_->ended; });
  // Tests the queue, not ended, so messages that arrived before the end are still handed out.
  if (impl_->received.empty()) return std::nullopt;
  std::string message = std::move(impl_->received.front());
  impl_->received.pop_front();
  return message;
}

bool PingAnswered(WsProbe& probe, std::chrono::milliseconds timeout) {
  probe.send(R"({"type":"PING"})");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto message = probe.nextNonSnapshot(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    if (!message) return false;
    if (message->find(R"("type":"PONG")") != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> WsProbe::nextNonSnapshot(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Skipped snapshots use up one shared deadline: with 2000 ms, a snapshot taken after 500
    // leaves 1500 for the next wait.
    if (left <= 0ms) return std::nullopt;
    auto message = next(left);
    if (!message) return std::nullopt;
    if (!IsSnapshot(*message)) return message;
  }
}

int WsProbe::countMessagesDuring(std::chrono::milliseconds span) {
  {
    std::lock_guard lock(impl_->mu);
    impl_->received.clear();
  }
  // Sleeps unlocked so that the io thread can keep queueing. The counted messages, snapshots
  // included, stay available to next().
  std::this_thread::sleep_for(span);
  std::lock_guard lock(impl_->mu);
  return static_cast<int>(impl_->received.size());
}

bool WsProbe::waitEnded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mu);
  return impl_->changed.wait_for(lock, timeout, [this] { return impl_->ended; });
}

void WsProbe::pauseReading() {
  net::post(impl_->io, [impl = impl_.get()] { impl->paused = true; });
}

void WsProbe::resumeReading() {
  net::post(impl_->io, [impl = impl_.get()] {
    impl->paused = false;
    impl->read();
  });
}

void WsProbe::closeCleanly() {
  net::post(impl_->io, [impl = impl_.get()] {
    impl->ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
  });
}

int WsProbe::closeCode() {
  std::lock_guard lock(impl_->mu);
  return impl_->closeCode;
}

bool IsSnapshot(const std::string& message) {
  // Searching backwards from position 0 can match only at the start, so the type must be the first
  // key, spelled without spaces.
  return message.rfind(R"({"type":"ARENA_STATE")", 0) == 0;
}

}  // namespace hosttest
