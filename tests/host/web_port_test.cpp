// The phone page's port: what it serves, what it refuses, who may use the
// grown-up's endpoints, and that the game's own port is left as it was.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "arena_queries.h"
#include "host_process.h"
#include "types/elements.h"
#include "ws_probe.h"

namespace hosttest {
namespace {

// Starts real host processes and sends their web port hand-built HTTP text, so malformed and
// forged requests can be tried beside good ones. The helpers build the text, the WebPort fixture
// sends it to host.webPort, and calls to host.port then show what the game made of it. Both ports
// belong to one game: a mode or setting posted to the web port takes effect on the game port.
// Checks that need a connection over the network address are skipped where the machine has only
// loopback. The WebPortStart tests go without the fixture, and those on taken or switched-off
// ports choose their own start options.
std::string request(const std::string& method, const std::string& target,
                    const std::string& headers = "", const std::string& body = "") {
  std::string text =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
  // A POST without a body still states a length of 0, so the case that posts to the page is a
  // complete request and is refused for its method.
  if (!body.empty() || method == "POST")
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

// The extra headers are pasted in as they are: each must end in its own \r\n, or it would run into
// the line that follows.
std::string jsonPost(const std::string& target, const std::string& body,
                     const std::string& headers = "") {
  return request("POST", target, "Content-Type: application/json\r\n" + headers, body);
}

// Each test gets a fresh host, so a mode or setting changed by one is not seen by the next. A
// failed assertion in SetUp keeps the test body from running against a host that is not there.
class WebPort : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.startServing()); }
  HttpReply send(const std::string& text) { return HttpExchange(host.webPort, text); }
  HostProcess host;
};

