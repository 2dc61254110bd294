// The hub connection on Beast. All socket work runs on one I/O thread: the
// connection task (dial, read, redial) is a coroutine there, and the
// writing task's messages are posted to it, so Beast sees at most one read
// and one write in flight and never two threads at once. The writing task
// itself is a plain thread because it waits on the frame loop's queues,
// which know nothing of Asio.
#include "overlay/hub_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "overlay/overlay_game.h"
#include "overlay/party_state.h"
#include "types/game_words.h"
#include "types/json_codec.h"

namespace overlay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr int kDefaultHostPort = 47851;
constexpr auto kDialRetryDelay = std::chrono::milliseconds(500);
constexpr auto kRedialDelay = std::chrono::milliseconds(400);
constexpr auto kConnectTimeout = std::chrono::seconds(30);
// The host sends 62.5 snapshots a second; this much silence is a stall.
constexpr auto kSilenceLimit = std::chrono::seconds(5);
constexpr auto kAddressCheck = std::chrono::milliseconds(500);

// One live connection. `done` and `writing` are guarded by the game's
// queue signal mutex, so the writing task can wait on them together with
// its queues.
struct connection {
  explicit connection(const asio::any_io_executor& executor)
      : ws(executor), addressCheck(executor), silence(executor) {}
  websocket::stream<beast::tcp_stream> ws;
  asio::steady_timer addressCheck;  // I/O thread only
  asio::steady_timer silence;       // I/O thread only
  bool done = false;                // raised once the reading side has given up
  bool writing = false;             // a posted write has not completed yet
};

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string hubURL() {
  const char* fromHost = std::getenv("GLOAMFIN_HOST_WS");
  if (fromHost && *fromHost) return fromHost;
  char url[64];
  std::snprintf(url, sizeof url, "ws://127.0.0.1:%d/ws?role=overlay", kDefaultHostPort);
  return url;
}

bool parseHubURL(const std::string& url, HubAddress& out) {
  constexpr std::string_view scheme = "ws://";
  if (url.size() < scheme.size()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  std::string_view rest(url);
  rest.remove_prefix(scheme.size());
  size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view target = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
  if (size_t fragment = target.find('#'); fragment != std::string_view::npos)
    target = target.substr(0, fragment);
  if (authority.find('@') != std::string_view::npos) return false;

  std::string_view host = authority, port = "80";
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty() || !allDigits(port) || port.size() > 5) return false;
  if (int number = std::atoi(std::string(port).c_str()); number < 1 || number > 65535) return false;
  out.host = std::string(host);
  out.port = std::string(port);
  out.target = target.empty()          ? "/"
               : target.front() == '?' ? "/" + std::string(target)
                                       : std::string(target);
  return true;
}

struct HubClient::state {
  state(OverlayGame& g, std::function<std::string()> u) : game(g), currentURL(std::move(u)) {}

  asio::awaitable<void> connectionTask();
  asio::awaitable<bool> dial(connection& conn, const HubAddress& address);
  asio::awaitable<void> readLoop(connection& conn);
  void startWriter(const std::shared_ptr<connection>& conn);
  void writingTask(std::shared_ptr<connection> conn);
  bool takeMessageLocked(std::mt19937& pick, std::string& message, bool& doneChosen,
                         const connection& conn);
  void raiseDone(connection& conn);
  void watchAddress(const std::shared_ptr<connection>& conn, const std::string& dialled);

  OverlayGame& game;
  const std::function<std::string()> currentURL;
  asio::io_context io{1};
  std::thread ioThread;
  std::thread writer;                // the live connection's writing task
  std::shared_ptr<connection> live;  // guarded by the queue signal mutex
};

