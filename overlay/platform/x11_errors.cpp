#include "overlay/platform/x11_errors.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace overlay {
namespace {

std::atomic<int> lastErrorCode{0};

int rememberError(Display*, XErrorEvent* event) {
  lastErrorCode.store(event->error_code);
  return 0;
}

// Silent: the program ends with its own exit status, without a message.
int quietIOError(Display*) { return 0; }

// Ends the display here, inside the failed call. Returning would hand
// control back to Xlib, which then unlocks the display's lock a second time
// on its way out of XSync, and every later call would touch a dead
// connection. Nothing else needs to be wound down: the hub connection holds
// nothing the host cannot lose.
[[noreturn]] void endOnLostConnection(Display*, void*) { std::_Exit(1); }

}  // namespace

void watchX11Connection(Display* dpy) {
  static const bool installed = [] {
    XSetErrorHandler(rememberError);
    XSetIOErrorHandler(quietIOError);
    return true;
  }();
  (void)installed;
  XSetIOErrorExitHandler(dpy, endOnLostConnection, nullptr);
}

Display* OpenX11Display() {
  constexpr int kAttempts = 8;
  constexpr auto kPause = std::chrono::milliseconds(25);
  for (int attempt = 1;; ++attempt) {
    if (Display* dpy = XOpenDisplay(nullptr)) return dpy;
    // Without a server name nothing can ever connect; do not wait for it.
    if (attempt == kAttempts || XDisplayName(nullptr)[0] == '\0') return nullptr;
    std::this_thread::sleep_for(kPause);
  }
}

int takeX11Error() { return lastErrorCode.exchange(0); }

}  // namespace overlay
