// The window: the size rule, and the real program under Xvfb, where a
// press on the house must reach the host as a house click and, through
// the window's empty input shape, the window below as well; the desktop's
// work area, read from the root window and followed as it changes.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "overlay/platform/ink_mask.h"
#include "overlay/platform/window.h"
#include "overlay/platform/work_area.h"
#include "test_hub_server.h"

// Tests the size rule as a plain function, then the overlay against a private X server. The
// fixture starts Xvfb, opens its own connection to look at the desktop and place windows on it,
// and spawns the overlay program with that display, a test host and a private runtime directory in
// its environment. Results are read from the window tree, shapes, pixels, host messages and exit
// status, mostly by polling with a deadline, because the processes run on their own time. A
// derived fixture opens the window inside the test process instead, so DISPLAY has to be set
// before and restored after.
extern char** environ;

namespace overlay {
namespace {

using namespace std::chrono_literals;

TEST(WindowSizeTest, TheWindowCoversTheMonitorAndAnUnknownOneGetsTheArenaSize) {
  const std::vector<std::pair<ScreenSize, ScreenSize>> cases = {
      {{1024, 576}, {1024, 576}}, {{800, 600}, {800, 600}},     {{0, 0}, {1280, 720}},
      {{799, 900}, {799, 900}},   {{1920, 1080}, {1920, 1080}}, {{2560, 599}, {2560, 599}},
      {{1920, 0}, {1280, 720}},
  };
  // A zero in one dimension makes the whole size unknown: 1920x0 gives 1280x720, not 1920x720. A
  // size smaller than the arena, such as 799x900, is kept as it is.
  for (const auto& [monitor, expected] : cases) {
    EXPECT_EQ(chooseWindowSize(monitor), expected) << monitor.width << "x" << monitor.height;
  }
}

// Searches three fixed directories and not PATH. The result is a full path, which posix_spawn
// needs because it does no search of its own; an empty string means not found.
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
    // The extra entries go in front of the inherited ones because getenv commonly returns the
    // first match. With DISPLAY=:0 inherited and DISPLAY=:7 given, the child sees :7.
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> args, env;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Pointers are taken only now that envStrings has stopped growing; a later push could move the
    // strings and leave them dangling. Both pointer arrays must end in a null.
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    // On failure pid is -1, which makes running() false and turns signal() and stop() into no-ops.
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0) pid = -1;
  }
  ~child() { stop(); }
  // True from a successful spawn until exited() or stop() reaps the process, so a child that has
  // died but was not yet waited for still counts as running.
  bool running() const { return pid > 0; }
  // Exit status after the process ended by itself, -1 while it runs.
  int exited(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid > 0) {
      int status = 0;
      // The status is asked for before the clock is looked at, so exited(0ms) still makes one real
      // check. Reaping clears pid, and a later call therefore returns -1 as well.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        // Death by a signal is reported the way a shell does it: SIGKILL, number 9, gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  void signal(int number) {
    // The guard matters: kill with a pid of -1 would signal every process this user may signal.
    if (pid > 0) kill(pid, number);
  }
  void stop() {
    if (pid <= 0) return;
    // The wait that follows has no deadline. A child held by SIGSTOP acts on SIGTERM only after
    // SIGCONT, so a test that stops the overlay must resume it before it ends.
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
    // An early return leaves display empty, which is how ok() reports failure.
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the write end of the pipe as descriptor 3, the number named after -displayfd.
    // Xvfb then picks a free display itself and writes its number there, so tests running side by
    // side do not collide.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    server = std::make_unique<child>(std::vector<std::string>{xvfb, "-displayfd", "3", "-screen",
                                                              "0", geometry, "-nolisten", "tcp"},
                                     std::vector<std::string>{}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading. Otherwise an Xvfb that
    // dies early would cause no end of file, and the loop would sit out its full timeout.
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    char c = 0;
    // Reads one byte at a time up to the newline and waits at most ten seconds for each. The bytes
    // "17" and a newline give the display ":17"; end of file or a timeout also ends the loop.
    while (poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      number.push_back(c);
    close(fds[0]);
    if (!number.empty()) display = ":" + number;
  }
  bool ok() const { return !display.empty(); }
  // Ends the server but keeps the display string, so ok() stays true afterwards.
  void lose() { server.reset(); }

  std::string display;

 private:
  std::unique_ptr<child> server;
};

// Looks only at direct children of the root window, which is enough for a window that no window
// manager has put in a frame. Returns 0 when no title matches.
Window findByTitle(Display* dpy, const char* title) {
  Window rootRet = 0, parentRet = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &rootRet, &parentRet, &children, &count);
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    // Windows without a name are passed over; a name that was returned belongs to the caller and
    // is freed here.
    if (XFetchName(dpy, children[i], &name) && name) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// The condition is tried before the clock, so one that already holds succeeds even with no time
