/*
 * Stamps log lines with the local time and writes them to standard error, either on the calling
 * thread or through one background writer. Both routes end in writeLine, whose mutex keeps their
 * lines from mixing. The background route guards its bounded queue with a second mutex, so a slow
 * write does not hold up a caller that only queues. A line written directly can overtake lines
 * still queued.
 */
#include "host/logger.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "host/platform/local_time.h"

namespace host {

namespace {

std::mutex logMu;  // keeps lines whole when tasks log at once

constexpr std::size_t maxQueuedLines = 4096;

std::string stampedLine(std::string_view text) {
  std::tm local = LocalTime(std::time(nullptr));
  char stamp[32];
  size_t stampLen = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line;
  line.reserve(stampLen + text.size() + 1);
  line.append(stamp, stampLen);
  line.append(text);
  // The stamp is 20 characters long, so back() is valid even for empty text; text that already
  // ends in a newline gets no second one.
  if (line.back() != '\n') line.push_back('\n');
  return line;
}

void writeLine(const std::string& line) {
  std::lock_guard lock(logMu);
  // Flushed at once, so the line is out even if the process ends right after.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// The writer behind LogLineLater; started with the first line, drained
// and joined when the process ends.
class laterWriter {
 public:
  ~laterWriter() {
    {
      std::lock_guard lock(mu_);
      if (!thread_.joinable()) return;
      ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void push(std::string line) {
    {
      std::lock_guard lock(mu_);
      if (queue_.size() >= maxQueuedLines) {
        ++dropped_;
        return;
      }
      queue_.push_back(std::move(line));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      // An empty queue here means ending_ is set; lines queued before the end are written first,
      // then the loop comes back and returns.
      if (queue_.empty()) return;
      std::deque<std::string> lines;
      // Taking the whole batch lets push go on while the lock is off, so up to 4096 new lines can
      // queue behind 4096 being written.
      lines.swap(queue_);
      const std::size_t dropped = dropped_;
      dropped_ = 0;
      lock.unlock();
      for (const std::string& line : lines) writeLine(line);
      if (dropped > 0) {
        writeLine(
            stampedLine(std::to_string(dropped) + " log lines dropped (standard error was slow)"));
      }
      lock.lock();
    }
  }

  std::mutex mu_;  // guards the fields below
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::size_t dropped_ = 0;
  bool ending_ = false;
  std::thread thread_;
};

laterWriter& later() {
  static laterWriter writer;
  return writer;
}

}  // namespace

void LogLine(std::string_view text) { writeLine(stampedLine(text)); }

namespace {
std::atomic<bool> dropLater{false};
}

void LogLineLater(std::string text) {
  if (dropLater.load(std::memory_order_relaxed)) return;
  later().push(stampedLine(text));
}

void DropLaterLines() { dropLater.store(true, std::memory_order_relaxed); }

}  // namespace host
