// A real WebSocket client for the host tests, reading on a thread of its
// own so that every wait is bounded and messages keep their arrival order.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace hosttest {

using namespace std::chrono_literals;

class WsProbe {
 public:
  WsProbe();
  ~WsProbe();
  WsProbe(const WsProbe&) = delete;
  WsProbe& operator=(const WsProbe&) = delete;

  // Dials 127.0.0.1:`port` from the loopback address `from` and upgrades
  // `target` (e.g. "/ws?role=overlay").
  bool connect(int port, const std::string& target, std::chrono::milliseconds timeout = 3s,
               const std::string& from = "127.0.0.1");
  // Sends one text message.
  void send(const std::string& text);
  // The next message received, or nothing within `timeout` or after the end.
  std::optional<std::string> next(std::chrono::milliseconds timeout = 2s);
  // The next message that is not a snapshot (all snapshots before it skipped).
  std::optional<std::string> nextNonSnapshot(std::chrono::milliseconds timeout = 2s);
  // Discards what has arrived so far and counts the messages of the next `span`.
  int countMessagesDuring(std::chrono::milliseconds span);
  // True once the host has ended the connection.
  bool waitEnded(std::chrono::milliseconds timeout = 3s);
  // Stops taking data off the socket (its small receive buffer fills and
  // the host's writes stall), or starts again.
  void pauseReading();
  void resumeReading();
  // Ends the connection with a close frame.
  void closeCleanly();
  // The code of the host's close frame, once ended (0 without one).
  int closeCode();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

bool IsSnapshot(const std::string& message);

// Sends a PING and waits for its PONG, skipping whatever comes first (a
// display's party message too): once it is there, every message sent
// before has been handled. False when none came within `timeout`.
bool PingAnswered(WsProbe& probe, std::chrono::milliseconds timeout = 5s);

}  // namespace hosttest
