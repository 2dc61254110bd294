// The window: the size rule, and the real program under Xvfb, where a
// press on the house must reach the host as a house click and, through
// the window's empty input shape, the window below as well.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "overlay/platform/window.h"
#include "test_hub_server.h"

extern char** environ;

namespace overlay {
namespace {

using namespace std::chrono_literals;

TEST(WindowSizeTest, SmallOrUnknownMonitorsGetTheArenaSize) {
  const std::vector<std::pair<ScreenSize, ScreenSize>> cases = {
      {{1024, 576}, {1280, 720}}, {{800, 600}, {800, 600}},     {{0, 0}, {1280, 720}},
      {{799, 900}, {1280, 720}},  {{1920, 1080}, {1920, 1080}}, {{2560, 599}, {1280, 720}},
  };
  for (const auto& [monitor, expected] : cases) {
    EXPECT_EQ(chooseWindowSize(monitor), expected) << monitor.width << "x" << monitor.height;
  }
}

std::string findProgram(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// A child process; ended and reaped when the object goes.
class child {
 public:
  child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
        posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0) pid = -1;
  }
  ~child() { stop(); }
  bool running() const { return pid > 0; }
  // Exit status after the process ended by itself, -1 while it runs.
  int exited(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid > 0) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  pid_t pid = -1;
};

// An Xvfb server on a free display number, which it reports on a pipe.
class virtualScreen {
 public:
  explicit virtualScreen(const std::string& geometry) {
    std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    server = std::make_unique<child>(
        std::vector<std::string>{xvfb, "-displayfd", "3", "-screen", "0", geometry, "-nolisten", "tcp"},
        std::vector<std::string>{}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  bool ok() const { return !display.empty(); }
  void lose() { server.reset(); }

  std::string display;

 private:
  std::unique_ptr<child> server;
};

Window findByTitle(Display* dpy, const char* title) {
  Window rootRet = 0, parentRet = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &rootRet, &parentRet, &children, &count);
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

bool waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

const std::string kSnapshotWithHouse =
    R"({"type":"ARENA_STATE","hostName":"Den","mode":"pvp","phase":"warm_up","timeLeftSec":0,)"
    R"("countdownSec":0,"screenShake":0,"magnetActive":false,)"
    R"("house":{"x":640,"y":360,"sleeping":true,"shaking":false},"players":[],"projectiles":[],)"
    R"("pickups":[],"matchNumber":0})"
    "\n";

class OverlayUnderXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (findProgram("Xvfb").empty() || findProgram("xdotool").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    screen = std::make_unique<virtualScreen>("1600x900x24");
    ASSERT_TRUE(screen->ok()) << "Xvfb did not start";
    dpy = XOpenDisplay(screen->display.c_str());
    ASSERT_NE(dpy, nullptr);
  }
  void TearDown() override {
    overlayProcess.reset();
    if (dpy) XCloseDisplay(dpy);
  }

  void startOverlay(const std::string& url) {
    overlayProcess = std::make_unique<child>(std::vector<std::string>{OVERLAY_PROGRAM},
                                             std::vector<std::string>{"DISPLAY=" + screen->display,
                                                                      "GLOAMFIN_HOST_WS=" + url});
    ASSERT_TRUE(overlayProcess->running());
  }

  Window waitForOverlayWindow() {
    Window overlayWin = 0;
    waitFor(5s, [&] {
      overlayWin = findByTitle(dpy, "Gloamfin Kids Arena");
      XWindowAttributes attrs{};
      return overlayWin && XGetWindowAttributes(dpy, overlayWin, &attrs) && attrs.map_state == IsViewable;
    });
    return overlayWin;
  }

  int xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{findProgram("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    child tool(argv, {"DISPLAY=" + screen->display});
    return tool.exited(10s);
  }

  std::unique_ptr<virtualScreen> screen;
  Display* dpy = nullptr;
  std::unique_ptr<child> overlayProcess;
};

TEST_F(OverlayUnderXvfbTest, PressOnTheHouseReachesTheHostAndTheWindowBelow) {
  // A plain window under the overlay that wants button presses.
  XSetWindowAttributes attributes{};
  attributes.event_mask = ButtonPressMask;
  Window below = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1600, 900, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask, &attributes);
  XMapWindow(dpy, below);
  XSync(dpy, False);

  testing::TestHubServer hub({kSnapshotWithHouse});
  startOverlay(hub.URL());
  ASSERT_TRUE(hub.WaitForConnections(1, 10s));
  Window overlayWin = waitForOverlayWindow();
  ASSERT_NE(overlayWin, 0u);

  // Covers the monitor from the origin, on a 32-bit visual, unmanaged,
  // with an input shape of nothing.
  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(dpy, overlayWin, &attrs));
  EXPECT_EQ(attrs.x, 0);
  EXPECT_EQ(attrs.y, 0);
  EXPECT_EQ(attrs.width, 1600);
  EXPECT_EQ(attrs.height, 900);
  EXPECT_EQ(attrs.depth, 32);
  EXPECT_TRUE(attrs.override_redirect);
  int inputRects = -1, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(dpy, overlayWin, ShapeInput, &inputRects, &ordering);
  if (rects) XFree(rects);
  EXPECT_EQ(inputRects, 0);

  // The arena centre, where the house stands; polled at 60 Hz, so hold.
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(xdotool({"mousemove", "800", "450", "mousedown", "1", "sleep", "0.1", "mouseup", "1"}), 0);

  ASSERT_TRUE(hub.WaitForMessages(1, 5s));
  EXPECT_EQ(hub.Messages().at(0), "{\"type\":\"HOUSE_CLICK\",\"playerId\":\"\"}\n");

  bool pressedBelow = false;
  waitFor(3s, [&] {
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == ButtonPress && event.xbutton.window == below) pressedBelow = true;
    }
    return pressedBelow;
  });
  EXPECT_TRUE(pressedBelow);
}

TEST_F(OverlayUnderXvfbTest, ClosedWindowEndsTheProgramNormally) {
  testing::TestHubServer hub;
  startOverlay(hub.URL());
  Window overlayWin = waitForOverlayWindow();
  ASSERT_NE(overlayWin, 0u);
  XDestroyWindow(dpy, overlayWin);
  XSync(dpy, False);
  EXPECT_EQ(overlayProcess->exited(5s), 0);
}

TEST_F(OverlayUnderXvfbTest, LosingTheWindowSystemEndsWithStatusOne) {
  testing::TestHubServer hub;
  startOverlay(hub.URL());
  ASSERT_NE(waitForOverlayWindow(), 0u);
  XCloseDisplay(dpy);
  dpy = nullptr;
  screen->lose();
  EXPECT_EQ(overlayProcess->exited(5s), 1);
}

}  // namespace
}  // namespace overlay