TEST_F(WebPort, ServesThePageItsFilesAndTheGamePort) {
  HttpReply page = send(request("GET", "/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("/controller.js"), std::string::npos);

  EXPECT_EQ(send(request("GET", "/controller.js")).contentType, "text/javascript; charset=utf-8");
  EXPECT_EQ(send(request("GET", "/controller.css?v=2")).status, 200);
  HttpReply sheet = send(request("GET", "/sprites/sparkit.png"));
  EXPECT_EQ(sheet.status, 200);
  EXPECT_EQ(sheet.contentType, "image/png");
  // The length 8 is given so that the whole PNG signature is compared as raw bytes. A shorter body
  // makes substr return less and the comparison fail, without an exception.
  EXPECT_EQ(sheet.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // The page learns the game's port here, so -port keeps working.
  auto config = ParseObject(send(request("GET", "/config.json")).body);
  EXPECT_EQ(config["wsPort"], host.port);
  // Stops the test here if the field is not an array, since as_array would throw on anything else.
  ASSERT_TRUE(config["species"].is_array());
  const auto& species = config["species"].as_array();
  for (const char* starter : {"sparkit", "embercub", "drizzlet", "sproutle", "shadekit"}) {
    EXPECT_NE(std::find(species.begin(), species.end(), boost::json::value(starter)), species.end())
        << starter;
  }
  // Evolved forms are not offered as a choice on the page, so the list must leave them out.
  for (const char* evolved : {"boltail", "thundermaw", "illusionfox"}) {
    EXPECT_EQ(std::find(species.begin(), species.end(), boost::json::value(evolved)), species.end())
        << evolved;
  }

  // The page's element buttons: every element in the game's order, each in
  // the display's colour.
  ASSERT_TRUE(config["elements"].is_array());
  const auto& elements = config["elements"].as_array();
  // Has to hold before the loop, which uses one index for both lists. Order counts too: entry 0 of
  // the reply is compared with entry 0 of the table.
  ASSERT_EQ(elements.size(), types::elementTable.size());
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const types::ElementEntry& entry = types::elementTable[index];
    EXPECT_EQ(elements[index].at("name"), boost::json::value(entry.name)) << index;
    const std::string color(elements[index].at("color").as_string());
    // Must come before the parsing: stoul throws on text that is not a number, and exactly six
    // digits keep the value within 24 bits.
    ASSERT_TRUE(std::regex_match(color, std::regex("#[0-9a-f]{6}"))) << color;
    const unsigned long rgb = std::stoul(color.substr(1), nullptr, 16);
    // Packs the table's colour as the page writes it: r 0x12, g 0x34 and b 0x56 give 0x123456,
    // which matches "#123456".
    EXPECT_EQ(rgb, (entry.color.r << 16u) | (entry.color.g << 8u) | entry.color.b) << entry.name;
  }

  // The game's own port keeps its answers.
  EXPECT_EQ(HttpCall(host.port, "GET", "/").status, 404);
  EXPECT_EQ(HttpCall(host.port, "GET", "/controller.js").status, 404);
}

TEST_F(WebPort, RefusesWhatItDoesNotCarry) {
  const std::string hugeHeader = "X-Filler: " + std::string(9000, 'a') + "\r\n";
  // Requests are kept as raw text because some rows are not valid HTTP at all. The huge body row
  // only announces 100000 bytes and sends none, so its 413 has to come from the stated length. The
  // rows with a plain text body and a foreign Origin carry a valid change to boss, which the mode
  // check after the loop would notice had it been carried out.
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"unknown path", request("GET", "/secret.txt"), 404},
      {"a folder", request("GET", "/sprites/"), 404},
      {"dot segments", request("GET", "/../etc/passwd"), 400},
      {"dot segments inside", request("GET", "/sprites/../index.html"), 400},
      {"escaped dots", request("GET", "/%2e%2e/%2e%2e/etc/passwd"), 400},
      {"escaped slash", request("GET", "/sprites%2fsparkit.png"), 400},
      {"backslash", request("GET", "/sprites\\..\\index.html"), 400},
      {"doubled slash", request("GET", "//etc/passwd"), 400},
      {"absolute form", request("GET", "http://evil.example/"), 400},
      {"writing a file", request("PUT", "/index.html", "", "x"), 405},
      {"posting to the page", request("POST", "/"), 405},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"huge headers", request("GET", "/", hugeHeader), 431},
      {"huge body",
       "POST /api/mode HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n",
       413},
      {"malformed json", jsonPost("/api/mode", "{\"mode\":"), 400},
      {"plain text body",
       request("POST", "/api/mode", "Content-Type: text/plain\r\n", "{\"mode\":\"boss\"}"), 415},
      {"another site's page",
       jsonPost("/api/mode", "{\"mode\":\"boss\"}", "Origin: http://evil.example\r\n"), 403},
      {"remove without a player", jsonPost("/api/remove", "{}"), 400},
  };
  for (const Case& c : cases) {
    HttpReply reply = send(c.request);
    EXPECT_EQ(reply.status, c.status) << c.what;
    // A refusal is plain text on the API paths as well, whatever type a successful answer there
    // would have.
    EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8") << c.what;
  }
  // None of it touched the game, and the port still serves.
  EXPECT_EQ(ParseObject(HttpCall(host.port, "GET", "/mode").body)["gameMode"], "pvp");
  EXPECT_EQ(send(request("GET", "/")).status, 200);
}

