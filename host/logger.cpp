#include "host/logger.h"

#include <unistd.h>

#include <ctime>
#include <mutex>
#include <string>

namespace host {

namespace {
std::mutex logMu;  // keeps lines whole when tasks log at once
}

void LogLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  size_t stampLen = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);

  std::string line;
  line.reserve(stampLen + text.size() + 1);
  line.append(stamp, stampLen);
  line.append(text);
  if (line.back() != '\n') line.push_back('\n');

  std::lock_guard lock(logMu);
  // One write per line, unbuffered, so the line is out even if the process
  // ends right after.
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace host
