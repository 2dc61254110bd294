// The HTTP control endpoints: answers, methods, bodies and unknown paths.
#include <gtest/gtest.h>

#include "arena_queries.h"
#include "host_process.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

// Each test gets a fixture, and so a host, of its own: a mode switched in one test is not seen in
// the next. The name holds characters that JSON output may escape, which the health test looks
// for.
class HostHttp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.startServing({"-name", "Den <&>"})); }
  HttpReply get(const std::string& target) { return HttpCall(host.port, "GET", target); }
  HttpReply post(const std::string& target, const std::string& body = "") {
    return HttpCall(host.port, "POST", target, body);
  }
  HostProcess host;
};

TEST_F(HostHttp, HealthAnswersAnyMethodWithSortedKeys) {
  const std::string expected =
      R"({"gameMode":"pvp","hostName":"Den \u003c\u0026\u003e","hostType":"desktop_arena","mode":"kids-arena-host",)"
      R"("ok":true,"phase":"warm_up","platform":"windows","players":0})"
      "\n";
  for (const char* method : {"GET", "POST", "PUT"}) {
    HttpReply reply = HttpCall(host.port, method, "/health");
    EXPECT_EQ(reply.status, 200) << method;
    EXPECT_EQ(reply.contentType, "application/json") << method;
    EXPECT_EQ(reply.body, expected) << method;
  }
}

TEST_F(HostHttp, HealthCountsJoinedPlayers) {
  WsProbe controller;
  ASSERT_TRUE(controller.connect(host.port, "/ws"));
  controller.send(R"({"type":"JOIN_ARENA","playerId":"p1"})");
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // The join travels on another connection than the HTTP request, so the count may lag behind and
  // is polled.
  EXPECT_TRUE(Eventually([&] { return ParseObject(get("/health").body)["players"] == 1; }));
}

TEST_F(HostHttp, StatsIsTheSnapshotAsSentOverTheWebSocket) {
  HttpReply reply = get("/stats");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/json");
  ASSERT_FALSE(reply.body.empty());
  EXPECT_EQ(reply.body.back(), '\n');
  EXPECT_TRUE(IsSnapshot(reply.body)) << reply.body;

  WsProbe display;
  ASSERT_TRUE(display.connect(host.port, "/ws?role=overlay"));
  auto message = display.next();
  ASSERT_TRUE(message);
  // Same record, same key order (the arena may have ticked in between).
  auto keysOf = [](const std::string& text) {
    std::vector<std::string> keys;
    for (const auto& entry : ParseObject(text)) keys.emplace_back(entry.key());
    return keys;
  };
  // Comparing vectors checks the order of the keys as well as their names; the values are left
  // out.
  EXPECT_EQ(keysOf(reply.body), keysOf(*message));
}

TEST_F(HostHttp, ModeIsReadAndSwitched) {
  EXPECT_EQ(get("/mode").body, "{\"gameMode\":\"pvp\",\"ok\":true}\n");
  // The text after the closing brace is ignored: the first JSON value decides.
  EXPECT_EQ(post("/mode", R"({"mode":"boss"} and then some)").body,
            "{\"gameMode\":\"boss\",\"ok\":true}\n");
  EXPECT_EQ(get("/mode").body, "{\"gameMode\":\"boss\",\"ok\":true}\n");
  // No mode at all selects pvp; so does a null body, which holds nothing.
  EXPECT_EQ(post("/mode", "{}").body, "{\"gameMode\":\"pvp\",\"ok\":true}\n");
  // Back to boss first, so that the pvp answer to the null body shows a real switch and not the
  // mode left by the line before.
  EXPECT_EQ(post("/mode", R"({"mode":"boss"})").body, "{\"gameMode\":\"boss\",\"ok\":true}\n");
  const HttpReply nullBody = post("/mode", "null");
  EXPECT_EQ(nullBody.status, 200);
  EXPECT_EQ(nullBody.body, "{\"gameMode\":\"pvp\",\"ok\":true}\n");
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // The mode is pvp at this point, so the boss answer shows that blanks around the value and its
  // capitals do not matter.
  EXPECT_EQ(post("/mode", R"({"mode":" Boss "})").body, "{\"gameMode\":\"boss\",\"ok\":true}\n");
  EXPECT_EQ(post("/mode", R"({"MODE":"pvp"})").body, "{\"gameMode\":\"pvp\",\"ok\":true}\n");
}