// A request may take as much here as on the game's port: 64 KiB of body,
// 10 s to arrive whole.
TEST_F(WebPort, RequestsAreLimitedAsOnTheGamePort) {
  // Pads with spaces after the closing brace, which JSON allows, so the body has exactly the
  // wanted size and still parses. The text itself is 15 bytes; a smaller size would cut it short.
  auto modeBody = [](size_t size) {
    std::string body = R"({"mode":"boss"})";
    body.resize(size, ' ');
    return body;
  };
  // The limit is inclusive: 65536 bytes are taken and 65537 are refused, though both bodies hold
  // the same valid JSON.
  EXPECT_EQ(send(jsonPost("/api/mode", modeBody(64 * 1024))).status, 200);
  EXPECT_EQ(send(jsonPost("/api/mode", modeBody(64 * 1024 + 1))).status, 413);

  const auto began = std::chrono::steady_clock::now();
  TcpProbe game, page;
  ASSERT_TRUE(game.connect(host.port));
  ASSERT_TRUE(page.connect(host.webPort));
  // The header line is left open and no blank line follows, so neither request is ever complete
  // and only the host's time limit can end the connection. Both are begun before either is waited
  // for, so the two limits run side by side.
  for (TcpProbe* probe : {&game, &page})
    probe->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  EXPECT_TRUE(game.waitClosed(15s));
  EXPECT_TRUE(page.waitClosed(15s));
  // Measured up to the later of the two closings. With limits of 10 s running together this comes
  // to about 10 s, not 20; the bounds of 9 s and 15 s leave room for timers and a slow machine.
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 15s);
}

// The game port's Origin rule holds here too: a page that points a name of
// its own at this machine (DNS rebinding) names it as Origin and Host.
TEST_F(WebPort, PagesUnderANameNotThisMachinesAreRefused) {
  // An empty origin leaves the header out altogether, which is a different case from sending it
  // with no value.
  auto fetch = [&](const std::string& hostHeader, const std::string& origin) {
    std::string text =
        "GET /config.json HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n";
    if (!origin.empty()) text += "Origin: " + origin + "\r\n";
    return send(text + "\r\n");
  };
  const std::string port = std::to_string(host.webPort);
  const std::string machine = ThisMachineName() + ".local:" + port;
  // Two rules are tried apart. Here Origin and Host agree, but the name is not this machine's. In
  // the next line the Host is this machine's, but the Origin is another site's.
  EXPECT_EQ(fetch("evil.example:" + port, "http://evil.example:" + port).status, 403);
  EXPECT_EQ(fetch("127.0.0.1:" + port, "http://evil.example").status, 403);
  EXPECT_EQ(fetch("127.0.0.1:" + port, "http://127.0.0.1:" + port).status, 200);
  EXPECT_EQ(fetch(machine, "http://" + machine).status, 200);
  // Without an Origin the foreign Host alone is no reason to refuse this path. The grown-up's
  // endpoints are stricter: they answer the same kind of request with 403.
  EXPECT_EQ(fetch("evil.example:" + port, "").status, 200);  // tools send no Origin
}

TEST_F(WebPort, GrownUpEndpointsSwitchModeAndRemoveAPlayer) {
  WsProbe controller;
  ASSERT_TRUE(controller.connect(host.port, "/ws"));
  // This join names no specie and no element, and the player must still get into the arena.
  controller.send(R"({"type":"JOIN_ARENA","playerId":"kid1","playerName":"Mia"})");
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  // The join travels over the WebSocket and the state is asked for over HTTP, so without this wait
  // the state could be read before the player is in it.
  ASSERT_TRUE(Eventually([&] { return HasPlayer(host.port, "kid1"); }));

  HttpReply page = send(request("GET", "/grown-up"));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("/grown-up.js"), std::string::npos);
  auto state = ParseObject(send(request("GET", "/api/state")).body);
  EXPECT_EQ(PlayerIds(state), std::vector<std::string>{"kid1"});

  HttpReply mode =
      send(jsonPost("/api/mode", R"({"mode":"boss"})", "Origin: http://127.0.0.1\r\n"));
  EXPECT_EQ(mode.status, 200);
  EXPECT_EQ(mode.body, "{\"gameMode\":\"boss\",\"ok\":true}\n");
  EXPECT_EQ(ParseObject(HttpCall(host.port, "GET", "/mode").body)["gameMode"], "boss");

  EXPECT_EQ(send(jsonPost("/api/remove", R"({"playerId":"kid1"})")).status, 200);
  EXPECT_TRUE(Eventually([&] { return !HasPlayer(host.port, "kid1"); }));
}

