// Reading the arena's state from a running host for assertions.
#pragma once

#include <boost/json.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net_probes.h"

namespace hosttest {

inline boost::json::object ParseObject(const std::string& text) {
  boost::system::error_code ec;
  boost::json::value value = boost::json::parse(text, ec);
  if (ec || !value.is_object()) return {};
  return value.as_object();
}

inline boost::json::object Stats(int port) {
  return ParseObject(HttpCall(port, "GET", "/stats").body);
}

inline std::vector<std::string> PlayerIds(const boost::json::object& snapshot) {
  std::vector<std::string> ids;
  if (const auto* players = snapshot.if_contains("players"); players && players->is_array()) {
    for (const auto& player : players->as_array()) ids.emplace_back(player.at("id").as_string());
  }
  return ids;
}

inline bool HasPlayer(int port, const std::string& id) {
  auto ids = PlayerIds(Stats(port));
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The placeholder engine (before the real one is merged) has no house.
inline bool EngineIsReal(int port) { return Stats(port).contains("house"); }

// Polls `condition` every 10 ms until it holds or `timeout` passes.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

}  // namespace hosttest

#define SKIP_WITHOUT_REAL_ENGINE(port) \
  if (!::hosttest::EngineIsReal(port)) GTEST_SKIP() << "needs the real arena engine"