TEST_F(HostHttp, WrongMethodIsRefusedAndChangesNothing) {
  struct Case {
    const char* method;
    const char* path;
  };
  // The lowercase "get" is refused too, as HTTP method names are case-sensitive.
  const Case cases[] = {
      {"GET", "/boss/click"}, {"GET", "/house/click"},   {"GET", "/house/move"},
      {"GET", "/mound/move"}, {"PUT", "/mode"},          {"OPTIONS", "/mode"},
      {"get", "/mode"},       {"DELETE", "/house/move"},
  };
  for (const Case& c : cases) {
    // The body would be valid for a mode switch or a house move, so only the method can be the
    // reason for the refusal.
    HttpReply reply = HttpCall(host.port, c.method, c.path, R"({"mode":"boss","x":300,"y":300})");
    EXPECT_EQ(reply.status, 405) << c.method << " " << c.path;
    EXPECT_EQ(reply.body, "method not allowed\n") << c.method << " " << c.path;
    // rfind with position 0 is a prefix test, which lets a charset follow the type.
    EXPECT_EQ(reply.contentType.rfind("text/plain", 0), 0u) << reply.contentType;
  }
  EXPECT_EQ(get("/mode").body, "{\"gameMode\":\"pvp\",\"ok\":true}\n");
}

TEST_F(HostHttp, BadBodyIsRefusedAndChangesNothing) {
  struct Case {
    const char* path;
    const char* body;
  };
  // Three kinds of bad body: empty, not JSON or cut short, and well-formed with a field of the
  // wrong type. An empty body is refused although "null" is accepted by /mode.
  const Case cases[] = {
      {"/mode", ""},
      {"/mode", "boss"},
      {"/mode", R"({"mode":7})"},
      {"/house/move", ""},
      {"/house/move", R"({"x":"left"})"},
      {"/house/move", "{"},
      {"/mound/move", ""},
      {"/mound/move", R"({"id":3,"x":1,"y":1})"},
      {"/mound/move", R"({"id":"m1","y":[1]})"},
  };
  std::string before = get("/stats").body;
  for (const Case& c : cases) {
    HttpReply reply = post(c.path, c.body);
    EXPECT_EQ(reply.status, 400) << c.path << " " << c.body;
    EXPECT_EQ(reply.body, "invalid json\n") << c.path << " " << c.body;
    EXPECT_EQ(reply.contentType.rfind("text/plain", 0), 0u);
  }
  EXPECT_EQ(get("/mode").body, "{\"gameMode\":\"pvp\",\"ok\":true}\n");
  // Only the house is compared with the earlier snapshot, because other parts of the arena may
  // change from tick to tick.
  auto house = [&] { return Stats(host.port)["house"]; };
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  EXPECT_EQ(house(), ParseObject(before)["house"]);
}

TEST_F(HostHttp, ActionsAnswerOk) {
  // The body leaves out y, which then counts as 0; the last check of this test relies on it.
  EXPECT_EQ(post("/house/move", R"({"x":600})").body, "{\"ok\":true}\n");
  // An id that matches no mound is still answered with ok.
  EXPECT_EQ(post("/mound/move", R"({"id":"nope","x":1,"y":2})").body, "{\"ok\":true}\n");
  for (const char* click : {"/boss/click", "/house/click"}) {
    HttpReply reply = post(click, "not even json");  // the body is not read
    EXPECT_EQ(reply.status, 200) << click;
    EXPECT_EQ(reply.contentType, "application/json");
    // Whether a click has an effect depends on the arena's state, so either answer passes.
    EXPECT_TRUE(reply.body == "{\"ok\":true}\n" || reply.body == "{\"ok\":false}\n") << reply.body;
  }
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // y 0 is limited to the house's lowest allowed position.
  auto house = Stats(host.port)["house"].as_object();
  EXPECT_EQ(house["x"], 600);
  EXPECT_EQ(house["y"], 55);
}

TEST_F(HostHttp, HouseClickWakesTheBoss) {
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // The host starts in pvp, so the boss mode read next comes from this click.
  EXPECT_EQ(post("/house/click").body, "{\"ok\":true}\n");
  EXPECT_EQ(get("/mode").body, "{\"gameMode\":\"boss\",\"ok\":true}\n");
}