TEST_F(WebPort, GrownUpPageOnlyForThisComputer) {
  // A name of another site that resolves to this machine is not this machine.
  const std::string rebound =
      "GET /api/state HTTP/1.1\r\nHost: evil.example:80\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(send(rebound).status, 403);

  const std::string lan = FirstLanAddress();
  // The skip leaves the test at this point, so the check above has run even on a machine with
  // loopback only.
  if (lan.empty()) GTEST_SKIP() << "no network address besides loopback";
  // Opened on the PC at its own network address, the page is there; named
  // by another address, or by a name, it is not.
  auto asked = [&](const std::string& hostName, const std::string& target) {
    const std::string text =
        "GET " + target + " HTTP/1.1\r\nHost: " + hostName + "\r\nConnection: close\r\n\r\n";
    // The connection goes to the network address whatever hostName says, so the Host header is the
    // one thing that differs between the calls below.
    return HttpExchange(host.webPort, text, lan.c_str()).status;
  };
  const std::string own = lan + ":" + std::to_string(host.webPort);
  for (const char* target : {"/grown-up", "/grown-up.js", "/api/state", "/api/party"}) {
    EXPECT_EQ(asked(own, target), 200) << target;
    EXPECT_EQ(asked("192.0.2.7", target), 403) << target;
    EXPECT_EQ(asked("arena.example", target), 403) << target;
  }
  EXPECT_EQ(asked(own, "/"), 200);
}

// "Only this PC changes the mode", off at start: while on, the game port's
// POST /mode is refused to any peer but this machine's loopback.
TEST_F(WebPort, OnlyThisPcChangesTheModeWhenTheGrownUpSaysSo) {
  const std::string lan = FirstLanAddress();
  if (lan.empty()) GTEST_SKIP() << "no network address besides loopback";
  // The address serves both as the Host header and as the place to connect to. Over the network
  // address the host sees a peer that is not loopback, though the request comes from the same
  // machine.
  auto postMode = [&](const char* mode, const char* address) {
    const std::string body = std::string(R"({"mode":")") + mode + "\"}";
    return HttpExchange(host.port,
                        "POST /mode HTTP/1.1\r\nHost: " + std::string(address) +
                            "\r\nConnection: close\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body,
                        address);
  };
  auto setting = [&] { return ParseObject(send(request("GET", "/api/settings")).body); };
  EXPECT_EQ(setting()["onlyThisPcChangesMode"], false);
  // Also sets up the check further down: the mode is boss from here on, so a refused change to pvp
  // that went through anyway would show.
  EXPECT_EQ(postMode("boss", lan.c_str()).status, 200);  // open to the network by default

  EXPECT_EQ(send(jsonPost("/api/settings", R"({"onlyThisPcChangesMode":true})")).status, 200);
  EXPECT_EQ(setting()["onlyThisPcChangesMode"], true);
  HttpReply refused = postMode("pvp", lan.c_str());
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "only this PC changes the mode\n");
  EXPECT_EQ(ParseObject(HttpCall(host.port, "GET", "/mode").body)["gameMode"], "boss");
  EXPECT_EQ(HttpExchange(host.port, "GET /mode HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                         lan.c_str())
                .status,
            200)
      << "reading the mode stays open";
  EXPECT_EQ(postMode("pvp", "127.0.0.1").status, 200);
  // Only the grown-up's page turns it off, and only on this PC: a request
  // that names another host is not from it (the PC's own network address
  // is, which the page's own test shows).
  const std::string rebound =
      "POST /api/settings HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n"
      "Content-Type: application/json\r\nContent-Length: 31\r\n\r\n"
      R"({"onlyThisPcChangesMode":false})";
  // The stated length of 31 is the exact size of the body, so the request is whole and valid apart
  // from its Host. The setting read back next must still be on.
  EXPECT_EQ(send(rebound).status, 403);
  EXPECT_EQ(setting()["onlyThisPcChangesMode"], true);
  EXPECT_EQ(send(jsonPost("/api/settings", R"({"onlyThisPcChangesMode":"no"})")).status, 400);
  // Turned off again through loopback, after which the network address may change the mode as it
  // could at the start.
  EXPECT_EQ(send(jsonPost("/api/settings", R"({"onlyThisPcChangesMode":false})")).status, 200);
  EXPECT_EQ(postMode("boss", lan.c_str()).status, 200);
}

