// Stop requests on POSIX: SIGINT and SIGTERM are blocked in every thread
// and taken by one watching thread with sigwait, so nothing runs inside a
// signal handler.
#include "host/platform/stop_requests.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace host {

namespace {

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

std::string_view nameOf(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// The second request: the signal's own default, so the process ends as it
// would have without the watcher (and a shell sees which signal it was).
[[noreturn]] void endAtOnce(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Not reached: the default action of both signals ends the process.
  std::abort();
}

}  // namespace

struct StopRequests::Watch {
  std::function<void(std::string_view)> onFirst;
  sigset_t previousMask{};
  std::atomic<bool> ending{false};
  std::thread watcher;

  void run() {
    const sigset_t set = stopSignals();
    bool requested = false;
    while (true) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (ending.load()) return;
      if (requested) endAtOnce(signal);
      requested = true;
      onFirst(nameOf(signal));
    }
  }
};

StopRequests::StopRequests(std::function<void(std::string_view what)> onFirst)
    : watch(std::make_unique<Watch>()) {
  watch->onFirst = std::move(onFirst);
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, &watch->previousMask);
  watch->watcher = std::thread([watch = watch.get()] { watch->run(); });
}

StopRequests::~StopRequests() {
  // The watcher takes this signal as its cue to end.
  watch->ending.store(true);
  pthread_kill(watch->watcher.native_handle(), SIGTERM);
  watch->watcher.join();
  pthread_sigmask(SIG_SETMASK, &watch->previousMask, nullptr);
}

}  // namespace host
