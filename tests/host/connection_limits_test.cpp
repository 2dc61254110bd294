// What one client can take from the host, and how the host gets it back:
// request sizes, time limits for unfinished requests, descriptors, and a
// handler that runs out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "arena_queries.h"
#include "host_process.h"
#include "net_probes.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

constexpr const char* prlimitProgram = "/usr/bin/prlimit";

// The test itself holds a few hundred sockets at once.
void raiseOwnOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Requests that have begun and will never end, as a stuck or hostile phone
// sends them: a plain request and a WebSocket upgrade.
std::string unfinishedRequest(int index) {
  if (index % 2 == 0) return "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  return "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nX-Slow: ";
}

std::vector<std::unique_ptr<TcpProbe>> openUnfinished(int port, int count) {
  std::vector<std::unique_ptr<TcpProbe>> probes;
  for (int index = 0; index < count; ++index) {
    auto probe = std::make_unique<TcpProbe>();
    if (!probe->connect(port)) break;
    probe->send(unfinishedRequest(index));
    probes.push_back(std::move(probe));
  }
  return probes;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string postMode(const std::string& body) {
  return "POST /mode HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A body of exactly `size` bytes that selects boss mode.
std::string paddedModeBody(size_t size) {
  std::string body = R"({"mode":"boss"})";
  body.resize(size, ' ');
  return body;
}

std::string chunked(const std::string& body) {
  std::string request =
      "POST /mode HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n";
  constexpr size_t chunkSize = 8192;
  for (size_t at = 0; at < body.size(); at += chunkSize) {
    std::string part = body.substr(at, chunkSize);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    request += size + part + "\r\n";
  }
  return request + "0\r\n\r\n";
}

TEST(HostConnectionLimits, RequestBodiesAreLimitedTo64KiB) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"64 KiB", postMode(paddedModeBody(64 * 1024)), 200},
      {"64 KiB and one byte", postMode(paddedModeBody(64 * 1024 + 1)), 413},
      {"announced 16 MiB, never sent",
       "POST /mode HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 16777216\r\n\r\n{", 413},
      {"chunked, 64 KiB", chunked(paddedModeBody(64 * 1024)), 200},
      {"chunked, 70 000 bytes", chunked(paddedModeBody(70000)), 413},
  };
  for (const Case& c : cases) {
    HttpReply reply = HttpExchange(host.port, c.request);
    EXPECT_EQ(reply.status, c.status) << c.what;
    if (c.status == 413) {
      EXPECT_EQ(reply.body, "request body too large\n") << c.what;
    }
  }
}

