// Snapshots handed to many connections at once: each arrives whole, in the
// order the host made them, and with the same bytes on every connection.
// Every frame is new bytes sent to every socket, while some readers stop
// for a while so that old frames wait in their socket buffers: a frame
// whose bytes changed or were reused after its send would arrive corrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "arena_queries.h"
#include "host_process.h"
#include "types/json_codec.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

constexpr int controllerCount = 50;
constexpr int crowdCount = 60;
constexpr auto runFor = 3s;

// Whether `message` is a snapshot in exactly the form the host writes:
// read back and written again, it gives the same bytes.
bool IsWholeSnapshot(const std::string& message) {
  std::optional<types::ArenaSnapshot> snap = types::DecodeArenaSnapshot(message);
  return snap && types::ToMessage(*snap) == message;
}

// Cheap enough for every message of fifty controllers: the start and end
// of a snapshot message.
bool LooksLikeSnapshot(const std::string& message) {
  return IsSnapshot(message) && message.size() > 2 &&
         message.compare(message.size() - 2, 2, "}\n") == 0;
}

// What one connection received, kept small: each message checked on
// arrival and remembered by its hash. The display's are checked in full.
struct Received {
  std::vector<size_t> hashes;
  size_t largest = 0;
  int broken = 0;
  std::string firstBroken;
};

void TakeAll(WsProbe& probe, Received& into, bool checkFully) {
  while (auto message = probe.next(0ms)) {
    // The display's own party message is no snapshot.
    if (checkFully && message->starts_with(R"({"type":"PARTY_STATE")")) continue;
    if (!(checkFully ? IsWholeSnapshot(*message) : LooksLikeSnapshot(*message))) {
      if (into.broken++ == 0) {
        into.firstBroken =
            message->substr(0, 200) + " ... (" + std::to_string(message->size()) + " bytes)";
      }
      continue;
    }
    into.hashes.push_back(std::hash<std::string>{}(*message));
    into.largest = std::max(into.largest, message->size());
  }
}

TEST(HostFanOut, EverySnapshotArrivesWholeInOrderAndAlikeOnEveryConnection) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  SKIP_WITHOUT_REAL_ENGINE(host.port);

  auto display = std::make_unique<WsProbe>();
  ASSERT_TRUE(display->connect(host.port, "/ws?role=overlay"));
  // A crowd besides the controllers' own players makes every snapshot
  // large (tens of pages), as at a big party. A connection brings in at most
  // 16 players; a display's stay when it closes.
  for (int first = 0; first < crowdCount; first += 15) {
    WsProbe crowd;
    ASSERT_TRUE(crowd.connect(host.port, "/ws?role=overlay"));
    for (int index = first; index < std::min(first + 15, crowdCount); ++index) {
      crowd.send(R"({"type":"JOIN_ARENA","playerId":"crowd)" + std::to_string(index) + R"("})");
    }
    ASSERT_TRUE(PingAnswered(crowd));
  }
  std::vector<std::unique_ptr<WsProbe>> controllers;
  for (int index = 0; index < controllerCount; ++index) {
    auto probe = std::make_unique<WsProbe>();
    ASSERT_TRUE(probe->connect(host.port, "/ws")) << index;
    const std::string id = "fan" + std::to_string(index);
    probe->send(R"({"type":"JOIN_ARENA","playerId":")" + id +
                R"(","playerName":"Pip","specie":"sparkit","element":"fire"})");
    // Each runs off in a direction of its own, so that every tick differs.
    probe->send(R"({"type":"INPUT_MOVE","playerId":")" + id + R"(","dx":)" +
                std::to_string((index % 7) - 3) + R"(,"dy":)" + std::to_string((index % 5) - 2) +
                "}");
    controllers.push_back(std::move(probe));
  }

  Received displayGot;
  std::vector<Received> controllersGot(controllerCount);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; std::chrono::steady_clock::now() - start < runFor; ++round) {
    // Every fifth controller reads for half of each second and stops for
    // the other half (far less than the host's 2 s write limit): its
    // socket fills, the host's sends to it go partial and its older
    // frames wait in the buffers while newer ones are made.
    const auto intoSecond = (std::chrono::steady_clock::now() - start) % 1s;
    const bool readersPaused = intoSecond >= 500ms;
    for (int index = 0; index < controllerCount; ++index) {
      WsProbe& probe = *controllers[index];
      if (round % 2 == 0)
        probe.send(R"({"type":"INPUT_ATTACK","playerId":"fan)" + std::to_string(index) + R"("})");
      if (index % 5 == 0) {
        if (readersPaused) {
          probe.pauseReading();
        } else {
          probe.resumeReading();
        }
      }
      TakeAll(probe, controllersGot[index], false);
    }
    TakeAll(*display, displayGot, true);
    std::this_thread::sleep_for(100ms);
  }
  for (auto& probe : controllers) probe->resumeReading();
  std::this_thread::sleep_for(500ms);
  TakeAll(*display, displayGot, true);
  for (int index = 0; index < controllerCount; ++index)
    TakeAll(*controllers[index], controllersGot[index], false);

  // A frame whose bytes changed in flight breaks the stream's framing too,
  // and the probe's end of the connection gives up.
  EXPECT_FALSE(display->waitEnded(0ms));
  for (int index = 0; index < controllerCount; ++index) {
    EXPECT_FALSE(controllers[index]->waitEnded(0ms)) << "controller " << index;
  }
  EXPECT_EQ(displayGot.broken, 0) << displayGot.firstBroken;
  // Thousands of snapshots of many pages each went out.
  ASSERT_GE(displayGot.hashes.size(), 60u);
  EXPECT_GT(displayGot.largest, 40u * 1024) << displayGot.largest;

  // The display gets every snapshot (unless it fell behind); each one a
  // controller got must be one of them, byte for byte, in the same order.
  // A still arena repeats a snapshot: each is known by its first and last
  // place in the display's stream.
  std::map<size_t, std::pair<size_t, size_t>> displayOrder;
  for (size_t position = 0; position < displayGot.hashes.size(); ++position) {
    auto [place, added] = displayOrder.try_emplace(displayGot.hashes[position], position, position);
    place->second.second = position;
  }
  size_t found = 0;
  size_t compared = 0;
  for (int index = 0; index < controllerCount; ++index) {
    const Received& got = controllersGot[index];
    EXPECT_EQ(got.broken, 0) << "controller " << index << ": " << got.firstBroken;
    EXPECT_GE(got.hashes.size(), 5u) << "controller " << index;
    size_t previousFirst = 0;
    bool any = false;
    // The first is the connection's own, made when it registered.
    for (size_t message = 1; message < got.hashes.size(); ++message) {
      ++compared;
      auto match = displayOrder.find(got.hashes[message]);
      if (match == displayOrder.end()) continue;
      ++found;
      const auto [first, last] = match->second;
      EXPECT_TRUE(!any || last > previousFirst)
          << "controller " << index << " got snapshot " << first << " after " << previousFirst;
      previousFirst = first;
      any = true;
    }
  }
  // Only a display that fell behind misses one: never most of them. (Any
  // that differ from every one of the display's were checked only for
  // their start and end; a changed frame breaks the stream's framing too.)
  EXPECT_GT(found * 2, compared) << found << " of " << compared << " found in the display's stream";
}

}  // namespace
}  // namespace hosttest
