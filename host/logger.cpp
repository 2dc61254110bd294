#include "host/logger.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "host/platform/local_time.h"

namespace host {

namespace {
std::mutex logMu;  // keeps lines whole when tasks log at once
}

void LogLine(std::string_view text) {
  std::tm local = LocalTime(std::time(nullptr));
  char stamp[32];
  size_t stampLen = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);

  std::string line;
  line.reserve(stampLen + text.size() + 1);
  line.append(stamp, stampLen);
  line.append(text);
  if (line.back() != '\n') line.push_back('\n');

  std::lock_guard lock(logMu);
  // Flushed at once, so the line is out even if the process ends right after.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace host
