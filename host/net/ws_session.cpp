#include "host/net/ws_session.h"

#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include "host/http_router.h"
#include "host/hub_server.h"
#include "host/logger.h"

namespace host {

namespace websocket = boost::beast::websocket;

namespace {

constexpr auto writeDeadline = std::chrono::seconds(2);
// A few snapshots' worth. With the kernel's own growth (up to megabytes) a
// slow client would sit seconds behind on stale snapshots before the
// session's newest-only queue could help, and a stopped one would take that
// long to be noticed.
constexpr int sendBufferBytes = 256 * 1024;
// Far above the largest valid message; a longer one is closed with 1009.
constexpr size_t maxMessageBytes = 64 * 1024;
// A read buffer grown past this by one large message is given back after it.
constexpr size_t keptReadBufferBytes = 8 * 1024;
// Replies (PONGs, the first snapshot) unwritten before the connection is
// no longer read from: a client that pings without reading cannot pile
// them up.
constexpr int maxQueuedReplies = 4;
constexpr unsigned char closeFrameStart = 0x88;  // FIN + opcode 8

// Where Beast's own writes go (the upgrade answer, pongs to pings, close
// frames): into the session's single writer, in turn with the frames.
class OwnWrites {
 public:
  virtual void writeOwn(std::string bytes, std::function<void(beast::error_code)> done) = 0;
  virtual void closeNow() = 0;

 protected:
  ~OwnWrites() = default;
};

// The layer under Beast's WebSocket stream. Reads go straight to the
// socket; every write Beast makes is handed to the session's writer, and
// completes only once its bytes are on the socket, so Beast never writes
// by itself and its bytes never land inside one of our frames.
class FrameSocket {
 public:
  using executor_type = tcp::socket::executor_type;

  FrameSocket(tcp::socket&& socket, OwnWrites& writer)
      : socket_(std::move(socket)), writer_(writer) {}

  executor_type get_executor() noexcept { return socket_.get_executor(); }
  tcp::socket& socket() { return socket_; }
  OwnWrites& writer() { return writer_; }

  template <class MutableBuffers, class Handler>
  auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    return socket_.async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <class ConstBuffers, class Handler>
  auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    return net::async_initiate<Handler, void(beast::error_code, size_t)>(
        [this](auto completion, const ConstBuffers& data) {
          std::string bytes(net::buffer_size(data), '\0');
          net::buffer_copy(net::buffer(bytes), data);
          const size_t size = bytes.size();
          auto executor = net::get_associated_executor(completion, socket_.get_executor());
          auto held = std::make_shared<decltype(completion)>(std::move(completion));
          writer_.writeOwn(std::move(bytes), [held, executor, size](beast::error_code ec) {
            // clang-format off
            net::post(executor, [held, ec, size] { std::move(*held)(ec, ec ? 0 : size); });
            // clang-format on
          });
        },
        handler, buffers);
  }

 private:
  tcp::socket socket_;
  OwnWrites& writer_;
};

// Beast's closing handshake ends here, once its close frame is written.
template <class Handler>
void async_teardown(beast::role_type, FrameSocket& stream, Handler&& handler) {
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  net::post(stream.get_executor(),
            beast::bind_front_handler(std::forward<Handler>(handler), beast::error_code{}));
}

void beast_close_socket(FrameSocket& stream) { stream.writer().closeNow(); }

// One connection. Reading, Beast and every completion run on the
// connection's strand (with a single network thread, that thread is the
// strand: the socket's executor is the context itself). Writing has one
// rule: exactly one party writes to the socket at a time, the one that set
// `writing_` (under `writeMu_`). A frame handed over while the socket is
// idle is sent at once by the caller itself (the hand-out thread, for
// snapshots) with a non-blocking send, so the usual cost per connection is
// that one system call; only what the socket does not take at once is
// finished on the strand, with the write deadline. The socket is closed
// only on the strand after `writerClosed_` is set under the lock, so no
// send can meet a closed socket.
class WsSession : public wsClient,
                  public OwnWrites,
                  public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(HubServer& hub, tcp::socket&& socket, std::string role, std::string peer, bool loopback,
            std::shared_ptr<PeerConnections::Slot> slot)
      : wsClient(std::move(role), std::move(peer), loopback),
        hub_(hub),
        slot_(std::move(slot)),
        ws_(std::move(socket), *this),
        writeTimer_(ws_.get_executor()) {}

