#include "host/net/io_runtime.h"

#include <algorithm>
#include <exception>
#include <string>

#include "host/logger.h"
#include "host/net/net.h"
#include "timing/usable_cores.h"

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

// Network threads: they read, and finish the writes a socket did not take
// at once (the sends themselves run on the tick and hand-out threads). No
// more than the cores this process may use: on fewer cores, more threads
// only add switching and wake-ups. On two cores or one, the tick and the
// hand-out threads already fill a core between them, and a second network
// thread only wakes the first (measured: half the context switches with one).
int networkThreads() {
  unsigned cores = timing::UsableCores();
  if (cores <= 2) return 1;
  return static_cast<int>(std::min(cores, 4u));
}

}  // namespace

struct IoRuntime::KeepRunning {
  net::executor_work_guard<net::io_context::executor_type> guard;
};

// With a single thread Asio is told so: handlers posted from that thread
// then skip the shared queue and the wake-up of another thread.
IoRuntime::IoRuntime()
    : threadCount(networkThreads()),
      io(std::make_unique<net::io_context>(
          threadCount == 1 ? 1 : BOOST_ASIO_CONCURRENCY_HINT_DEFAULT)) {}

IoRuntime::~IoRuntime() { stop(); }

net::io_context& IoRuntime::context() { return *io; }

void IoRuntime::start() {
  keepRunning = std::make_unique<KeepRunning>(KeepRunning{net::make_work_guard(*io)});
  for (int index = 0; index < threadCount; ++index) {
    threads.emplace_back([this] { runSurvivingHandlers(*io); });
  }
}

void IoRuntime::stop() {
  keepRunning.reset();
  io->stop();
  for (auto& thread : threads) thread.join();
  threads.clear();
}

}  // namespace host
