/*
 * Runs a set of WebSocket clients on one io_context and one thread, so handlers never overlap and
 * the shared counters need no lock. Each client connects, shakes hands and keeps one read
 * outstanding; unless it only watches, it also joins and then acts on a timer. A failed connect,
 * handshake or read leads to a new dial after a delay. Handlers keep their client alive through
 * shared pointers, while the options and counters are held by reference and must outlive the run.
 * Stopping ends the pending work, which lets the run return and the summary print.
 */
#include "bot_fleet.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "types/game_words.h"
#include "types/json_codec.h"

namespace bot {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

constexpr const char* speciesKeys[] = {"sparkit",  "embercub", "drizzlet",   "sproutle",
                                       "fluffkit", "cindlet",  "bogfin",     "glimcub",
                                       "eggbud",   "ashhog",   "frostchick", "shadekit"};
constexpr auto actionPeriod = 100ms;
constexpr auto redialDelay = 1s;

struct FleetCounters {
  uint64_t snapshots = 0;
  uint64_t connects = 0;
  uint64_t failures = 0;
  std::vector<double> arrivalGapsMs;  // watch mode only
};

// Picks the nearest rank from a sorted copy, leaving the caller's arrival order alone. With 5
// values and 0.5 the index is 0.5 * 4 + 0.5 = 2.5, cut to 2, the median.
double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

// One controller. Reads everything the host sends (a bot that stops reading
// would only test the host's patience) and acts every 100 ms.
class BotClient : public std::enable_shared_from_this<BotClient> {
 public:
  BotClient(net::io_context& io, tcp::endpoint endpoint, const FleetOptions& options, int index,
            FleetCounters& counters)
      : io_(io),
        endpoint_(endpoint),
        options_(options),
        counters_(counters),
        timer_(io),
        rng_(options.seed * 7919u + static_cast<uint32_t>(index)) {
    id_ = options.prefix + "-" + std::to_string(index + 1);
    name_ = "Bot " + std::to_string(index + 1);
    specie_ = speciesKeys[static_cast<size_t>(index) % std::size(speciesKeys)];
    element_ = types::elementNames[static_cast<size_t>(index) % types::elementNames.size()];
    // The closing quote and comma keep bot-1 from matching bot-10. The search relies on the id
    // being the first key of the player's object.
    playerMarker_ = "{\"id\":\"" + id_ + "\",";
  }

  void start() { dial(); }

  void stop() {
    stopping_ = true;
    timer_.cancel();
    // A closing handshake needs an established WebSocket. Before that the socket is closed
    // directly, which makes a pending connect or handshake finish with an error.
    if (ws_ && open_) {
      ws_->async_close(websocket::close_code::normal,
                       [self = shared_from_this()](beast::error_code) {});
    } else if (ws_) {
      beast::error_code ignored;
      ws_->next_layer().close(ignored);
    }
  }

 private:
  void dial() {
    if (stopping_) return;
    // Each attempt gets a fresh stream, and the flags that described the old connection are reset
    // with it.
    ws_ = std::make_unique<websocket::stream<tcp::socket>>(io_);
    open_ = false;
    writing_ = false;
    ultReady_ = false;
    ws_->next_layer().async_connect(endpoint_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->redial();
      beast::error_code ignored;
      // Small messages go out at once instead of waiting to be merged with later ones.
      self->ws_->next_layer().set_option(tcp::no_delay(true), ignored);
      self->ws_->auto_fragment(false);
      self->ws_->text(true);
      std::string hostHeader = self->options_.host + ":" + std::to_string(self->options_.port);
      self->ws_->async_handshake(hostHeader, "/ws?role=" + self->options_.role,
                                 [self](beast::error_code hec) {
                                   if (hec) return self->redial();
                                   self->open_ = true;
                                   ++self->counters_.connects;
                                   self->read();
                                   if (self->options_.watch) return;
                                   self->join();
                                   self->scheduleAction();
                                 });
    });
  }

