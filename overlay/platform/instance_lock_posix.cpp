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
#include <string>

#include "overlay/platform/instance_handover.h"
#include "overlay/platform/instance_lock.h"

namespace overlay {
namespace {

// A directory only this user can enter; empty when there is none we trust.
std::string privateDirectory() {
  auto trusted = [](const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
  };
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime == '/' && trusted(runtime)) {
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
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// A session that holds the lock file open for the life of the display:
// that is the lock. Without a file (-1) it holds nothing.
std::unique_ptr<DisplaySession> sessionHolding(int lockFd, const std::string& addressPath,
                                               const std::string& url) {
  std::function<void()> release;
  if (lockFd >= 0) release = [lockFd] { close(lockFd); };
  return std::make_unique<handoverSession>(std::move(release), addressPath, url);
}

}  // namespace

bool readHandoverFile(const std::filesystem::path& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char chunk[512];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= kLongestAddress)
    text.append(chunk, got);
  close(fd);
  return got >= 0;
}

std::unique_ptr<DisplaySession> ClaimDisplaySession(const std::string& hostURL) {
  const std::string dir = privateDirectory();
  if (dir.empty()) return sessionHolding(-1, "", hostURL);
  const std::string base = dir + "/" + sessionKey();
  const std::string addressPath = base + ".host";
  // Claims and handovers take turns, so a display starting just as another
  // hands over cannot overwrite the newer address with its own.
  const int turnFd =
      open((base + ".turn").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (turnFd >= 0) flock(turnFd, LOCK_EX);
  std::unique_ptr<DisplaySession> claimed;
  const int fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    claimed = sessionHolding(-1, "", hostURL);
  } else if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Ours now; an address left by an earlier session must not win.
    writeWhole(addressPath, hostURL);
    claimed = sessionHolding(fd, addressPath, hostURL);
  } else {
    const int reason = errno;
    close(fd);
    // Another display runs: it picks the address up on its next look.
    if (reason == EWOULDBLOCK) {
      writeWhole(addressPath, hostURL);
    } else {
      claimed = sessionHolding(-1, "", hostURL);
    }
  }
  if (turnFd >= 0) close(turnFd);
  return claimed;
}

}  // namespace overlay