// left. It may run many times, and some callers rely on that to poll the window or drain events on
// each try.
bool waitFor(std::chrono::milliseconds timeout, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The house is at (640, 360), the middle of the 1280x720 arena, so on a 16:9 screen it appears in
// the middle of the monitor: (800, 450) at 1600x900.
const std::string kSnapshotWithHouse =
    R"({"type":"ARENA_STATE","hostName":"Den","mode":"pvp","phase":"warm_up","timeLeftSec":0,)"
    R"("countdownSec":0,"screenShake":0,"magnetActive":false,)"
    R"("house":{"x":640,"y":360,"sleeping":true,"shaking":false},"players":[],"projectiles":[],)"
    R"("pickups":[],"matchNumber":0})"
    "\n";

// Serves both as the background pixel on the 24-bit screen and as the value that screenshot()
// returns for it.
constexpr unsigned long kGreen = 0x00FF00;

// What a window manager publishes: x, y, width, height per desktop, and
// which desktop is current. No areas: both properties go.
void publishWorkAreas(Display* dpy, const std::vector<std::array<long, 4>>& areas,
                      long current = 0) {
  const Window root = DefaultRootWindow(dpy);
  const Atom workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
  const Atom desktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
  if (areas.empty()) {
    XDeleteProperty(dpy, root, workArea);
    XDeleteProperty(dpy, root, desktop);
  } else {
    std::vector<long> values;
    for (const auto& area : areas) values.insert(values.end(), area.begin(), area.end());
    XChangeProperty(dpy, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XChangeProperty(dpy, root, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&current), 1);
  }
  XSync(dpy, False);
}

class OverlayUnderXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (findProgram("Xvfb").empty() || findProgram("xdotool").empty())
      GTEST_SKIP() << "needs Xvfb and xdotool";
    useScreen("1600x900x24");
    // A private runtime directory per test, so the one-display lock of one
    // test never meets another's.
    char dir[] = "/tmp/overlay-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    runtimeDir = dir;
  }
  // Also runs after SetUp skipped or failed half way, hence the checks for a null connection and
  // an empty directory. The overlay is ended first, while its server is still up; the server goes
  // later with the fixture's members.
  void TearDown() override {
    overlayProcess.reset();
    if (dpy) XCloseDisplay(dpy);
    if (!runtimeDir.empty()) std::filesystem::remove_all(runtimeDir);
  }

  // Call this before the overlay is started, as the program receives its display name at launch.
  // The old connection is closed before its server is replaced, because Xlib ends the whole
  // process when a connection it uses breaks.
  void useScreen(const std::string& geometry) {
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
    screen = std::make_unique<virtualScreen>(geometry);
    ASSERT_TRUE(screen->ok()) << "Xvfb did not start";
    dpy = XOpenDisplay(screen->display.c_str());
    ASSERT_NE(dpy, nullptr);
  }

  // The caller owns the process, so a test can have two displays at once. Both get the same
  // runtime directory, which is what lets the second one meet the first.
  std::unique_ptr<child> launchOverlay(const std::string& url) {
    return std::make_unique<child>(
        std::vector<std::string>{OVERLAY_PROGRAM},
        std::vector<std::string>{"DISPLAY=" + screen->display, "GLOAMFIN_HOST_WS=" + url,
                                 "XDG_RUNTIME_DIR=" + runtimeDir});
  }

  void startOverlay(const std::string& url) {
    overlayProcess = launchOverlay(url);
    ASSERT_TRUE(overlayProcess->running());
  }

  // Waits until the window is viewable, not merely created. After five seconds it returns whatever
  // the last look found, so 0 means that no window has the title.
  Window waitForOverlayWindow() {
    Window overlayWin = 0;
    waitFor(5s, [&] {
      overlayWin = findByTitle(dpy, "Gloamfin Kids Arena");
      XWindowAttributes attrs{};
      return overlayWin && XGetWindowAttributes(dpy, overlayWin, &attrs) &&
             attrs.map_state == IsViewable;
    });
    return overlayWin;
  }

  // Counts mapped and unmapped windows alike, so a second overlay window would show up even if it
  // was hidden.
  int overlayWindowCount() {
    Window rootRet = 0, parentRet = 0, *children = nullptr;
    unsigned int count = 0;
    int found = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &rootRet, &parentRet, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(dpy, children[i], &name) && name) {
        found += std::strcmp(name, "Gloamfin Kids Arena") == 0;
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // A plain window covering the screen, painted green, that wants presses.
  Window mapDesktopWindow() {
    const int width = DisplayWidth(dpy, DefaultScreen(dpy)),
              height = DisplayHeight(dpy, DefaultScreen(dpy));
    XSetWindowAttributes attributes{};
    attributes.event_mask = ButtonPressMask;
    attributes.background_pixel = kGreen;
    Window below =
        XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    XMapWindow(dpy, below);
    // The overlay uses another connection, and requests on two connections have no fixed order.
    // Waiting for the server here makes sure this window exists first and so lies beneath an
    // overlay started later.
    XSync(dpy, False);
    return below;
  }

  // What the screen shows, pixel by pixel (0xRRGGBB).
  std::vector<uint32_t> screenshot(int& width, int& height) {
    width = DisplayWidth(dpy, DefaultScreen(dpy));
    height = DisplayHeight(dpy, DefaultScreen(dpy));
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // Reading the root window includes the windows shown on it, so this is the picture after
    // stacking and shapes. On failure the result is empty, and callers must check for that before
    // they index into it.
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return {};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(y) * width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return pixels;
  }

  // Gives xdotool's own exit status, or -1 when it has not ended within ten seconds; the local
  // child is then stopped on return.
  int xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{findProgram("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    child tool(argv, {"DISPLAY=" + screen->display});
    return tool.exited(10s);
  }

  // A press held on the house, at the arena centre, reaches the host as a
  // house click and, through the window, the window below.
  void checkPressOnTheHouse(int width, int height);

  std::unique_ptr<virtualScreen> screen;
  Display* dpy = nullptr;
  std::string runtimeDir;
  std::unique_ptr<child> overlayProcess;
};

// The size passed in must be that of the current screen, because it is used both for the expected
// window and for the point to press.
void OverlayUnderXvfbTest::checkPressOnTheHouse(int width, int height) {
  Window below = mapDesktopWindow();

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
  EXPECT_EQ(attrs.width, width);
  EXPECT_EQ(attrs.height, height);
  EXPECT_EQ(attrs.depth, 32);
  EXPECT_TRUE(attrs.override_redirect);
  // Starts at -1 so that the 0 expected below can only have been written by the call, not left
  // over from a failed one.
  int inputRects = -1, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(dpy, overlayWin, ShapeInput, &inputRects, &ordering);
  if (rects) XFree(rects);
  EXPECT_EQ(inputRects, 0);

  // Polled at 60 Hz, so hold.
  std::this_thread::sleep_for(200ms);
  // Presses the middle of the screen, (800, 450) at 1600x900. The button stays down for 0.1
  // seconds, about six polls at 60 Hz, so a reader that samples the button state cannot miss it.
  ASSERT_EQ(xdotool({"mousemove", std::to_string(width / 2), std::to_string(height / 2),
                     "mousedown", "1", "sleep", "0.1", "mouseup", "1"}),
            0);

  ASSERT_TRUE(hub.WaitForMessages(1, 5s));
  // Looks at the first message, so the click must also be the first thing the overlay sends to the
  // host.
  EXPECT_EQ(hub.Messages().at(0), "{\"type\":\"HOUSE_CLICK\",\"playerId\":\"\"}\n");

  bool pressedBelow = false;
  waitFor(3s, [&] {
    // Drains whatever has arrived without blocking. The flag lives outside the lambda, so other
    // events in the queue do not matter.
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == ButtonPress && event.xbutton.window == below) pressedBelow = true;
    }
    return pressedBelow;
  });
  EXPECT_TRUE(pressedBelow);
}

