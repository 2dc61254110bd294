// Runs the real host program for a test: reserved loopback ports, its standard
// error and output captured, bounded waits, killed when the test ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {

using namespace std::chrono_literals;

class HostProcess {
 public:
  HostProcess() = default;
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Starts the host (or `program`) with `args`; `env` entries ("NAME=value")
  // are added to the test's own environment.
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
             const std::string& program = HOST_PROGRAM_PATH);
  // Starts with -headless on fresh ports, plus `extra` arguments, and waits
  // until the TCP port accepts connections and the host says it is
  // listening. A `launcher` (e.g. prlimit and its options) runs the host as
  // its command.
  bool startServing(const std::vector<std::string>& extra = {},
                    const std::vector<std::string>& env = {},
                    const std::vector<std::string>& launcher = {});

  // A loopback TCP port held for this object's life: the system hands it
  // to no other program meanwhile (a port picked and let go could be taken
  // by a parallel test before the host binds it), yet the host, which sets
  // SO_REUSEADDR, can still listen on it, and again after a restart.
  int reserveTcpPort();

  bool waitAcceptingConnections(std::chrono::milliseconds timeout = 5s);
  // Waits for the "listening on" line and takes `port` and `udpPort` from
  // it (for a host started on port 0); false when no such line came.
  bool takePortsFromLog(std::chrono::milliseconds timeout = 5s);
  // The exit status, or nothing if the process is still running at the end.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = 5s);
  // True once standard error holds `text`.
  bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = 5s);
  std::string errorOutput();
  std::string standardOutput();
  // Sends `signal` to the running process (SIGSTOP/SIGCONT to freeze it).
  void sendSignal(int signal);
  // The process id, -1 before a start.
  pid_t pid() const { return pid_; }
  // The process's resident memory in KiB (0 when unknown).
  long residentKiB();

  int port = 0;
  int udpPort = 0;
  int webPort = 0;  // the phone page's port
  std::chrono::steady_clock::time_point startedAt;

 private:
  void collect(int fd, std::string& into);

  pid_t pid_ = -1;
  std::vector<int> reservations_;  // sockets holding the reserved ports
  std::optional<int> exitStatus_;
  std::mutex mu_;  // guards the two outputs
  std::condition_variable grew_;
  std::string stderr_;
  std::string stdout_;
  std::thread stderrReader_;
  std::thread stdoutReader_;
};

}  // namespace hosttest
