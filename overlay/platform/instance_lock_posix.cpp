// POSIX form of the display session lock: an flock on a file in the user's
// private runtime directory ($XDG_RUNTIME_DIR, else a 0700 directory of
// ours under /tmp), one file per X display, so two desktops of one user
// each get their display. The kernel drops an flock when its holder dies,
// so a crashed display never leaves a stale lock behind.
//
// The address handover is a small file beside the lock, replaced whole by
// a rename so a reader never sees half of it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "overlay/platform/instance_lock.h"

namespace overlay {
namespace {

// A host address is a short line; anything longer is not one.
constexpr size_t kLongestAddress = 4096;

// A directory only this user can enter; empty when there is none we trust.
std::string privateDirectory() {
  auto trusted = [](const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
  };
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/' && trusted(runtime)) {
    base = runtime;
  } else {
    base = "/tmp/gloamfin-kids-arena-" + std::to_string(getuid());
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return trusted(base) ? base : "";
  }
  const std::string dir = base + "/gloamfin-kids-arena";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
  return trusted(dir) ? dir : "";
}

// The X display the window opens on, as a file name: ":0" and ":0.0" name
// the same screen.
std::string sessionKey() {
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  if (display.size() > 2 && display.compare(display.size() - 2, 2, ".0") == 0 &&
      display.find(':') != std::string::npos && display.rfind('.') > display.find(':')) {
    display.resize(display.size() - 2);
  }
  std::string key = "display-";
  for (char c : display) key += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return key;
}

bool writeWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + "." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool readWhole(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char chunk[512];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= kLongestAddress) text.append(chunk, got);
  close(fd);
  return got == 0 && !text.empty() && text.size() <= kLongestAddress;
}

class lockedSession final : public DisplaySession {
 public:
  lockedSession(int lockFd, std::string addressPath, std::string url)
      : lockFd_(lockFd), addressPath_(std::move(addressPath)), lastURL_(std::move(url)) {}
  ~lockedSession() override {
    if (lockFd_ >= 0) close(lockFd_);
  }

  std::string HostURL() const override {
    std::lock_guard lock(mu_);
    std::string handed;
    if (!addressPath_.empty() && readWhole(addressPath_, handed)) lastURL_ = std::move(handed);
    return lastURL_;
  }

 private:
  int lockFd_ = -1;  // held open for the life of the display: that is the lock
  std::string addressPath_;
  mutable std::mutex mu_;  // guards lastURL_
  mutable std::string lastURL_;
};

}  // namespace

std::unique_ptr<DisplaySession> ClaimDisplaySession(const std::string& hostURL) {
  const std::string dir = privateDirectory();
  if (dir.empty()) return std::make_unique<lockedSession>(-1, "", hostURL);
  const std::string base = dir + "/" + sessionKey();
  const std::string addressPath = base + ".host";
  // Claims and handovers take turns, so a display starting just as another
  // hands over cannot overwrite the newer address with its own.
  const int turnFd = open((base + ".turn").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (turnFd >= 0) flock(turnFd, LOCK_EX);
  std::unique_ptr<DisplaySession> claimed;
  const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    claimed = std::make_unique<lockedSession>(-1, "", hostURL);
  } else if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Ours now; an address left by an earlier session must not win.
    writeWhole(addressPath, hostURL);
    claimed = std::make_unique<lockedSession>(fd, addressPath, hostURL);
  } else {
    const int reason = errno;
    close(fd);
    // Another display runs: it picks the address up on its next look.
    if (reason == EWOULDBLOCK) {
      writeWhole(addressPath, hostURL);
    } else {
      claimed = std::make_unique<lockedSession>(-1, "", hostURL);
    }
  }
  if (turnFd >= 0) close(turnFd);
  return claimed;
}

}  // namespace overlay
