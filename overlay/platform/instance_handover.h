// What both forms of the display session lock share: the display that holds
// the lock follows the host address that later launches hand over to it in
// a small file, which each platform reads in its own way.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "overlay/platform/instance_lock.h"

namespace overlay {

// A host address is a short line; a handover longer than this holds none.
inline constexpr std::size_t kLongestAddress = 4096;

// Reads the handover file into `text`, at most kLongestAddress + 1 bytes of
// it (enough to tell that it is too long); false when it cannot be read.
// One definition per platform, beside its lock.
bool readHandoverFile(const std::filesystem::path& path, std::string& text);

// The session of a display: the address it was started with until a
// handover in `addressPath` brings a newer one. Without a path (no lock
// could be taken) the address never changes. `release` lets go of the lock
// when the session ends.
class handoverSession final : public DisplaySession {
 public:
  handoverSession(std::function<void()> release, std::filesystem::path addressPath,
                  std::string url);
  ~handoverSession() override;

  std::string HostURL() const override;

 private:
  std::function<void()> release_;
  std::filesystem::path addressPath_;
  mutable std::mutex mu_;  // guards lastURL_
  mutable std::string lastURL_;
};

}  // namespace overlay