TEST(WebPortStart, LogsOneJoinLinePerNetworkAddress) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  const std::string lan = FirstLanAddress();
  if (lan.empty()) GTEST_SKIP() << "no network address besides loopback";
  // Waiting for this line comes first, because the log is copied once below and searched for
  // addresses that must not be offered. A 127 address would lead a phone back to itself, and a
  // 169.254 one is link-local.
  EXPECT_TRUE(host.waitForLog("Join from a phone or tablet on this network: http://" + lan + ":" +
                              std::to_string(host.webPort) + "/\n"));
  const std::string log = host.errorOutput();
  EXPECT_EQ(log.find("http://127."), std::string::npos);
  EXPECT_EQ(log.find("http://169.254."), std::string::npos);
}

TEST(WebPortStart, TakenPortOrNoPageLeavesTheGameRunning) {
  // A port another program holds: one warning, and the game goes on.
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, this means any address and port 0, so the system picks a free port. Holding it on
  // every address makes it collide with the host's own listen on 0.0.0.0.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  socklen_t length = sizeof any;
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::listen(blocker, 1), 0);
  // Reads back the port the system chose. The length must hold the size of the buffer before the
  // call, and the port comes in network byte order, hence ntohs.
  ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&any), &length), 0);
  const int taken = ntohs(any.sin_port);
  {
    // The inner block ends this host before the blocker is closed, so the port stays taken for as
    // long as the host runs.
    HostProcess host;
    ASSERT_TRUE(host.startServing({"-web-port", std::to_string(taken)}));
    EXPECT_TRUE(host.waitForLog("Web page warn: listen tcp 0.0.0.0:" + std::to_string(taken)));
    EXPECT_EQ(HttpCall(host.port, "GET", "/health").status, 200);
    EXPECT_EQ(host.errorOutput().find("Join from"), std::string::npos);
  }
  ::close(blocker);

  // The game's own port, given twice: the game keeps it.
  {
    HostProcess same;
    // The ports are chosen by hand because the game's port has to be known before the start, to be
    // passed a second time as the web port.
    same.port = FreeTcpPort();
    same.udpPort = FreeUdpPort();
    ASSERT_TRUE(same.start({"-headless", "-port", std::to_string(same.port), "-udp-port",
                            std::to_string(same.udpPort), "-web-port", std::to_string(same.port)}));
    ASSERT_TRUE(same.waitAcceptingConnections());
    EXPECT_TRUE(same.waitForLog("Web page warn: -web-port " + std::to_string(same.port) +
                                " is the game's port"));
    EXPECT_EQ(HttpCall(same.port, "GET", "/health").status, 200);
    // The page server would answer this path with 200, so the 404 shows that the game is the one
    // listening on the port.
    EXPECT_EQ(HttpCall(same.port, "GET", "/").status, 404);
  }

  HostProcess off;
  const int unused = FreeTcpPort();
  ASSERT_TRUE(off.startServing({"-web-port", "-1"}));
  EXPECT_EQ(HttpCall(off.port, "GET", "/health").status, 200);
  EXPECT_EQ(HttpExchange(unused, request("GET", "/")).status, 0);
  EXPECT_EQ(off.errorOutput().find("Join from"), std::string::npos);
  // Switching the page off is a choice and not a failure, so neither a join line nor a warning is
  // written.
  EXPECT_EQ(off.errorOutput().find("Web page"), std::string::npos);
}

}  // namespace
}  // namespace hosttest