TEST_F(HostHttp, OnlyExactPathsAreFound) {
  // These differ from real paths by a slash, a capital, a suffix or a missing part, so matching by
  // prefix or without regard to case would fail here.
  for (const char* path : {"/", "/health/", "/Health", "/stats/x", "/house", "/mode2", "/wss"}) {
    HttpReply reply = get(path);
    EXPECT_EQ(reply.status, 404) << path;
  }
  EXPECT_EQ(get("/health?verbose=1").status, 200);
  // The WebSocket path wants an upgrade.
  EXPECT_EQ(get("/ws").status / 100, 4);
}

TEST_F(HostHttp, UnreadableRequestsGetAPlainRefusal) {
  // The spaces inside the target give the request line more parts than the three it may have.
  HttpReply garbled = get("/health HTTP/9 junk");
  EXPECT_EQ(garbled.status, 400);
  EXPECT_EQ(garbled.body, "bad request\n");
  // The target is 20008 characters long, and the answer is 431, not the 400 of a garbled line.
  HttpReply oversized = get("/health?" + std::string(20000, 'a'));
  EXPECT_EQ(oversized.status, 431);
  // The host goes on serving.
  EXPECT_EQ(get("/health").status, 200);
}

// A page from another host must not drive the game through a visitor's
// browser; the host's own pages (any port) and clients without an Origin may.
TEST_F(HostHttp, ForeignOriginsAreRefused) {
  // Every upgrade carries the key and version that a WebSocket handshake needs, so the cases
  // differ only in their Host and Origin.
  const std::string key =
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  auto upgrade = [&](const std::string& headers) {
    TcpProbe probe;
    if (!probe.connect(host.port)) return std::string();
    probe.send("GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key + headers +
               "\r\n");
    std::string answer = probe.receive(3s);
    // Only the status line is kept. A failed connection gives an empty string, which matches
    // neither expected answer.
    return answer.substr(0, answer.find("\r\n"));
  };
  auto postBoss = [&](const std::string& headers) {
    // The length of 15 is exactly that of {"mode":"boss"}; it must change with the body.
    return HttpExchange(
        host.port, "POST /mode HTTP/1.1\r\nConnection: close\r\nContent-Length: 15\r\n" + headers +
                       "\r\n{\"mode\":\"boss\"}");
  };
  struct Case {
    std::string headers;
    bool allowed;
  };
  const std::string machine = ThisMachineName();
  // The allowed origins name this machine, whatever their port or capitals. A second, foreign
  // Origin spoils a good one, and an Origin equal to the Host is not enough when the name is not
  // the machine's own.
  const Case cases[] = {
      {"Host: 127.0.0.1\r\n", true},
      {"Host: 127.0.0.1:47851\r\nOrigin: http://127.0.0.1:8080\r\n", true},
      {"Host: LocalHost:47851\r\nOrigin: http://localhost\r\n", true},
      {"Host: " + machine + ".local\r\nOrigin: http://" + machine + ".local:47852\r\n", true},
      {"Host: 127.0.0.1\r\nOrigin: http://evil.example\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: null\r\n", false},
      {"Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nOrigin: http://evil.example\r\n", false},
      {"Origin: http://127.0.0.1\r\n", false},  // no Host to match
      // A page that points its own name at this machine (DNS rebinding).
      {"Host: evil.example:47851\r\nOrigin: http://evil.example:47851\r\n", false},
      // Tools name any host they like, without an Origin.
      {"Host: evil.example\r\n", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upgrade(c.headers),
              c.allowed ? "HTTP/1.1 101 Switching Protocols" : "HTTP/1.1 403 Forbidden")
        << c.headers;
    // Back to pvp before each case: a boss mode left by an allowed case would make the next
    // refused one look as if it had switched.
    EXPECT_EQ(post("/mode", R"({"mode":"pvp"})").status, 200);
    HttpReply reply = postBoss(c.headers);
    if (c.allowed) {
      EXPECT_EQ(reply.status, 200) << c.headers;
      EXPECT_EQ(reply.body, "{\"gameMode\":\"boss\",\"ok\":true}\n") << c.headers;
    } else {
      EXPECT_EQ(reply.status, 403) << c.headers;
      EXPECT_EQ(reply.body, "origin not allowed\n") << c.headers;
      // The status alone would not show that the refused request left the mode as it was.
      EXPECT_EQ(get("/mode").body, "{\"gameMode\":\"pvp\",\"ok\":true}\n") << c.headers;
    }
  }
}

}  // namespace
}  // namespace hosttest
