// The host program's command line, log lines and exit statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <regex>

#include "arena_queries.h"
#include "host_process.h"

namespace hosttest {
namespace {

// Runs the host program as a separate process with various arguments and judges it from outside,
// by its exit status, its output and its HTTP answers. Help and version end with 0, a bad option
// with 2, and a port that cannot be opened with 1. Tests of a serving host wait until it is up
// before they query it or read its log. Help is expected on standard output, while option errors
// and log lines are read from the error output.
TEST(HostCommandLine, HelpPrintsTheListingAndSucceeds) {
  for (const char* help : {"-h", "-help", "--help"}) {
    HostProcess host;
    ASSERT_TRUE(host.start({help}));
    EXPECT_EQ(host.waitExit(), 0) << help;
    std::string listing = host.standardOutput();
    // Fragments are searched for one by one, so spacing and order in the listing may change
    // without failing the test.
    for (const char* line :
         {"-port integer", "WebSocket/HTTP port (default 47851)", "-udp-port integer",
          "UDP discovery port (default 47850)", "-name text", "Host display name", "-mode text",
          "(default \"pvp\")", "-headless", "Run without launching GUI overlay", "-mute",
          "Start with the game's sound muted", "-web-port integer",
          "-1: no page) (default 47852)"}) {
      EXPECT_NE(listing.find(line), std::string::npos) << help << " lacks " << line;
    }
  }
}

TEST(HostCommandLine, VersionPrintsTheProjectVersionAndSucceeds) {
  for (const char* version : {"-version", "--version"}) {
    HostProcess host;
    // The bad port value would end with status 2 if it were parsed, so success shows that version
    // stops the reading of options.
    ASSERT_TRUE(host.start({version, "-port", "not-read"}));
    EXPECT_EQ(host.waitExit(), 0) << version;
    EXPECT_EQ(host.standardOutput(), "gloamfin-kids-arena " GKA_PROJECT_VERSION "\n") << version;
  }
}

TEST(HostCommandLine, BadOptionNamesTheProblemThenListsAndExitsWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string named;  // the first line must mention this
  };
  const Case cases[] = {
      // clang-format off
      {{"-por", "9000"}, "-por"},          // no prefix guessing
      {{"-bogus"}, "-bogus"},
      {{"-port", "abc"}, "abc"},
      {{"-port=70000"}, "70000"},
      {{"-udp-port", "12x"}, "12x"},
      {{"-port"}, "-port"},               // value missing
      {{"-headless=maybe"}, "maybe"},
      {{"-web-port", "-2"}, "-2"},        // only -1 means no page
      // clang-format on
  };
  for (const Case& c : cases) {
    HostProcess host;
    ASSERT_TRUE(host.start(c.args));
    EXPECT_EQ(host.waitExit(), 2) << c.args[0];
    std::string err = host.errorOutput();
    // Without a newline, find returns npos and substr takes the whole text.
    std::string firstLine = err.substr(0, err.find('\n'));
    EXPECT_NE(firstLine.find(c.named), std::string::npos) << firstLine;
    // A default from the listing proves that the full help follows the error, here on the error
    // output.
    EXPECT_NE(err.find("WebSocket/HTTP port (default 47851)"), std::string::npos) << c.args[0];
  }
}

TEST(HostCommandLine, AcceptsBothDashStylesAndIgnoresArgumentsAfterTheOptions) {
  HostProcess host;
  // Stored in the object as well as passed as options, because waitAcceptingConnections() is given
  // no port.
  host.port = FreeTcpPort();
  host.udpPort = FreeUdpPort();
  ASSERT_TRUE(
      host.start({"--port=" + std::to_string(host.port), "-udp-port", std::to_string(host.udpPort),
                  "-headless", "-name=Den", "leftover", "-bogus"}));
  // "leftover" ends the options. The "-bogus" after it is therefore ignored, though as an option
  // it would end the program with status 2.
  ASSERT_TRUE(host.waitAcceptingConnections());
  EXPECT_EQ(ParseObject(HttpCall(host.port, "GET", "/health").body)["hostName"], "Den");
}

TEST(HostCommandLine, LogsTheListeningLineWithDateAndTime) {
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  std::string expected =
      "Gloamfin Kids Arena Host listening on 0.0.0.0:" + std::to_string(host.port) +
      " (UDP discovery :" + std::to_string(host.udpPort) + ")";
  // The log arrives while the host runs, so the line must be waited for before the output is
  // matched.
  ASSERT_TRUE(host.waitForLog(expected));
  std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )" +
                  std::regex_replace(expected, std::regex(R"([().])"), R"(\$&)") + "\n");
  EXPECT_TRUE(std::regex_search(host.errorOutput(), line)) << host.errorOutput();
}