TEST(HostConnectionLimits, OpenFileLimitIsRaisedToTheHardLimit) {
  if (access(prlimitProgram, X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  raiseOwnOpenFileLimit();
  HostProcess host;
  // Soft limit 64: without raising it, 150 connections would lock the host.
  ASSERT_TRUE(host.startServing({}, {}, {prlimitProgram, "--nofile=64:4096", "--"}));
  auto stuck = openUnfinished(host.port, 150);
  ASSERT_EQ(stuck.size(), 150u);
  // Served at once, long before any of the stuck ones times out.
  EXPECT_EQ(HttpCall(host.port, "GET", "/health").status, 200);
  WsProbe phone;
  EXPECT_TRUE(phone.connect(host.port, "/ws"));
}

TEST(HostConnectionLimits, UnfinishedRequestsTimeOutSoNewPhonesGetIn) {
  if (access(prlimitProgram, X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  raiseOwnOpenFileLimit();
  HostProcess host;
  // Hard limit 48 as well: the host cannot raise it and runs out.
  ASSERT_TRUE(host.startServing({}, {}, {prlimitProgram, "--nofile=48:48", "--"}));
  const auto began = std::chrono::steady_clock::now();
  auto stuck = openUnfinished(host.port, 60);
  ASSERT_EQ(stuck.size(), 60u);
  ASSERT_TRUE(host.waitForLog("HTTP accept warn: ", 10s)) << host.errorOutput();

  // One byte every two seconds keeps each request going but never ends it.
  std::optional<std::chrono::steady_clock::time_point> phoneInAt;
  auto nextTrickle = std::chrono::steady_clock::now();
  while (!phoneInAt && std::chrono::steady_clock::now() - began < 45s) {
    if (std::chrono::steady_clock::now() >= nextTrickle) {
      for (auto& probe : stuck) probe->send("a");
      nextTrickle += 2s;
    }
    WsProbe phone;
    if (phone.connect(host.port, "/ws", 1s) && phone.next())
      phoneInAt = std::chrono::steady_clock::now();
  }
  ASSERT_TRUE(phoneInAt) << "a new phone never got in";
  // Only once the unfinished requests had had their 10 s.
  EXPECT_GE(*phoneInAt - began, 9s);
  EXPECT_EQ(HttpCall(host.port, "GET", "/health").status, 200);

  // Every unfinished request is closed in the end, none before its time.
  for (auto& probe : stuck) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(began + 45s -
                                                             std::chrono::steady_clock::now());
    EXPECT_TRUE(probe->waitClosed(std::max(left, 0ms)));
  }
  EXPECT_EQ(occurrences(host.errorOutput(), "HTTP accept warn: "), 1u) << host.errorOutput();
}

// A device that keeps opening idle connections holds at most 64 of them,
// whichever port they reach: a new phone still gets the page and a game.
TEST(HostConnectionLimits, OneAddressCannotTakeEveryDescriptor) {
  if (access(prlimitProgram, X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  raiseOwnOpenFileLimit();
  HostProcess host;
  // Room for a few hundred connections, far fewer than the flood opens.
  ASSERT_TRUE(host.startServing({}, {}, {prlimitProgram, "--nofile=300:300", "--"}))
      << host.errorOutput();
  TcpProbe first;
  ASSERT_TRUE(first.connectFrom(host.port, "127.0.0.2"));
  std::atomic<bool> flooding{true};
  std::atomic<int> opened{0};
  // Every connection is kept open, none is ever closed by the flood itself.
  std::thread flood([&] {
    std::vector<std::unique_ptr<TcpProbe>> open;
    while (flooding && open.size() < 1000) {
      for (int index = 0; index < 20; ++index) {
        auto probe = std::make_unique<TcpProbe>();
        const int port = index % 2 == 0 ? host.port : host.webPort;
        if (probe->connectFrom(port, "127.0.0.2")) ++opened;
        open.push_back(std::move(probe));
      }
      std::this_thread::sleep_for(10ms);
    }
    while (flooding) std::this_thread::sleep_for(10ms);
  });
  // The flood's first connection made way for its newer ones.
  EXPECT_TRUE(first.waitClosed(5s));
  // Far more than the host can hold, before the phone comes.
  ASSERT_TRUE(Eventually([&] { return opened >= 1000; }, 10s)) << opened;
  int pages = 0;
  int joins = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    pages += HttpExchange(host.webPort,
                          "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 3s)
                 .status == 200;
    WsProbe phone;
    const std::string id = "phone" + std::to_string(attempt);
    if (phone.connect(host.port, "/ws", 3s)) {
      phone.send(R"({"type":"JOIN_ARENA","playerId":")" + id + R"("})");
      phone.send(R"({"type":"PING"})");
      joins += phone.nextNonSnapshot(3s).has_value();
    }
  }
  flooding = false;
  flood.join();
  EXPECT_EQ(pages, 10);
  EXPECT_EQ(joins, 10);
  // Said once, however often the cap acted.
  EXPECT_EQ(occurrences(host.errorOutput(), "127.0.0.2 has 64 connections open"), 1u)
      << host.errorOutput();
}

// With every descriptor taken, a new connection is closed at once instead
// of left waiting unanswered until some other connection ends.
TEST(HostConnectionLimits, OutOfDescriptorsANewConnectionIsTurnedAwayAtOnce) {
  if (access(prlimitProgram, X_OK) != 0) GTEST_SKIP() << "needs prlimit";
  raiseOwnOpenFileLimit();
  HostProcess host;
  ASSERT_TRUE(host.startServing({}, {}, {prlimitProgram, "--nofile=100:100", "--"}));
  std::vector<std::unique_ptr<TcpProbe>> idle;
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    for (int index = 0; index < 60; ++index) {
      idle.push_back(std::make_unique<TcpProbe>());
      ASSERT_TRUE(idle.back()->connectFrom(host.port, from));
    }
  }
  ASSERT_TRUE(host.waitForLog("HTTP accept warn: ", 5s)) << host.errorOutput();
  TcpProbe late;
  ASSERT_TRUE(late.connectFrom(host.port, "127.0.0.4"));
  // Long before the idle ones' 10 s are up.
  EXPECT_TRUE(late.waitClosed(3s));
}

TEST(HostConnectionLimits, IdleKeepAliveEndsAfterThirtySecondsAndWebSocketsNever) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));
  WsProbe controller;
  ASSERT_TRUE(controller.connect(host.port, "/ws"));

  TcpProbe keepAlive;
  ASSERT_TRUE(keepAlive.connect(host.port));
  ASSERT_TRUE(keepAlive.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_NE(keepAlive.receive(3s).find("200 OK"), std::string::npos);
  const auto answeredAt = std::chrono::steady_clock::now();
  // A request that has begun ends after 10 s, an idle connection after 30 s.
  TcpProbe unfinished;
  ASSERT_TRUE(unfinished.connect(host.port));
  ASSERT_TRUE(unfinished.send("GET /health HTTP/1.1\r\n"));
  const auto begunAt = std::chrono::steady_clock::now();

  EXPECT_TRUE(unfinished.waitClosed(25s));
  EXPECT_GE(std::chrono::steady_clock::now() - begunAt, 9500ms);
  EXPECT_TRUE(keepAlive.waitClosed(45s));
  EXPECT_GE(std::chrono::steady_clock::now() - answeredAt, 29500ms);

  // Neither WebSocket sent a thing all this time; both are still served.
  std::this_thread::sleep_for(2s);
  EXPECT_GT(display.countMessagesDuring(500ms), 0);
  EXPECT_GT(controller.countMessagesDuring(500ms), 0);
  controller.send(R"({"type":"PING"})");
  EXPECT_EQ(controller.nextNonSnapshot(), "{\"type\":\"PONG\"}\n");
}

TEST(HostConnectionLimits, AHandlerOutOfMemoryEndsOnlyItsConnection) {
  // Every allocation of exactly this size fails: the body buffer of a
  // request announcing one byte less.
  constexpr size_t bodySize = 40007;
  // A sanitized host would refuse a library loaded ahead of its runtime.
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = std::string("ASAN_OPTIONS=") +
                            (sanitizerOptions ? sanitizerOptions : "") +
                            ":verify_asan_link_order=0";
  HostProcess host;
  ASSERT_TRUE(
      host.startServing({}, {"LD_PRELOAD=" FAILING_NEW_PATH,
                             "GKA_FAIL_NEW_SIZE=" + std::to_string(bodySize + 1), asanOptions}));
  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));

  for (int attempt = 0; attempt < 3; ++attempt) {
    HttpReply reply = HttpExchange(host.port, postMode(paddedModeBody(bodySize)));
    EXPECT_EQ(reply.status, 0) << "the failing request's connection just ends";
  }
  EXPECT_TRUE(host.waitForLog("network handler failed, its connection is dropped: std::bad_alloc"));
  EXPECT_FALSE(host.waitExit(0ms));
  EXPECT_EQ(HttpCall(host.port, "GET", "/health").status, 200);
  EXPECT_EQ(HttpExchange(host.port, postMode(paddedModeBody(bodySize - 1))).status, 200);
  EXPECT_GT(display.countMessagesDuring(300ms), 0);
}

}  // namespace
}  // namespace hosttest