asio::awaitable<void> HubClient::state::connectionTask() {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  error_code ec;
  for (;;) {
    const std::string url = currentURL();
    HubAddress address;
    auto conn = std::make_shared<connection>(co_await asio::this_coro::executor);
    if (!parseHubURL(url, address) || !co_await dial(*conn, address)) {
      pause.expires_after(kDialRetryDelay);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    startWriter(conn);
    watchAddress(conn, url);
    co_await readLoop(*conn);
    conn->addressCheck.cancel();
    conn->silence.cancel();
    raiseDone(*conn);
    game.HubLost();
    // At once and without a close frame: the host may be gone already.
    beast::get_lowest_layer(conn->ws).socket().close(ec);
    pause.expires_after(kRedialDelay);
    co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    // The writer ends as soon as it sees `done`; this join does not wait
    // on anything this thread still has to do.
    if (writer.joinable()) writer.join();
  }
}

asio::awaitable<bool> HubClient::state::dial(connection& conn, const HubAddress& address) {
  error_code ec;
  tcp::resolver resolver(co_await asio::this_coro::executor);
  auto endpoints = co_await resolver.async_resolve(address.host, address.port,
                                                   asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  auto& stream = beast::get_lowest_layer(conn.ws);
  stream.expires_after(kConnectTimeout);
  co_await stream.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  // From here the WebSocket's own timeouts apply to the handshake; once
  // open, the silence limit of the reading loop watches the connection.
  stream.expires_never();
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = kConnectTimeout;
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  conn.ws.set_option(limits);
  conn.ws.auto_fragment(false);
  conn.ws.text(true);
  co_await conn.ws.async_handshake(address.host + ":" + address.port, address.target,
                                   asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

// Closes the connection unless something (a message, or a ping) arrives
// within the silence limit; each arrival starts the count afresh.
void armSilenceLimit(connection& conn) {
  conn.silence.expires_after(kSilenceLimit);
  conn.silence.async_wait([&conn](error_code ec) {
    // Cancelled, by a rearm or by the end of the connection, which may
    // already be gone: `conn` is not touched then.
    if (ec) return;
    beast::get_lowest_layer(conn.ws).socket().close(ec);
  });
}

asio::awaitable<void> HubClient::state::readLoop(connection& conn) {
  beast::flat_buffer buffer;
  error_code ec;
  conn.ws.control_callback(
      [&conn](websocket::frame_type, beast::string_view) { armSilenceLimit(conn); });
  for (;;) {
    armSilenceLimit(conn);
    buffer.clear();
    co_await conn.ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    std::string_view text(static_cast<const char*>(buffer.data().data()), buffer.size());
    if (isPartyStateMessage(text)) {
      // One this display cannot read is passed over; the next replaces it.
      PartyState party;
      if (readPartyState(text, party)) game.ReceivePartyState(std::move(party));
      continue;
    }
    auto decoded = types::DecodeArenaSnapshot(text);
    if (!decoded) co_return;
    game.ReceiveSnapshot(std::make_shared<const types::ArenaSnapshot>(std::move(*decoded)));
  }
}

// A later launch of the host may hand over another address: the
// connection to the old one is closed so the redial goes to the new one.
void HubClient::state::watchAddress(const std::shared_ptr<connection>& conn,
                                    const std::string& dialled) {
  conn->addressCheck.expires_after(kAddressCheck);
  conn->addressCheck.async_wait([this, conn, dialled](error_code ec) {
    if (ec) return;
    if (currentURL() == dialled) {
      watchAddress(conn, dialled);
      return;
    }
    beast::get_lowest_layer(conn->ws).socket().close(ec);
  });
}

void HubClient::state::raiseDone(connection& conn) {
  game.WriterQueues().queueSignal->Notify([&] { conn.done = true; });
}

void HubClient::state::startWriter(const std::shared_ptr<connection>& conn) {
  game.WriterQueues().queueSignal->Notify([&] { live = conn; });
  writer = std::thread([this, conn] { writingTask(conn); });
}

// Picks one of the ready sources (the four queues and `done`) with equal
// chances and takes its item. Caller holds the queue signal mutex.
bool HubClient::state::takeMessageLocked(std::mt19937& pick, std::string& message, bool& doneChosen,
                                         const connection& conn) {
  enum source { doneSignal, bossClick, houseClick, houseMove, moundMove };
  PointerQueues& queues = game.WriterQueues();
  std::array<source, 5> ready{};
  size_t count = 0;
  if (conn.done) ready[count++] = doneSignal;
  if (queues.bossClickCh.ReadyLocked()) ready[count++] = bossClick;
  if (queues.houseClickCh.ReadyLocked()) ready[count++] = houseClick;
  if (queues.houseMoveCh.ReadyLocked()) ready[count++] = houseMove;
  if (queues.moundMoveCh.ReadyLocked()) ready[count++] = moundMove;
  if (count == 0) return false;

  types::ClientMessage request;
  switch (ready[std::uniform_int_distribution<size_t>(0, count - 1)(pick)]) {
    case doneSignal:
      doneChosen = true;
      return true;
    case bossClick:
      queues.bossClickCh.PopLocked();
      request.Type = types::clientMsg::bossClick;
      break;
    case houseClick:
      queues.houseClickCh.PopLocked();
      request.Type = types::clientMsg::houseClick;
      break;
    case houseMove: {
      auto target = *queues.houseMoveCh.PopLocked();
      request.Type = types::clientMsg::houseMove;
      request.DX = target.x;
      request.DY = target.y;
      break;
    }
    case moundMove: {
      auto target = *queues.moundMoveCh.PopLocked();
      request.Type = types::clientMsg::moundMove;
      request.PlayerID = std::move(target.id);
      request.DX = target.x;
      request.DY = target.y;
      break;
    }
  }
  message = types::ToMessage(request);
  return true;
}

void HubClient::state::writingTask(std::shared_ptr<connection> conn) {
  auto signal = game.WriterQueues().queueSignal;
  std::mt19937 pick(
      static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (;;) {
    auto message = std::make_shared<std::string>();
    bool doneChosen = false;
    {
      std::unique_lock lock(signal->mu);
      signal->cv.wait(lock, [&] { return takeMessageLocked(pick, *message, doneChosen, *conn); });
      if (doneChosen) return;
      conn->writing = true;
    }
    // Failed writes are dropped: a broken connection is noticed by the
    // reading side, which raises `done`.
    asio::post(conn->ws.get_executor(), [conn, message, signal] {
      conn->ws.async_write(asio::buffer(*message), [conn, message, signal](error_code, size_t) {
        signal->Notify([&] { conn->writing = false; });
      });
    });
    std::unique_lock lock(signal->mu);
    signal->cv.wait(lock, [&] { return !conn->writing || conn->done; });
    // A write may still be in flight on a connection that is going away:
    // starting another one on the same stream is not allowed, and whatever
    // is still queued is better kept for the next connection.
    if (conn->writing) return;
  }
}

HubClient::HubClient(OverlayGame& game, std::function<std::string()> currentURL)
    : impl(std::make_unique<state>(game, std::move(currentURL))) {
  asio::co_spawn(impl->io, impl->connectionTask(), asio::detached);
  impl->ioThread = std::thread([this] { impl->io.run(); });
}

HubClient::~HubClient() {
  impl->io.stop();
  if (impl->ioThread.joinable()) impl->ioThread.join();
  // No new connection can appear now; release the last writer.
  impl->game.WriterQueues().queueSignal->Notify([&] {
    if (impl->live) impl->live->done = true;
  });
  if (impl->writer.joinable()) impl->writer.join();
  impl->live.reset();
}

}  // namespace overlay