// "listening" is said only of a port actually listened on.
TEST(HostCommandLine, TakenPortLogsOnlyTheErrorAndExitsWithOne) {
  HostProcess first;
  ASSERT_TRUE(first.startServing());
  HostProcess second;
  // No phone page: a page port taken by another test's host would log an
  // "in use" warning of its own.
  ASSERT_TRUE(second.start({"-headless", "-port", std::to_string(first.port), "-udp-port",
                            std::to_string(FreeUdpPort()), "-web-port", "-1"}));
  // A failed listen gives 1, apart from the 2 of a bad command line.
  EXPECT_EQ(second.waitExit(), 1);
  std::string err = second.errorOutput();
  EXPECT_EQ(err.find("listening"), std::string::npos) << err;
  EXPECT_TRUE(err.find("address already in use") != std::string::npos ||
              err.find("Address already in use") != std::string::npos)
      << err;
  // The failure is one line of its own, dated like every log line.
  std::string lastLine = err.substr(err.rfind('\n', err.size() - 2) + 1);
  // The search for the last line starts at size - 2 to skip the final newline: in "a\nb\n" it
  // finds index 1 and yields "b\n". With a single line, rfind returns npos, and npos + 1 wraps to
  // 0, which takes the whole text.
  EXPECT_TRUE(std::regex_search(lastLine,
                                std::regex(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .*in use\n$)")))
      << lastLine;
}

TEST(HostCommandLine, TakenDiscoveryPortWarnsAndTheHostStillServes) {
  // Port 0 lets the system pick a free one, which stays taken for as long as this object lives.
  UdpProbe squatter(0, "0.0.0.0");
  ASSERT_TRUE(squatter.ok());
  HostProcess host;
  host.port = FreeTcpPort();
  ASSERT_TRUE(host.start({"-headless", "-port", std::to_string(host.port), "-udp-port",
                          std::to_string(squatter.port())}));
  ASSERT_TRUE(host.waitAcceptingConnections());
  EXPECT_TRUE(host.waitForLog("UDP listen warn: "));
  // A lost discovery port costs a warning only; HTTP must still answer.
  EXPECT_EQ(HttpCall(host.port, "GET", "/health").status, 200);
}

TEST(HostCommandLine, NameDefaultsToTheMachineName) {
  // Zero-filled, with one byte less offered to gethostname, so the name stays terminated even if
  // it is cut short.
  char machine[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
  HostProcess host;
  ASSERT_TRUE(host.startServing());
  EXPECT_EQ(ParseObject(HttpCall(host.port, "GET", "/health").body)["hostName"], machine);
  EXPECT_EQ(Stats(host.port)["hostName"], machine);
}

TEST(HostCommandLine, BlankNameIsKeptByTheServerButNotByTheArena) {
  HostProcess host;
  ASSERT_TRUE(host.startServing({"-name", "   "}));
  EXPECT_EQ(ParseObject(HttpCall(host.port, "GET", "/health").body)["hostName"], "   ");
  // The skip leaves the test, so the /health check, which does not need the real engine, stands
  // before it.
  SKIP_WITHOUT_REAL_ENGINE(host.port);
  EXPECT_EQ(Stats(host.port)["hostName"], "Gloamfin Kids Arena");
}

TEST(HostCommandLine, ModeOptionSelectsTheGameMode) {
  struct Case {
    const char* option;
    const char* mode;
  };
  // Letter case is ignored, and an unknown mode such as "chess" falls back to pvp instead of being
  // refused as a bad option.
  for (Case c :
       {Case{"BOSS", "boss"}, Case{"boss", "boss"}, Case{"pvp", "pvp"}, Case{"chess", "pvp"}}) {
    HostProcess host;
    ASSERT_TRUE(host.startServing({"-mode", c.option}));
    SKIP_WITHOUT_REAL_ENGINE(host.port);
    EXPECT_EQ(ParseObject(HttpCall(host.port, "GET", "/mode").body)["gameMode"], c.mode)
        << c.option;
  }
}

}  // namespace
}  // namespace hosttest
