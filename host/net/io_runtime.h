// The network threads of the host: one I/O context that the HTTP server,
// the WebSocket connections and the discovery beacon share. Kept behind
// this small interface so that only the network sources see Asio.
#pragma once

#include <memory>

#include "host/net/peer_connections.h"
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace host {

class IoRuntime {
 public:
  IoRuntime();
  ~IoRuntime();
  IoRuntime(const IoRuntime&) = delete;
  IoRuntime& operator=(const IoRuntime&) = delete;

  boost::asio::io_context& context();
  // The open connections by peer address, shared by both ports.
  PeerConnections& peers() { return *peers_; }
  // True when the context runs on one thread: its handlers then never run
  // at the same time, and a connection needs no strand of its own.
  bool singleThreaded() const { return threadCount == 1; }
  // Runs the context on threads of its own (one on a process allowed two
  // cores or fewer, else as many as it may use, at most 4) until `stop`.
  // A handler that throws is logged in one line and dropped; the threads
  // go on.
  void start();
  // Stops the context and joins its threads; what is still pending is
  // dropped with the context. Called by the thread that started it.
  void stop();

 private:
  struct KeepRunning;
  int threadCount;
  std::unique_ptr<boost::asio::io_context> io;
  std::shared_ptr<PeerConnections> peers_ = std::make_shared<PeerConnections>();
  std::unique_ptr<KeepRunning> keepRunning;  // while set, the threads wait for work
  std::vector<std::thread> threads;
};

}  // namespace host
