/*
 * Runs a host as a child process that a test can watch, signal and stop. startServing picks the
 * ports, builds the command line and hands it to start, which sets up two pipes, the child's
 * environment and a reader thread for each pipe. The threads append what the child writes to two
 * strings under one mutex and wake the methods that wait for some text. Once waitExit has reaped
 * the child, its stored status keeps later calls from signalling or waiting for that process id
 * again.
 */
#include "host_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>

extern char** environ;

namespace hosttest {

namespace {

// Free on every address, as the host listens: a port that a connection
// from another loopback address holds (tests dial from 127.0.0.2 and
// others) is not free for the host, though free on 127.0.0.1.
int freePort(int type) {
  // Binding to port 0 makes the system choose a free port, and getsockname tells which one. TCP
  // and UDP ports are numbered separately, so the answer holds only for the given type. The result
  // stays 0 if either call fails.
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// A refused loopback connection fails at once, which keeps polling cheap. A successful try is
// closed without sending a byte.
bool canConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int FreeTcpPort() { return freePort(SOCK_STREAM); }
int FreeUdpPort() { return freePort(SOCK_DGRAM); }

// The kill comes before the joins: a reader thread leaves its loop only when its pipe ends, and a
// running child would keep it open. SIGKILL also ends a child frozen by SIGSTOP.
HostProcess::~HostProcess() {
  if (pid_ > 0 && !exitStatus_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (stderrReader_.joinable()) stderrReader_.join();
  if (stdoutReader_.joinable()) stdoutReader_.join();
}

bool HostProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& program) {
  int errPipe[2];
  int outPipe[2];
  // Close-on-exec keeps the pipes out of other children, whose copies of a write end would delay
  // the end of the stream. The copies that dup2 makes below lack the flag, so this child keeps
  // them.
  if (::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) return false;

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  // The pointers lead into argStore, which must be complete first: growing it could move the
  // strings. The same holds for envp and envStore.
  std::vector<char*> argv;
  for (auto& arg : argStore) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Test hosts keep their beacons on loopback; a test may point them
  // elsewhere on loopback through `env`, whose entries replace inherited ones.
  std::vector<std::string> overrides{"GLOAMFIN_BEACON_TARGET=127.255.255.255"};
  overrides.insert(overrides.end(), env.begin(), env.end());
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  // Tells whether an entry at `from` or later has the same name. With a beacon target in `env`,
  // the default at index 0 finds it at index 1 or later and is dropped; among duplicates the last
  // one wins.
  auto overridden = [&](const std::string& entry, size_t from) {
    for (size_t index = from; index < overrides.size(); ++index) {
      if (nameOf(overrides[index]) == nameOf(entry)) return true;
    }
    return false;
  };
  std::vector<std::string> envStore;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!overridden(*entry, 0)) envStore.emplace_back(*entry);
  }
  for (size_t index = 0; index < overrides.size(); ++index) {
    if (!overridden(overrides[index], index + 1)) envStore.push_back(overrides[index]);
  }
  std::vector<char*> envp;
  for (auto& entry : envStore) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  startedAt = std::chrono::steady_clock::now();
  // posix_spawn takes argv[0] as a path and does not search PATH, so a launcher must be named by
  // its path.
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(errPipe[1]);
  ::close(outPipe[1]);
  if (rc != 0) {
    ::close(errPipe[0]);
    ::close(outPipe[0]);
    pid_ = -1;
    return false;
  }
  // Both pipes are drained from the start, each by its own thread, since a child that fills an
  // unread pipe blocks in its write.
  stderrReader_ = std::thread([this, fd = errPipe[0]] { collect(fd, stderr_); });
  stdoutReader_ = std::thread([this, fd = outPipe[0]] { collect(fd, stdout_); });
  return true;
}

bool HostProcess::startServing(const std::vector<std::string>& extra,
                               const std::vector<std::string>& env,
                               const std::vector<std::string>& launcher) {
  port = FreeTcpPort();
  udpPort = FreeUdpPort();
  webPort = FreeTcpPort();
  std::vector<std::string> args{"-headless",
                                "-port",
                                std::to_string(port),
                                "-udp-port",
                                std::to_string(udpPort),
                                "-web-port",
                                std::to_string(webPort)};
  args.insert(args.end(), extra.begin(), extra.end());
  bool started = false;
  if (launcher.empty()) {
    started = start(args, env);
  } else {
    // A launcher of {"/usr/bin/prlimit", "--nofile=64"} gives the command prlimit --nofile=64,
    // then the host's path, then -headless and the rest.
    std::vector<std::string> command(launcher.begin() + 1, launcher.end());
    command.push_back(HOST_PROGRAM_PATH);
    command.insert(command.end(), args.begin(), args.end());
    started = start(command, env, launcher.front());
  }
  // The game's port opens first; discovery and the phone page follow, and
  // the host says it is listening once all three are open. A datagram sent
  // before that is lost, and the page's port refuses.
  return started && waitAcceptingConnections() &&
         waitForLog("Gloamfin Kids Arena Host listening on 0.0.0.0:" + std::to_string(port) + " ");
}

void HostProcess::collect(int fd, std::string& into) {
  char chunk[4096];
  while (true) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    // The lock is taken after the blocking read, so a silent child never keeps the waiting methods
    // from the text.
    std::lock_guard lock(mu_);
    into.append(chunk, static_cast<size_t>(got));
    grew_.notify_all();
  }
  ::close(fd);
}

bool HostProcess::waitAcceptingConnections(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (canConnect(port)) return true;
    // A host that died while starting ends the wait early instead of using up the timeout.
    if (waitExit(0ms)) return false;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool HostProcess::takePortsFromLog(std::chrono::milliseconds timeout) {
  const std::regex line(R"(listening on 0\.0\.0\.0:(\d+) \(UDP discovery :(\d+)\)\n)");
  std::smatch found;
  std::unique_lock lock(mu_);
  if (!grew_.wait_for(lock, timeout, [&] { return std::regex_search(stderr_, found, line); }))
    return false;
  // `found` refers to characters inside stderr_, so the lock must be held until both numbers are
  // read; an append could move them.
  port = std::stoi(found[1]);
  udpPort = std::stoi(found[2]);
  return true;
}

std::optional<int> HostProcess::waitExit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls return the stored status.
  if (exitStatus_ || pid_ <= 0) return exitStatus_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A process ended by a signal reports 128 plus its number, as shells do: SIGKILL, 9, gives
      // 137.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Everything the process wrote is in once its pipes reach their end.
      if (stderrReader_.joinable()) stderrReader_.join();
      if (stdoutReader_.joinable()) stdoutReader_.join();
      return exitStatus_;
    }
    // The deadline is checked after waitpid, so a timeout of 0 still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

bool HostProcess::waitForLog(const std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // The whole text so far is searched, so a match may span two reads or have arrived before the
  // call.
  return grew_.wait_for(lock, timeout, [&] { return stderr_.find(text) != std::string::npos; });
}

std::string HostProcess::errorOutput() {
  std::lock_guard lock(mu_);
  return stderr_;
}

void HostProcess::sendSignal(int signal) {
  if (pid_ > 0 && !exitStatus_) ::kill(pid_, signal);
}

std::string HostProcess::standardOutput() {
  std::lock_guard lock(mu_);
  return stdout_;
}

}  // namespace hosttest

namespace hosttest {

long HostProcess::residentKiB() {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number starts after the six characters of "VmRSS:"; atol skips the blanks before it and
    // stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

}  // namespace hosttest
