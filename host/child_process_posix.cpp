// Child processes through posix_spawn, reaped by waitpid on a detached thread.
#include "host/child_process.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace host {
namespace {

bool entryHasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

// Owns the spawn attributes and file actions for one start.
struct spawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool actionsReady = false;
  bool attributesReady = false;
  ~spawnSetup() {
    if (actionsReady) posix_spawn_file_actions_destroy(&actions);
    if (attributesReady) posix_spawnattr_destroy(&attributes);
  }
};

// Only 0, 1 and 2 survive into the child: the listening socket and every
// client connection stay with the host. Signals start from their defaults,
// so a host that blocks or ignores signals does not pass that on.
bool prepare(spawnSetup& setup) {
  if (posix_spawn_file_actions_init(&setup.actions) != 0) return false;
  setup.actionsReady = true;
  if (posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) != 0) return false;
  if (posix_spawnattr_init(&setup.attributes) != 0) return false;
  setup.attributesReady = true;
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t resetSignals;
  sigemptyset(&resetSignals);
  sigaddset(&resetSignals, SIGPIPE);
  return posix_spawnattr_setsigmask(&setup.attributes, &noSignals) == 0 &&
         posix_spawnattr_setsigdefault(&setup.attributes, &resetSignals) == 0 &&
         posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

void collectExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> environmentWithLast(std::string_view name, std::string_view value) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!entryHasName(*entry, name)) environment.emplace_back(*entry);
  }
  environment.push_back(std::string(name) + "=" + std::string(value));
  return environment;
}

bool startDetachedProcess(const std::string& program, const std::vector<std::string>& environment) {
  if (program.empty()) return false;
  spawnSetup setup;
  if (!prepare(setup)) return false;

  std::string programCopy = program;
  char* argv[] = {programCopy.data(), nullptr};
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, envp.data()) != 0) {
    return false;
  }
  try {
    std::thread(collectExit, pid).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child still runs; its exit is left to the
    // host's own end.
  }
  return true;
}

}  // namespace host