  void redial() {
    ++counters_.failures;
    open_ = false;
    // No timer is set while stopping, since a pending wait would keep the run from returning.
    if (stopping_) return;
    // The redial shares its timer with the actions. Setting a new expiry cancels a wait still
    // pending, and that handler returns on the error.
    timer_.expires_after(redialDelay);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->dial();
    });
  }

  void join() {
    types::ClientMessage msg;
    msg.Type = types::clientMsg::joinArena;
    msg.ClientType = "bot";
    msg.PlayerID = id_;
    msg.PlayerName = name_;
    msg.Specie = specie_;
    msg.Element = element_;
    send(types::ToMessage(msg), true);
  }

  void read() {
    ws_->async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        self->timer_.cancel();
        if (self->stopping_) return;
        return self->redial();
      }
      ++self->counters_.snapshots;
      if (self->options_.watch) self->noteArrival();
      // The search looks straight into the receive buffer, so it must come before the consume.
      // Emptying the buffer then lets the next message start at its front.
      self->noteUltimate();
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void noteArrival() {
    auto now = std::chrono::steady_clock::now();
    // The first message has no predecessor, so it only sets the starting time.
    if (lastArrival_ != std::chrono::steady_clock::time_point{}) {
      counters_.arrivalGapsMs.push_back(
          std::chrono::duration<double, std::milli>(now - lastArrival_).count());
    }
    lastArrival_ = now;
  }

  // The own player's object holds no nested object, so its end is the next
  // '}'; a plain search keeps the bot cheap with hundreds of clients.
  void noteUltimate() {
    auto data = buffer_.data();
    std::string_view text(static_cast<const char*>(data.data()), data.size());
    size_t start = text.find(playerMarker_);
    if (start == std::string_view::npos) return;
    size_t end = text.find('}', start);
    size_t flag = text.find("\"ultReady\":true", start);
    // A flag beyond the closing brace belongs to another player: with the object ending at 180 and
    // the flag found at 240, the result is false. A message without the marker returns earlier and
    // leaves the last state in place.
    ultReady_ = flag != std::string_view::npos && flag < end;
  }

  void scheduleAction() {
    if (stopping_) return;
    // Spread the clients over the period so they do not all speak at once.
    auto delay = firstAction_ ? std::chrono::milliseconds(rng_() % 100) : actionPeriod;
    firstAction_ = false;
    timer_.expires_after(delay);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      // A cancelled wait or a lost connection ends this chain of actions; the next successful
      // handshake starts a new one.
      if (ec || !self->open_) return;
      self->act();
      self->scheduleAction();
    });
  }

  void act() {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (--stepsUntilTurn_ <= 0) {
      double angle = unit(rng_) * 2 * std::numbers::pi;
      dirX_ = std::cos(angle);
      dirY_ = std::sin(angle);
      // A direction lasts 8 to 22 actions, about 0.8 to 2.2 seconds, counting the ones that attack
      // instead of moving. The counter starts at 0, so the first action picks a direction.
      stepsUntilTurn_ = 8 + static_cast<int>(rng_() % 15);
    }
    types::ClientMessage msg;
    msg.PlayerID = id_;
    if (ultReady_) {
      msg.Type = types::clientMsg::inputUltimate;
      // Cleared on use, so the ultimate is not requested again until a later message reports it
      // ready.
      ultReady_ = false;
    } else if (unit(rng_) < 0.35) {
      msg.Type = types::clientMsg::inputAttack;
    } else {
      msg.Type = types::clientMsg::inputMove;
      msg.DX = dirX_;
      msg.DY = dirY_;
    }
    send(types::ToMessage(msg), false);
  }

  // One write in flight; an action that finds the last one still going is
  // skipped rather than queued.
  void send(std::string text, bool mustSend) {
    if (writing_) {
      // Only the join must get through, so one slot is enough; the write handler sends it once the
      // current write ends.
      if (mustSend) pendingJoin_ = std::move(text);
      return;
    }
    writing_ = true;
    // The write does not copy its buffer, so the text lives in a member that stays unchanged until
    // the handler runs.
    outgoing_ = std::move(text);
    ws_->async_write(net::buffer(outgoing_),
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       self->writing_ = false;
                       // Redialling is left to the read handler, so one lost connection does not
                       // start two redials.
                       if (ec) return;
                       if (!self->pendingJoin_.empty())
                         self->send(std::exchange(self->pendingJoin_, {}), true);
                     });
  }

  net::io_context& io_;
  tcp::endpoint endpoint_;
  const FleetOptions& options_;
  FleetCounters& counters_;
  std::unique_ptr<websocket::stream<tcp::socket>> ws_;
  beast::flat_buffer buffer_;
  net::steady_timer timer_;
  std::mt19937 rng_;
  std::string id_, name_, specie_, element_, playerMarker_;
  std::string outgoing_, pendingJoin_;
  bool open_ = false;
  bool writing_ = false;
  bool stopping_ = false;
  bool ultReady_ = false;
  bool firstAction_ = true;
  std::chrono::steady_clock::time_point lastArrival_{};
  int stepsUntilTurn_ = 0;
  double dirX_ = 0, dirY_ = 0;
};

}  // namespace

int RunFleet(const FleetOptions& options) {
  net::io_context io(1);
  beast::error_code ec;
  tcp::resolver resolver(io);
  auto results = resolver.resolve(tcp::v4(), options.host, std::to_string(options.port), ec);
  if (ec || results.empty()) {
    std::fprintf(stderr, "gka-bot: cannot resolve %s: %s\n", options.host.c_str(),
                 ec.message().c_str());
    return 1;
  }
  // All clients use the first IPv4 address found.
  tcp::endpoint endpoint = *results.begin();

  FleetCounters counters;
  std::vector<std::shared_ptr<BotClient>> bots;
  bots.reserve(static_cast<size_t>(options.clients));
  for (int index = 0; index < options.clients; ++index) {
    bots.push_back(std::make_shared<BotClient>(io, endpoint, options, index, counters));
    bots.back()->start();
  }

  auto stopAll = [&] {
    for (auto& bot : bots) bot->stop();
  };
  net::signal_set signals(io, SIGINT, SIGTERM);
  net::steady_timer endTimer(io);
  signals.async_wait([&](beast::error_code signalEc, int) {
    if (signalEc) return;
    // Whichever comes first, signal or end time, cancels the other wait; otherwise that wait would
    // keep the run going.
    endTimer.cancel();
    stopAll();
  });
  // Zero or a negative duration sets no end time, leaving only a signal to stop the fleet.
  if (options.durationSec > 0) {
    endTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.durationSec)));
    endTimer.async_wait([&](beast::error_code timerEc) {
      if (timerEc) return;
      signals.cancel();
      stopAll();
    });
  }
  io.run();
  std::fprintf(stderr,
               "gka-bot: %d clients, %llu connects, %llu failures, %llu messages received\n",
               options.clients, static_cast<unsigned long long>(counters.connects),
               static_cast<unsigned long long>(counters.failures),
               static_cast<unsigned long long>(counters.snapshots));
  if (options.watch) {
    const auto& gaps = counters.arrivalGapsMs;
    std::fprintf(stderr, "gka-bot: arrival gaps ms n=%zu p50=%.3f p99=%.3f max=%.3f\n", gaps.size(),
                 percentile(gaps, 0.5), percentile(gaps, 0.99),
                 gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
  }
  return 0;
}

}  // namespace bot