TEST_F(OverlayUnderXvfbTest, PressOnTheHouseReachesTheHostAndTheWindowBelow) {
  checkPressOnTheHouse(1600, 900);
}

TEST_F(OverlayUnderXvfbTest, ASmallMonitorGetsAWindowOfItsSizeWithTheArenaScaledToIt) {
  // Replaces the screen from SetUp before anything runs on it. 1024x576 is the arena at a scale of
  // 0.8, which puts the house at (512, 288), again the middle.
  useScreen("1024x576x24");
  checkPressOnTheHouse(1024, 576);
}

TEST_F(OverlayUnderXvfbTest, ClosedWindowEndsTheProgramNormally) {
  testing::TestHubServer hub;
  startOverlay(hub.URL());
  Window overlayWin = waitForOverlayWindow();
  ASSERT_NE(overlayWin, 0u);
  // The window is destroyed from a foreign connection while the server stays up, so the program
  // sees its window go, not its display. That counts as a normal end with status 0.
  XDestroyWindow(dpy, overlayWin);
  XSync(dpy, False);
  EXPECT_EQ(overlayProcess->exited(5s), 0);
}

TEST_F(OverlayUnderXvfbTest, LosingTheWindowSystemEndsWithStatusOne) {
  testing::TestHubServer hub;
  startOverlay(hub.URL());
  ASSERT_NE(waitForOverlayWindow(), 0u);
  // The test's own connection has to go before the server does, or Xlib would end the test process
  // too. Setting it to null keeps TearDown from closing it twice.
  XCloseDisplay(dpy);
  dpy = nullptr;
  screen->lose();
  EXPECT_EQ(overlayProcess->exited(5s), 1);
}

// --- one display per desktop session ----------------------------------------

TEST_F(OverlayUnderXvfbTest, ASecondDisplayHandsItsHostToTheFirstAndEnds) {
  testing::TestHubServer firstHost({kSnapshotWithHouse}), secondHost({kSnapshotWithHouse});
  startOverlay(firstHost.URL());
  // The first display must be fully up before the second is launched; otherwise it would be open
  // which of the two comes first.
  ASSERT_NE(waitForOverlayWindow(), 0u);
  ASSERT_TRUE(firstHost.WaitForConnections(1, 10s));

  // The second host's launch, here on another port.
  auto second = launchOverlay(secondHost.URL());
  EXPECT_EQ(second->exited(10s), 0);
  // The first display follows it, though the first host is still there.
  EXPECT_TRUE(secondHost.WaitForConnections(1, 10s));
  // With no time to wait this is a single check, and -1 is the wanted answer: the first display is
  // still running.
  EXPECT_EQ(overlayProcess->exited(0ms), -1);
  EXPECT_EQ(overlayWindowCount(), 1);
}

