// Child processes started from an open program file with fork and fexecve.
// A go-between process starts the program and ends at once, so the program
// is not the host's child: the system collects its exit, and the host keeps
// no thread waiting on a process that may outlive it.
//
// The program is started through its descriptor rather than its path, so
// the file that runs is the one the caller opened and checked. posix_spawn
// cannot do this: it starts a path, and its closing of descriptors 3 and up
// would close the program's descriptor before /proc/self/fd/N is opened.
#include "host/platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>

extern char** environ;

namespace host {
namespace {

bool entryHasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

void collectExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Closes every descriptor from `first` on except `keepA` and `keepB`.
bool closeAllFromExcept(int first, int keepA, int keepB) {
  if (keepA > keepB) std::swap(keepA, keepB);
  for (int keep : {keepA, keepB}) {
    if (keep < first) continue;
    if (keep > first &&
        close_range(static_cast<unsigned>(first), static_cast<unsigned>(keep - 1), 0) != 0) {
      return false;
    }
    first = keep + 1;
  }
  return close_range(static_cast<unsigned>(first), ~0U, 0) == 0;
}

// A script is read by its interpreter through /dev/fd/N, which must then
// stay open across the start.
bool isScript(int programFd) {
  char start[2] = {};
  return pread(programFd, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';
}

// Runs in the forked child, so only async-signal-safe calls: signals back
// to their defaults, only 0, 1 and 2 (and the program for a script) left
// open, then the start. A failure is reported through `reportFd`.
[[noreturn]] void startInChild(int programFd, bool keepProgramOpen, int reportFd,
                               char* const argv[], char* const envp[]) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(SIGPIPE, &byDefault, nullptr);
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigprocmask(SIG_SETMASK, &noSignals, nullptr);
  const int programFlags = keepProgramOpen ? 0 : FD_CLOEXEC;
  if (closeAllFromExcept(3, programFd, reportFd) && fcntl(programFd, F_SETFD, programFlags) == 0) {
    fexecve(programFd, argv, envp);
  }
  const int failure = errno;
  [[maybe_unused]] const ssize_t reported = write(reportFd, &failure, sizeof failure);
  _exit(127);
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
  const int programFd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (programFd < 0) return false;
  const bool started = startDetachedProcessFromFile(programFd, program, environment);
  close(programFd);
  return started;
}

bool startDetachedProcessFromFile(int programFd, const std::string& program,
                                  const std::vector<std::string>& environment) {
  if (programFd < 0) return false;
  // Everything the child needs is built before the fork.
  std::string programCopy = program;
  char* argv[] = {programCopy.data(), nullptr};
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const bool keepProgramOpen = isScript(programFd);

  // The report pipe closes on a successful start, so reading it tells a
  // started program from one that failed to start.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    // The go-between: only async-signal-safe calls here too.
    const pid_t program = fork();
    if (program == 0) startInChild(programFd, keepProgramOpen, report[1], argv, envp.data());
    if (program < 0) {
      const int failure = errno;
      [[maybe_unused]] const ssize_t reported = write(report[1], &failure, sizeof failure);
    }
    _exit(program < 0 ? 127 : 0);
  }
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return false;
  }
  collectExit(pid);
  int failure = 0;
  ssize_t got = 0;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  return got == 0;
}

}  // namespace host
