#include "host/net/discovery.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "host/hub_server.h"
#include "host/logger.h"
#include "host/net/discovery_limits.h"
#include "host/net/io_runtime.h"
#include "host/net/net.h"
#include "host/stop_signal.h"
#include "types/game_words.h"
#include "types/json_codec.h"

namespace host {

namespace {

constexpr auto beaconPeriod = std::chrono::milliseconds(1500);
constexpr size_t receiveBufferSize = 512;

// Where the periodic beacon goes: the environment's override, else the
// broadcast address at the discovery port. Empty when the override is bad.
std::optional<udp::endpoint> beaconTarget(int port) {
  const char* text = std::getenv("GLOAMFIN_BEACON_TARGET");
  if (text == nullptr || *text == '\0') {
    return udp::endpoint(net::ip::address_v4::broadcast(), static_cast<unsigned short>(port));
  }
  std::string_view target = text;
  std::string address(target.substr(0, target.find(':')));
  int targetPort = port;
  if (auto colon = target.find(':'); colon != std::string_view::npos) {
    targetPort = std::atoi(std::string(target.substr(colon + 1)).c_str());
    if (targetPort <= 0 || targetPort > 65535) return std::nullopt;
  }
  beast::error_code ec;
  auto ip = net::ip::make_address_v4(address, ec);
  if (ec) return std::nullopt;
  return udp::endpoint(ip, static_cast<unsigned short>(targetPort));
}

class Discovery : public std::enable_shared_from_this<Discovery> {
 public:
  Discovery(HubServer& hub, net::io_context& io)
      : hub_(hub), strand_(net::make_strand(io)), socket_(strand_), timer_(strand_) {}

  // Returns the port bound (the system's pick for 0), or 0 on failure.
  int open(int port) {
    udp::endpoint local(net::ip::address_v4::any(), static_cast<unsigned short>(port));
    beast::error_code ec;
    socket_.open(udp::v4(), ec);
    if (!ec) socket_.set_option(net::socket_base::broadcast(true), ec);
    if (!ec) socket_.bind(local, ec);
    udp::endpoint bound;
    if (!ec) bound = socket_.local_endpoint(ec);
    if (ec) {
      LogLine("UDP listen warn: listen udp 0.0.0.0:" + std::to_string(port) + ": " + ec.message());
      return 0;
    }
    return bound.port();
  }

  void start(int port, StopSignal& stop) {
    std::weak_ptr<Discovery> weak = weak_from_this();
    stop.OnRaise([weak] {
      if (auto self = weak.lock()) net::post(self->strand_, [self] { self->stop(); });
    });
    if (auto target = beaconTarget(port)) {
      target_ = *target;
      nextBeacon_ = std::chrono::steady_clock::now() + beaconPeriod;
      waitForBeacon();
    }
    receive();
  }

 private:
  void stop() {
    beast::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
  }

  void waitForBeacon() {
    timer_.expires_at(nextBeacon_);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->sendBeaconSafely(self->target_);
      // Beacons that fell due while the host was held up are dropped, not
      // sent in a burst: the next one is the first due after now.
      const auto now = std::chrono::steady_clock::now();
      self->nextBeacon_ += beaconPeriod;
      if (self->nextBeacon_ <= now)
        self->nextBeacon_ += beaconPeriod * ((now - self->nextBeacon_) / beaconPeriod + 1);
      self->waitForBeacon();
    });
  }

  void receive() {
    socket_.async_receive_from(
        net::buffer(buffer_), sender_,
        [self = shared_from_this()](beast::error_code ec, size_t size) {
          if (ec == net::error::operation_aborted || !self->socket_.is_open()) return;
          // Read errors are not logged; the next datagram may well be fine.
          if (!ec && std::string_view(self->buffer_.data(), size) == types::discovery::request &&
              self->mayAnswer()) {
            self->sendBeaconSafely(self->sender_);
          }
          self->receive();
        });
  }

  bool mayAnswer() {
    const auto& address = sender_.address();
    if (!address.is_v4()) return false;
    const uint32_t sender = address.to_v4().to_uint();
    return IsLocalNetworkAddress(sender) && budget_.take(sender, std::chrono::steady_clock::now());
  }

  // A beacon that cannot be built (out of memory) is skipped; discovery
  // goes on with the next request or period.
  void sendBeaconSafely(const udp::endpoint& to) {
    try {
      sendBeacon(to);
    } catch (const std::exception& error) {
      try {
        LogLine(std::string("UDP beacon skipped: ") + error.what());
      } catch (...) {
      }
    }
  }

  // Fresh beacon from the hub and a new snapshot; send failures are ignored.
  void sendBeacon(const udp::endpoint& to) {
    types::ArenaSnapshot snap = hub_.eng.Snapshot();
    types::DiscoveryBeacon beacon;
    beacon.Type = types::discovery::beaconType;
    beacon.HostType = types::discovery::hostType;
    beacon.HostName = hub_.hostName;
    beacon.WSPort = hub_.wsPort;
    beacon.Players = static_cast<int64_t>(snap.Players.size());
    beacon.Phase = snap.Phase;
    auto datagram = std::make_shared<const std::string>(types::ToJSON(beacon));
    socket_.async_send_to(net::buffer(*datagram), to, [datagram](beast::error_code, size_t) {});
  }

  HubServer& hub_;
  net::strand<net::io_context::executor_type> strand_;
  udp::socket socket_;
  net::steady_timer timer_;
  std::chrono::steady_clock::time_point nextBeacon_;
  udp::endpoint target_;
  udp::endpoint sender_;
  AnswerBudget budget_;
  // A longer datagram is cut to this size and so never equals the request.
  std::array<char, receiveBufferSize> buffer_{};
};

}  // namespace

int startUDPDiscovery(HubServer& hub, IoRuntime& runtime, int port, StopSignal& stop) {
  if (port < 0 || port > 65535) {
    LogLine("UDP resolve warn: invalid port " + std::to_string(port));
    return 0;
  }
  auto discovery = std::make_shared<Discovery>(hub, runtime.context());
  int bound = discovery->open(port);
  if (bound == 0) return 0;
  discovery->start(bound, stop);
  return bound;
}

}  // namespace host