TEST_F(OverlayUnderXvfbTest, ACrashedDisplayLeavesNoLockBehind) {
  testing::TestHubServer firstHost, secondHost({kSnapshotWithHouse});
  startOverlay(firstHost.URL());
  ASSERT_NE(waitForOverlayWindow(), 0u);
  // SIGKILL leaves the program no chance to clean up, so whatever marks the session as taken must
  // lose its hold when the process dies.
  overlayProcess->signal(SIGKILL);
  // The expected value is 137. The call also reaps the process, so it is certainly gone before the
  // next one starts in the same runtime directory.
  EXPECT_EQ(overlayProcess->exited(5s), 128 + SIGKILL);

  startOverlay(secondHost.URL());
  EXPECT_TRUE(secondHost.WaitForConnections(1, 10s));
  EXPECT_NE(waitForOverlayWindow(), 0u);
  EXPECT_EQ(overlayProcess->exited(0ms), -1);
}

// --- the desktop without a compositor ----------------------------------------

TEST_F(OverlayUnderXvfbTest, WithoutACompositorTheDesktopShowsWhereverNothingIsDrawn) {
  mapDesktopWindow();
  // Held by pointer so that the host can be taken away in the middle of the test.
  auto hub = std::make_unique<testing::TestHubServer>(std::vector<std::string>{kSnapshotWithHouse});
  startOverlay(hub->URL());
  Window overlayWin = waitForOverlayWindow();
  ASSERT_NE(overlayWin, 0u);

  int width = 0, height = 0;
  std::vector<uint32_t> shot;
  // Reads from the latest screenshot by reference, so it is valid only after a screenshot that
  // came back non-empty.
  auto at = [&](int x, int y) { return shot[static_cast<size_t>(y) * width + x]; };
  // The house, at the centre, is drawn once the snapshot has come.
  ASSERT_TRUE(waitFor(10s, [&] {
    shot = screenshot(width, height);
    return !shot.empty() && at(800, 450) != kGreen;
  }));
  // Held still, so the shape and the picture come from the same frame.
  overlayProcess->signal(SIGSTOP);
  // Gives the server time to work off requests sent before the stop.
  std::this_thread::sleep_for(200ms);
  int rectCount = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(dpy, overlayWin, ShapeBounding, &rectCount, &ordering);
  std::vector<XRectangle> shape(rects, rects + rectCount);
  if (rects) XFree(rects);
  shot = screenshot(width, height);
  auto inShape = [&](int x, int y) {
    return std::any_of(shape.begin(), shape.end(), [&](const XRectangle& r) {
      return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
  };
  // Only the drawn parts of the window remain, a small part of the screen;
  // everywhere else the window below shows, not black.
  long shapeArea = 0;
  // The server reports rectangles that do not overlap, so their areas can simply be added. The
  // limit below is a tenth of the screen, 144000 pixels at 1600x900.
  for (const auto& r : shape) shapeArea += long{r.width} * r.height;
  EXPECT_GT(shapeArea, 0);
  EXPECT_LT(shapeArea, long{width} * height / 10);
  long notShown = 0;
  for (int y = 0; y < height; ++y) {
    // Counts pixels that are neither green nor inside the shape. Green inside the shape is
    // allowed, since a shape square need not be filled.
    for (int x = 0; x < width; ++x) notShown += at(x, y) != kGreen && !inShape(x, y);
  }
  EXPECT_EQ(notShown, 0);
  EXPECT_EQ(at(100, 450), kGreen);
  EXPECT_EQ(at(1500, 100), kGreen);
  // The program must run again here, or it could not notice that the host goes away.
  overlayProcess->signal(SIGCONT);

  // The host goes: the house goes, and all that stays is the small note
  // in the bottom left corner.
  hub.reset();
  ASSERT_TRUE(waitFor(10s, [&] {
    shot = screenshot(width, height);
    return !shot.empty() && at(800, 450) == kGreen;
  }));
  overlayProcess->signal(SIGSTOP);
  std::this_thread::sleep_for(200ms);
  shot = screenshot(width, height);
  overlayProcess->signal(SIGCONT);
  long outsideNote = 0, inNote = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (at(x, y) == kGreen) continue;
      // On a screen 900 high this is the area left of x = 400 and below y = 840.
      if (x < 400 && y > height - 60) {
        ++inNote;
      } else if (++outsideNote == 1) {
        // Only the first stray pixel is reported with its place; a wrongly filled window would
        // otherwise produce over a million failures.
        ADD_FAILURE() << "drawn at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(outsideNote, 0);
  // Without this check an entirely empty screen would pass as well.
  EXPECT_GT(inNote, 0);
}

TEST_F(OverlayUnderXvfbTest, UnderACompositorTheWholeWindowShows) {
  if (findProgram("xcompmgr").empty()) GTEST_SKIP() << "needs xcompmgr";
  testing::TestHubServer hub({kSnapshotWithHouse});
  startOverlay(hub.URL());
  Window overlayWin = waitForOverlayWindow();
  ASSERT_NE(overlayWin, 0u);
  auto boundingRects = [&](XRectangle& first) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, overlayWin, ShapeBounding, &count, &ordering);
    if (rects && count > 0) first = rects[0];
    if (rects) XFree(rects);
    return count;
  };
  XRectangle first{};
  // A window with no shape set reports one rectangle of its full size, so a first rectangle
  // narrower than 1600 shows that a shape is in force.
  ASSERT_TRUE(waitFor(10s, [&] { return boundingRects(first) > 0 && first.width < 1600; }));

  // A compositor starting later is followed: the shape is dropped.
  child compositor({findProgram("xcompmgr")}, {"DISPLAY=" + screen->display});
  ASSERT_TRUE(compositor.running());
  // A dropped shape reads as a single rectangle covering the whole 1600x900 window from the
  // origin.
  EXPECT_TRUE(waitFor(10s, [&] {
    return boundingRects(first) == 1 && first.x == 0 && first.y == 0 && first.width == 1600 &&
           first.height == 900;
  }));
}

// --- the desktop's work area --------------------------------------------------

const std::string kJoinAddress = "http://192.168.1.20:47852/";

// A 48-pixel taskbar along the bottom: the join card and the waiting note
// stand above it (the window itself covers the whole monitor), and when
// the taskbar grows the card moves up with it.
TEST_F(OverlayUnderXvfbTest, TheJoinCardAndTheNoteStayAboveTheTaskbar) {
  publishWorkAreas(dpy, {{0, 0, 1600, 852}});
  mapDesktopWindow();
  auto hub = std::make_unique<testing::TestHubServer>(std::vector<std::string>{kSnapshotWithHouse});
  overlayProcess = std::make_unique<child>(
      std::vector<std::string>{OVERLAY_PROGRAM},
      std::vector<std::string>{"DISPLAY=" + screen->display, "GLOAMFIN_HOST_WS=" + hub->URL(),
                               "GLOAMFIN_JOIN_URL=" + kJoinAddress,
                               "XDG_RUNTIME_DIR=" + runtimeDir});
  ASSERT_TRUE(overlayProcess->running());
  Window overlayWin = waitForOverlayWindow();
  ASSERT_NE(overlayWin, 0u);
  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(dpy, overlayWin, &attrs));
  EXPECT_EQ(attrs.height, 900);

  int width = 0, height = 0;
  std::vector<uint32_t> shot;
  // The lowest row with anything of the display on it in the bottom-left
  // quarter (the card's or the note's corner), -1 for none.
  auto lowestDrawn = [&] {
    for (int y = height - 1; y >= height / 2; --y) {
      for (int x = 0; x < width / 4; ++x) {
        if (shot[static_cast<size_t>(y) * width + x] != kGreen) return y;
      }
    }
    return -1;
  };
  // The whole picture, still, so the shape and the pixels agree.
  auto stillShot = [&] {
    overlayProcess->signal(SIGSTOP);
    std::this_thread::sleep_for(200ms);
    shot = screenshot(width, height);
    overlayProcess->signal(SIGCONT);
  };
  auto anythingBelow = [&](int top) {
    for (int y = top; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (shot[static_cast<size_t>(y) * width + x] != kGreen) return true;
      }
    }
    return false;
  };

  // The card's bottom stands its margin above the taskbar.
  ASSERT_TRUE(waitFor(10s, [&] {
    shot = screenshot(width, height);
    return !shot.empty() && lowestDrawn() > 700;
  }));
  stillShot();
  EXPECT_FALSE(anythingBelow(852));
  EXPECT_GT(lowestDrawn(), 852 - 48);

  // The taskbar grows to 100 pixels: the card follows at once.
  publishWorkAreas(dpy, {{0, 0, 1600, 800}});
  EXPECT_TRUE(waitFor(5s, [&] {
    shot = screenshot(width, height);
    const int lowest = lowestDrawn();
    return lowest > 700 && lowest < 800;
  }));
  stillShot();
  EXPECT_FALSE(anythingBelow(800));

  // The host goes: the note alone, above the taskbar too.
  hub.reset();
  ASSERT_TRUE(waitFor(10s, [&] {
    shot = screenshot(width, height);
    return !shot.empty() && shot[static_cast<size_t>(450) * width + 800] == kGreen &&
           lowestDrawn() > 700;
  }));
  stillShot();
  EXPECT_FALSE(anythingBelow(800));
  EXPECT_GT(lowestDrawn(), 800 - 48);
}

