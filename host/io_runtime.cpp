/*
 * Runs one io_context on several threads: the caller counts as one, so run(4) starts three helpers
 * and returns once all four have finished.
 */
#include "host/io_runtime.h"

#include <thread>
#include <vector>

#include "host/net.h"

namespace host {

IoRuntime::IoRuntime() : io(std::make_unique<net::io_context>()) {}
IoRuntime::~IoRuntime() = default;

net::io_context& IoRuntime::context() { return *io; }

void IoRuntime::run(int threads) {
  std::vector<std::thread> helpers;
  for (int index = 1; index < threads; ++index) helpers.emplace_back([this] { io->run(); });
  io->run();
  for (auto& helper : helpers) helper.join();
}

}  // namespace host
