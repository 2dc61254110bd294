// The host's TCP server: HTTP control requests and WebSocket upgrades on
// one port, all IPv4 addresses. Requests must arrive within a time limit
// (see http_session); open WebSocket connections have none.
#pragma once

#include <memory>
#include <string>

namespace host {

class HubServer;
class IoRuntime;
class HttpAcceptor;

class HttpListener {
 public:
  explicit HttpListener(IoRuntime& runtime);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Listens on 0.0.0.0:`port` (0: a port the system picks). Returns false
  // with `error` set when that fails (a taken port).
  bool listen(int port, std::string& error);
  // The port actually listened on, once `listen` succeeded.
  int port() const;
  // Accepts and serves on the runtime's threads from now on; returns at once.
  void serve(HubServer& hub);
  // Takes no new connection from now on (those already open go on); any
  // thread.
  void stopAccepting();

 private:
  std::shared_ptr<HttpAcceptor> acceptor_;
};

}  // namespace host