// --- the window object itself, in this process ------------------------------

class OverlayWindowTest : public OverlayUnderXvfbTest {
 protected:
  void SetUp() override {
    OverlayUnderXvfbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the screen is used.
    if (IsSkipped() || HasFatalFailure()) return;
    const char* before = std::getenv("DISPLAY");
    savedDisplay = before ? before : "";
    // OpenOverlayWindow is given no display name; the environment of this process is what points
    // it at the test's server.
    setenv("DISPLAY", screen->display.c_str(), 1);
  }
  void TearDown() override {
    // The window is closed while its server still runs, before the base class takes the rest down.
    window.reset();
    if (savedDisplay.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
    OverlayUnderXvfbTest::TearDown();
  }

  void open() {
    std::string error;
    window = OpenOverlayWindow({{1600, 900}, "Gloamfin Kids Arena"}, &error);
    ASSERT_NE(window, nullptr) << error;
    overlayWin = findByTitle(dpy, "Gloamfin Kids Arena");
    ASSERT_NE(overlayWin, 0u);
  }

  Window topmost() {
    Window rootRet = 0, parentRet = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &rootRet, &parentRet, &children, &count);
    // XQueryTree lists children from bottom to top, so the last one is topmost.
    Window top = count ? children[count - 1] : 0;
    if (children) XFree(children);
    return top;
  }

