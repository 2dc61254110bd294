// The network threads of the host: one I/O context that the HTTP server,
// the WebSocket connections and the discovery beacon share. Kept behind
// this small interface so that only the network sources see Asio.
#pragma once

#include <memory>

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
  // Runs the context on the calling thread and `threads - 1` more; returns
  // when it runs out of work (never while the server listens). A handler
  // that throws is logged in one line and dropped; the threads go on.
  void run(int threads);

 private:
  std::unique_ptr<boost::asio::io_context> io;
};

}  // namespace host
