#include "host/net/io_runtime.h"

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "host/logger.h"
#include "host/net/net.h"

namespace host {

namespace {

// Out of memory, the line itself may fail to be written: then it is lost
// rather than thrown again.
void logDroppedHandler(const char* what) noexcept {
  try {
    LogLine(std::string("network handler failed, its connection is dropped: ") + what);
  } catch (...) {
  }
}

// Runs `io` until it runs out of work. A handler that throws (out of memory,
// say) would otherwise end the thread and with it the whole game: its
// operation is dropped instead, which ends the connection it belonged to
// once nothing else holds that, and the thread goes back to serving.
void runSurvivingHandlers(net::io_context& io) {
  while (true) {
    try {
      io.run();
      return;
    } catch (const std::exception& error) {
      logDroppedHandler(error.what());
    } catch (...) {
      logDroppedHandler("unknown error");
    }
  }
}

}  // namespace

IoRuntime::IoRuntime() : io(std::make_unique<net::io_context>()) {}
IoRuntime::~IoRuntime() = default;

net::io_context& IoRuntime::context() { return *io; }

void IoRuntime::run(int threads) {
  std::vector<std::thread> helpers;
  for (int index = 1; index < threads; ++index) helpers.emplace_back([this] { runSurvivingHandlers(*io); });
  runSurvivingHandlers(*io);
  for (auto& helper : helpers) helper.join();
}

}  // namespace host