  std::string savedDisplay;
  std::unique_ptr<OverlayWindow> window;
  Window overlayWin = 0;
};

TEST_F(OverlayWindowTest, RisesAsSoonAsAnotherWindowIsMappedOrRaisedAboveIt) {
  open();
  window->Poll();
  ASSERT_EQ(topmost(), overlayWin);
  // The frame loop's timed raise is not running here: only the window's
  // own watch of the desktop can put it back on top.
  Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 10, 10, 300, 200, 0, 0, kGreen);
  XMapRaised(dpy, other);
  XSync(dpy, False);
  EXPECT_TRUE(waitFor(5s, [&] {
    window->Poll();
    return topmost() == overlayWin;
  }));
  // Raising a window that is already mapped only changes the stacking order, which the server
  // reports as a different event from mapping, so both ways are tried.
  XRaiseWindow(dpy, other);
  XSync(dpy, False);
  EXPECT_TRUE(waitFor(5s, [&] {
    window->Poll();
    return topmost() == overlayWin;
  }));
}

// A small frame as the canvas leaves it: premultiplied pixels in the
// squares it marks as drawn, nothing anywhere else.
struct inkFixture {
  static constexpr int kSide = 16, kColumns = 100, kRows = 57;
  struct pixel {
    int x, y;
    uint32_t argb;
  };
  std::vector<pixel> pixels;

  static inkFixture shapes(bool withBlock) {
    inkFixture fixture;
    // An opaque red block across four squares.
    if (withBlock) {
      for (int y = 14; y < 18; ++y) {
        for (int x = 44; x < 52; ++x) fixture.pixels.push_back({x, y, 0xFFFF0000});
      }
    }
    // A thin diagonal line, each row a run of its own.
    for (int i = 0; i < 6; ++i) fixture.pixels.push_back({100 + i, 60 + i, 0xFF0000FF});
    // Smoke: white at exactly half alpha, and just under half; orange
    // fire at half alpha.
    for (int y = 100; y < 103; ++y) {
      for (int x = 200; x < 203; ++x) fixture.pixels.push_back({x, y, 0x80808080});
      for (int x = 206; x < 212; ++x) fixture.pixels.push_back({x, y, 0x80804000});
      for (int x = 300; x < 303; ++x) fixture.pixels.push_back({x, y, 0x7F7F7F7F});
    }
    return fixture;
  }

  // A busy frame: a grid of small opaque discs, each of its own colour and
  // each row of a disc a run of its own width, with a faint rim above.
  static inkFixture discs() {
    inkFixture fixture;
    for (int row = 0; row < 10; ++row) {
      for (int column = 0; column < 12; ++column) {
        const int cx = 100 + 31 * column, cy = 100 + 29 * row;
        const uint32_t colour = 0xFF000000u | (40u + 17u * column) << 16 | (30u + 20u * row) << 8;
        for (int dy = -6; dy <= 6; ++dy) {
          for (int dx = -6; dx <= 6; ++dx) {
            if (dx * dx + dy * dy <= 36) fixture.pixels.push_back({cx + dx, cy + dy, colour});
          }
        }
        for (int dx = -2; dx <= 2; ++dx) fixture.pixels.push_back({cx + dx, cy - 7, 0x40404040});
      }
    }
    return fixture;
  }

  // Wipes the squares the frame before marked, draws, and gives the marks.
  std::vector<uint8_t> drawInto(const FrameBuffer& frame, const std::vector<uint8_t>& before) {
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        if (!before.empty() && !before[static_cast<size_t>(row) * kColumns + column]) continue;
        for (int y = row * kSide; y < (row + 1) * kSide && y < frame.height; ++y)
          std::memset(frame.pixels + static_cast<size_t>(y) * frame.stride + column * kSide * 4, 0,
                      kSide * 4);
      }
    }
    std::vector<uint8_t> marks(kColumns * kRows, 0);
    for (const pixel& p : pixels) {
      reinterpret_cast<uint32_t*>(frame.pixels + static_cast<size_t>(p.y) * frame.stride)[p.x] =
          p.argb;
      marks[static_cast<size_t>(p.y / kSide) * kColumns + p.x / kSide] = 1;
    }
    return marks;
  }

  std::vector<std::pair<int, int>> halfOpaque() const {
    std::vector<std::pair<int, int>> set;
    for (const pixel& p : pixels) {
      if (p.argb >> 24 >= 128) set.emplace_back(p.x, p.y);
    }
    std::sort(set.begin(), set.end());
    return set;
  }
};