  void start(http::request<http::string_body>&& upgrade) {
    beast::error_code ignored;
    socket().set_option(net::socket_base::send_buffer_size(sendBufferBytes), ignored);
    // Sends from outside the strand must never block; the strand's own
    // asynchronous operations are unaffected.
    socket().non_blocking(true, ignored);
    ws_.read_message_max(maxMessageBytes);
    // No handshake or idle limits and no keep-alive pings: a display only
    // receives and must never be dropped for being quiet.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = websocket::stream_base::none();
    limits.idle_timeout = websocket::stream_base::none();
    limits.keep_alive_pings = false;
    ws_.set_option(limits);
    upgrade_ = std::move(upgrade);
    ws_.async_accept(upgrade_,
                     [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
  }

  void send(WsFrame frame, Delivery delivery) override {
    enqueue({std::move(frame), delivery == Delivery::always ? Kind::reply : Kind::snapshot, {}});
  }

  void close(std::uint16_t code, std::string reason) override {
    net::dispatch(ws_.get_executor(),
                  [self = shared_from_this(), code, reason = std::move(reason)] {
                    self->startClosingHandshake(code, reason);
                  });
  }

  void writeOwn(std::string bytes, std::function<void(beast::error_code)> done) override {
    const bool closing = !bytes.empty() && static_cast<unsigned char>(bytes[0]) == closeFrameStart;
    enqueue({RawFrame(std::move(bytes)), Kind::own, std::move(done)}, closing);
  }

  // On the strand.
  void closeNow() override {
    std::deque<Outgoing> dropped;
    bool paused = false;
    {
      std::lock_guard lock(writeMu_);
      if (writerClosed_) return;
      writerClosed_ = true;
      dropped.swap(queue_);
      repliesWaiting_ = 0;
      paused = readPaused_;
    }
    for (Outgoing& item : dropped) abandon(item);
    writeTimer_.cancel();
    beast::error_code ignored;
    socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket().close(ignored);
    // A paused connection has no read pending that would notice the close.
    if (paused) cleanUp();
  }

 private:
  enum class Kind {
    snapshot,  // newest only
    reply,     // never dropped; counted against maxQueuedReplies
    own,       // Beast's, completed through `done`
  };

  struct Outgoing {
    WsFrame bytes;
    Kind kind;
    std::function<void(beast::error_code)> done;
  };

  tcp::socket& socket() { return ws_.next_layer().socket(); }

  void onAccept(beast::error_code ec) {
    // A failed upgrade has been answered with an HTTP error already.
    if (ec) return;
    upgrade_ = {};
    if (!guarded("register", [&] { hub_.registerClient(shared_from_this()); })) {
      cleanUp();
      return;
    }
    readMessage();
  }

  void readMessage() {
    if (closed_) return;
    ws_.async_read(readBuffer_,
                   [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      cleanUp();
      return;
    }
    bool keepReading = false;
    bool ran = guarded("message", [&] {
      // Handled in place: the buffer is one block, and is emptied only after.
      const net::const_buffer message = readBuffer_.data();
      keepReading = hub_.handleClientMessage(
          *this, std::string_view(static_cast<const char*>(message.data()), message.size()));
      readBuffer_.consume(readBuffer_.size());
      if (readBuffer_.capacity() > keptReadBufferBytes) readBuffer_.shrink_to_fit();
    });
    if (!ran || !keepReading) {
      cleanUp();
      return;
    }
    {
      std::lock_guard lock(writeMu_);
      if (repliesWaiting_ >= maxQueuedReplies) {
        readPaused_ = true;  // resumed by the write that makes room
        return;
      }
    }
    readMessage();
  }

  // On the strand. Beast writes the close frame through the writer, then
  // reads on (alongside a read already pending) until the client's answer.
  void startClosingHandshake(std::uint16_t code, const std::string& reason) {
    if (closed_ || closing_) return;
    closing_ = true;
    const websocket::close_reason why(static_cast<websocket::close_code>(code), reason);
    ws_.async_close(why, [self = shared_from_this()](beast::error_code) { self->cleanUp(); });
  }

  // Runs `work`; what it throws ends this connection alone, with one line.
  template <class Work>
  bool guarded(const char* what, Work&& work) {
    try {
      work();
      return true;
    } catch (const std::exception& error) {
      LogLine(std::string("websocket connection ended: ") + what + ": " + error.what());
    } catch (...) {
      LogLine(std::string("websocket connection ended: ") + what + ": unknown error");
    }
    return false;
  }

  void cleanUp() {
    if (closed_) return;
    closed_ = true;
    hub_.unregisterClient(shared_from_this());
    // No close frame of our own: a client that closed first has had the
    // standard echo already.
    closeNow();
  }

  // Any thread.
  void enqueue(Outgoing item, bool closing = false) {
    std::unique_lock lock(writeMu_);
    // Nothing may follow a close frame on the wire.
    if (writerClosed_ || (closeQueued_ && item.kind != Kind::own)) {
      lock.unlock();
      abandon(item);
      return;
    }
    if (closing) closeQueued_ = true;
    if (item.kind == Kind::snapshot) {
      for (Outgoing& waiting : queue_) {
        if (waiting.kind == Kind::snapshot) {
          waiting.bytes = std::move(item.bytes);
          return;
        }
      }
    }
    if (item.kind == Kind::reply) ++repliesWaiting_;
    queue_.push_back(std::move(item));
    if (writing_) return;
    writing_ = true;
    drainLocked();
  }

  // With `writeMu_` held by the one writer: sends what the socket takes at
  // once; the rest of a frame goes on asynchronously on the strand.
  void drainLocked() {
    while (!writerClosed_ && !queue_.empty()) {
      Outgoing& front = queue_.front();
      beast::error_code ec;
      const size_t written = sendSome(*front.bytes, 0, ec);
      if (ec) {
        // The connection is gone; the client redials.
        net::post(ws_.get_executor(), [self = shared_from_this()] { self->closeNow(); });
        return;
      }
      Outgoing item = std::move(front);
      queue_.pop_front();
      if (written < item.bytes->frame().size()) {
        net::post(ws_.get_executor(),
                  [self = shared_from_this(), item = std::move(item), written]() mutable {
                    self->writeRest(std::move(item), written);
                  });
        return;
      }
      finishedLocked(item);
    }
    writing_ = false;
  }

  // The one writer: sends what the socket takes now of `frame` from
  // `offset` on, without blocking; 0 when it takes nothing now. Frames with
  // pages of their own are sent from those, so the socket refers to them
  // instead of taking a copy.
  size_t sendSome(const FrameBytes& frame, size_t offset, beast::error_code& ec) {
    if (frame.pages) {
      std::error_code error;
      const size_t sent =
          frame.pages->SendTo(static_cast<std::uintptr_t>(socket().native_handle()), offset, error);
      if (error != std::errc::operation_not_supported) {
        ec = error;
        return sent;
      }
    }
    const std::string_view bytes = frame.frame();
    const size_t written =
        socket().write_some(net::buffer(bytes.data() + offset, bytes.size() - offset), ec);
    if (ec == net::error::would_block || ec == net::error::try_again) {
      ec = {};
      return 0;
    }
    return written;
  }

  // On the strand, still the one writer.
  void writeRest(Outgoing item, size_t written) {
    {
      std::lock_guard lock(writeMu_);
      if (writerClosed_) {
        abandon(item);
        return;
      }
    }
    restPending_ = true;
    const uint64_t serial = ++writeSerial_;
    writeTimer_.expires_after(writeDeadline);
    writeTimer_.async_wait([self = shared_from_this(), serial](beast::error_code ec) {
      if (!ec) self->onWriteDeadline(serial);
    });
    continueRest(std::move(item), written);
  }

  void continueRest(Outgoing item, size_t written) {
    if (!item.bytes->pages) {
      const std::string_view bytes = item.bytes->frame();
      net::async_write(
          socket(), net::buffer(bytes.data() + written, bytes.size() - written),
          [self = shared_from_this(), item = std::move(item)](
              beast::error_code ec, size_t) mutable { self->onRestWritten(ec, std::move(item)); });
      return;
    }
    // Pages are sent by the same call as at first, whenever the socket has
    // room again.
    socket().async_wait(tcp::socket::wait_write, [self = shared_from_this(), item = std::move(item),
                                                  written](beast::error_code ec) mutable {
      if (!ec) written += self->sendSome(*item.bytes, written, ec);
      if (ec || written == item.bytes->frame().size()) {
        self->onRestWritten(ec, std::move(item));
      } else {
        self->continueRest(std::move(item), written);
      }
    });
  }

  void onRestWritten(beast::error_code ec, Outgoing item) {
    restPending_ = false;
    writeTimer_.cancel();
    std::unique_lock lock(writeMu_);
    if (ec || writerClosed_) {
      lock.unlock();
      abandon(item);
      closeNow();
      return;
    }
    finishedLocked(item);
    drainLocked();
  }

  void onWriteDeadline(uint64_t serial) {
    // A client that stopped reading: close, so that it redials.
    if (restPending_ && serial == writeSerial_) closeNow();
  }

  // With `writeMu_` held.
  void finishedLocked(Outgoing& item) {
    if (item.kind == Kind::reply) {
      --repliesWaiting_;
      if (readPaused_ && repliesWaiting_ < maxQueuedReplies) {
        readPaused_ = false;
        net::post(ws_.get_executor(), [self = shared_from_this()] { self->readMessage(); });
      }
    }
    if (item.done) item.done({});
  }

  static void abandon(Outgoing& item) {
    if (item.done) item.done(net::error::operation_aborted);
  }

  HubServer& hub_;
  const std::shared_ptr<PeerConnections::Slot> slot_;  // never cut: an open WebSocket
  websocket::stream<FrameSocket> ws_;
  http::request<http::string_body> upgrade_;
  beast::flat_buffer readBuffer_;
  net::steady_timer writeTimer_;
  bool closed_ = false;       // strand only
  bool closing_ = false;      // strand only: our close frame is on its way
  bool restPending_ = false;  // strand only
  uint64_t writeSerial_ = 0;  // strand only

  std::mutex writeMu_;          // guards the fields below
  std::deque<Outgoing> queue_;  // holds at most one snapshot entry
  int repliesWaiting_ = 0;      // replies queued or being written
  bool writing_ = false;
  bool writerClosed_ = false;
  bool closeQueued_ = false;
  bool readPaused_ = false;
};

}  // namespace

void StartWebSocketSession(HubServer& hub, tcp::socket&& socket,
                           http::request<http::string_body>&& upgrade,
                           std::shared_ptr<PeerConnections::Slot> slot) {
  std::string role = QueryValue(upgrade.target(), "role");
  if (role.empty()) role = defaultRole;
  beast::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  // A peer already gone has no address; its session ends at its first read.
  std::string peerAddress = ec ? std::string() : peer.address().to_string();
  const bool loopback = !ec && peer.address().is_loopback();
  auto session = std::make_shared<WsSession>(hub, std::move(socket), std::move(role),
                                             std::move(peerAddress), loopback, std::move(slot));
  session->start(std::move(upgrade));
}

}  // namespace host
