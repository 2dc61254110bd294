// Stop requests on Windows: a console control handler. The system calls it
// on a thread of its own for each event, so `onFirst` runs there directly.
#include "host/platform/stop_requests.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mutex>

namespace host {

namespace {

// The handler has no argument of its own to find the watcher by.
std::mutex watchMu;  // guards currentOnFirst and requested
std::function<void(std::string_view)>* currentOnFirst = nullptr;
bool requested = false;

std::string_view nameOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "console closed";
    case CTRL_LOGOFF_EVENT:
      return "log off";
    case CTRL_SHUTDOWN_EVENT:
      return "shut down";
    default:
      return {};
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  const std::string_view what = nameOf(event);
  if (what.empty()) return FALSE;
  {
    std::lock_guard lock(watchMu);
    // A second request, or one after the watcher is gone: the system's
    // default handler ends the process at once.
    if (currentOnFirst == nullptr || requested) return FALSE;
    requested = true;
    (*currentOnFirst)(what);
  }
  // For these the process ends as soon as the handler returns: wait here
  // while the host stops (the system allows a few seconds); the host's own
  // exit ends this thread.
  const bool endsOnReturn =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (endsOnReturn) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

struct StopRequests::Watch {
  std::function<void(std::string_view)> onFirst;
};

StopRequests::StopRequests(std::function<void(std::string_view what)> onFirst)
    : watch(std::make_unique<Watch>()) {
  watch->onFirst = std::move(onFirst);
  {
    std::lock_guard lock(watchMu);
    currentOnFirst = &watch->onFirst;
    requested = false;
  }
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  std::lock_guard lock(watchMu);
  if (currentOnFirst == &watch->onFirst) currentOnFirst = nullptr;
}

}  // namespace host