// Presents fixture frames to the window, as the frame loop does, and reads
// back the bounding shape and how often it was sent.
class ShapedWindowTest : public OverlayWindowTest {
 protected:
  void open() {
    OverlayWindowTest::open();
    if (HasFatalFailure()) return;
    int errorBase = 0;
    ASSERT_TRUE(XShapeQueryExtension(dpy, &shapeEventBase, &errorBase));
    XShapeSelectInput(dpy, overlayWin, ShapeNotifyMask);
    XSync(dpy, False);
  }

  void present(inkFixture fixture) {
    const FrameBuffer frame = window->Frame();
    marks = fixture.drawInto(frame, marks);
    window->ShowOnly({marks.data(), inkFixture::kSide, inkFixture::kColumns, inkFixture::kRows});
    window->Present();  // which waits until the server has it all
  }

  // The pixels the bounding shape covers, sorted.
  std::vector<std::pair<int, int>> covered() {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, overlayWin, ShapeBounding, &count, &ordering);
    shapeRectangles = count;
    std::vector<std::pair<int, int>> pixels;
    for (int i = 0; i < count; ++i) {
      for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y) {
        for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x) pixels.emplace_back(x, y);
      }
    }
    if (rects) XFree(rects);
    std::sort(pixels.begin(), pixels.end());
    return pixels;
  }

  bool coversTheWindow() {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(dpy, overlayWin, ShapeBounding, &count, &ordering);
    const bool whole = count == 1 && rects[0].x == 0 && rects[0].y == 0 && rects[0].width == 1600 &&
                       rects[0].height == 900;
    if (rects) XFree(rects);
    return whole;
  }

  // Bounding shapes sent since the last call.
  int shapesSent() {
    XSync(dpy, False);
    int sent = 0;
    while (XPending(dpy)) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == shapeEventBase + ShapeNotify &&
          reinterpret_cast<XShapeEvent&>(event).kind == ShapeBounding)
        ++sent;
    }
    return sent;
  }

  bool compositorRuns() {
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(dpy));
    return XGetSelectionOwner(dpy, XInternAtom(dpy, name, False)) != None;
  }

  int shapeEventBase = 0;
  int shapeRectangles = 0;  // of the shape covered() read
  std::vector<uint8_t> marks;
};

TEST_F(ShapedWindowTest, WithoutACompositorTheShapeIsThePixelsAtLeastHalfOpaque) {
  mapDesktopWindow();
  open();
  window->Poll();
  shapesSent();
  present(inkFixture::shapes(true));
  EXPECT_EQ(covered(), inkFixture::shapes(true).halfOpaque());
  EXPECT_EQ(shapesSent(), 1);

  // The screen: the ink in its own colours at full strength, so white
  // smoke at half alpha as white, not grey; the desktop everywhere else.
  int width = 0, height = 0;
  const std::vector<uint32_t> shot = screenshot(width, height);
  auto at = [&](int x, int y) { return shot.at(static_cast<size_t>(y) * width + x); };
  EXPECT_EQ(at(44, 14), 0xFF0000u);
  EXPECT_EQ(at(102, 62), 0x0000FFu);
  EXPECT_EQ(at(201, 101), 0xFFFFFFu);
  EXPECT_EQ(at(210, 102), 0xFF8000u);
  EXPECT_EQ(at(301, 101), kGreen);
  EXPECT_EQ(at(43, 14), kGreen);
  EXPECT_EQ(at(103, 62), kGreen);

  // The same frame again: the shape is not sent again.
  present(inkFixture::shapes(true));
  EXPECT_EQ(shapesSent(), 0);

  // The block wiped: the shape follows.
  present(inkFixture::shapes(false));
  EXPECT_EQ(covered(), inkFixture::shapes(false).halfOpaque());
  EXPECT_EQ(shapesSent(), 1);

  // Nothing drawn: nothing of the window shows.
  present({});
  EXPECT_TRUE(covered().empty());
}

TEST_F(ShapedWindowTest, ABusyFramesShapeGoesInBandsThatShowOnlyTheInksColours) {
  mapDesktopWindow();
  open();
  window->Poll();
  const inkFixture busy = inkFixture::discs();
  present(busy);
  const std::vector<std::pair<int, int>> shape = covered(), ink = busy.halfOpaque();
  EXPECT_LE(static_cast<size_t>(shapeRectangles), kShapeBudget);
  EXPECT_TRUE(std::includes(shape.begin(), shape.end(), ink.begin(), ink.end()));
  EXPECT_GT(shape.size(), ink.size());

  // Every pixel the bands add shows the colour of ink in its column less
  // than a band away, not black and not the faint rim's grey.
  std::map<std::pair<int, int>, uint32_t> inkColour;
  for (const auto& p : busy.pixels) {
    if (p.argb >> 24 >= 128) inkColour[{p.x, p.y}] = p.argb & 0xFFFFFF;
  }
  int width = 0, height = 0;
  const std::vector<uint32_t> shot = screenshot(width, height);
  int wrong = 0;
  for (const auto& [x, y] : shape) {
    const uint32_t shown = shot.at(static_cast<size_t>(y) * width + x);
    bool nearInk = false;
    for (int dy = -(ShapeBands::kMostRows - 1); dy < ShapeBands::kMostRows && !nearInk; ++dy) {
      const auto found = inkColour.find({x, y + dy});
      nearInk = found != inkColour.end() && found->second == shown;
    }
    wrong += !nearInk;
  }
  EXPECT_EQ(wrong, 0);

  // A calm frame again: the shape is exact once more, the filling wiped.
  present(inkFixture::shapes(true));
  EXPECT_EQ(covered(), inkFixture::shapes(true).halfOpaque());
  present(busy);

  // A compositor starts: the window blends the frame as the canvas drew it.
  if (findProgram("xcompmgr").empty()) return;
  child compositor({findProgram("xcompmgr")}, {"DISPLAY=" + screen->display});
  ASSERT_TRUE(waitFor(10s, [&] {
    window->Poll();
    return coversTheWindow();
  }));
  std::map<std::pair<int, int>, uint32_t> drawn;
  for (const auto& p : busy.pixels) drawn[{p.x, p.y}] = p.argb;
  const FrameBuffer frame = window->Frame();
  int changed = 0;
  for (int y = 0; y < frame.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(frame.pixels + y * frame.stride);
    for (int x = 0; x < frame.width; ++x) {
      const auto found = drawn.find({x, y});
      changed += row[x] != (found == drawn.end() ? 0u : found->second);
    }
  }
  EXPECT_EQ(changed, 0);
}

TEST_F(ShapedWindowTest, UnderACompositorTheWholeWindowShowsAndTheShapeFollowsItComingAndGoing) {
  if (findProgram("xcompmgr").empty()) GTEST_SKIP() << "needs xcompmgr";
  auto compositor = std::make_unique<child>(std::vector<std::string>{findProgram("xcompmgr")},
                                            std::vector<std::string>{"DISPLAY=" + screen->display});
  ASSERT_TRUE(waitFor(10s, [&] { return compositorRuns(); }));
  open();
  window->Poll();
  shapesSent();
  present(inkFixture::shapes(true));
  present(inkFixture::shapes(false));
  EXPECT_TRUE(coversTheWindow());
  EXPECT_EQ(shapesSent(), 0);
  auto pixelAt = [&](int x, int y) {
    const FrameBuffer frame = window->Frame();
    return reinterpret_cast<const uint32_t*>(frame.pixels +
                                             static_cast<size_t>(y) * frame.stride)[x];
  };
  EXPECT_EQ(pixelAt(201, 101), 0x80808080u);

  // The compositor goes: the frame on screen is cut to its ink at once.
  compositor.reset();
  EXPECT_TRUE(waitFor(5s, [&] {
    window->Poll();
    return covered() == inkFixture::shapes(false).halfOpaque();
  }));
  EXPECT_EQ(pixelAt(201, 101), 0x80FFFFFFu);

  // It comes back: the whole window shows again, blended as drawn.
  compositor = std::make_unique<child>(std::vector<std::string>{findProgram("xcompmgr")},
                                       std::vector<std::string>{"DISPLAY=" + screen->display});
  EXPECT_TRUE(waitFor(5s, [&] {
    window->Poll();
    return coversTheWindow();
  }));
  EXPECT_EQ(pixelAt(201, 101), 0x80808080u);
}

TEST_F(OverlayWindowTest, ScaleComesFromTheDesktopsXftDpi) {
  open();
  EXPECT_DOUBLE_EQ(window->uiScale(), 1.0);  // Xvfb's own size: about 96 dpi
  window.reset();
  const std::string resources = "Xft.dpi:\t192\n";
  // This root window property is where desktops publish their X resources. 192 dpi against the
  // usual 96 gives the scale 2.0 expected below, from a window opened after the change.
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "RESOURCE_MANAGER", False),
                  XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(dpy, False);
  open();
  EXPECT_DOUBLE_EQ(window->uiScale(), 2.0);
}

// The watch reads the current desktop's area, follows every change the
// window manager makes, and tells none while there is none.
TEST_F(OverlayWindowTest, WorkAreaIsTheCurrentDesktopsAndFollowsItsChanges) {
  auto watch = WatchWorkArea();
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(watch->Current(), PixelRect{});
  auto becomes = [&](PixelRect want) {
    return waitFor(5s, [&] { return watch->Current() == want; });
  };
  publishWorkAreas(dpy, {{0, 0, 1600, 852}, {0, 30, 1600, 870}});
  EXPECT_TRUE(becomes({0, 0, 1600, 852}));
  publishWorkAreas(dpy, {{0, 0, 1600, 852}, {0, 30, 1600, 870}}, 1);
  EXPECT_TRUE(becomes({0, 30, 1600, 870}));
  // A desktop past the list takes the first one's.
  publishWorkAreas(dpy, {{64, 0, 1536, 900}}, 3);
  EXPECT_TRUE(becomes({64, 0, 1536, 900}));
  publishWorkAreas(dpy, {});
  EXPECT_TRUE(becomes({}));
}

}  // namespace
}  // namespace overlay
