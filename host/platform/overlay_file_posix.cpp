// The display program's file on POSIX systems.
//
// Every step works through descriptors relative to a directory opened once,
// and only in directories where no other (non-root) user can rename or
// replace entries: so the file checked here is the file that gets started.
#include "host/platform/overlay_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace host {
namespace {

constexpr mode_t writableByOthers = S_IWGRP | S_IWOTH;
constexpr int tempNameAttempts = 16;

// Closes a descriptor at scope end.
struct ownedFd {
  int fd = -1;
  explicit ownedFd(int descriptor) : fd(descriptor) {}
  ownedFd(const ownedFd&) = delete;
  ownedFd& operator=(const ownedFd&) = delete;
  ~ownedFd() {
    if (fd >= 0) close(fd);
  }
  bool valid() const { return fd >= 0; }
  int release() {
    const int released = fd;
    fd = -1;
    return released;
  }
};

// A directory whose entries only this user (and root) can change: owned by
// one of them, and either writable by nobody else or sticky, as /tmp is.
bool entriesProtected(const struct stat& dir) {
  const bool trustedOwner = dir.st_uid == geteuid() || dir.st_uid == 0;
  const bool othersCannotRename =
      (dir.st_mode & writableByOthers) == 0 || (dir.st_mode & S_ISVTX) != 0;
  return S_ISDIR(dir.st_mode) && trustedOwner && othersCannotRename;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool readExactly(int fd, std::vector<unsigned char>& content, std::size_t expected) {
  // One spare byte shows a file that grew after fstat.
  content.resize(expected + 1);
  std::size_t total = 0;
  while (total < content.size()) {
    const ssize_t got = read(fd, content.data() + total, content.size() - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  content.resize(total);
  return total == expected;
}

bool writeAll(int fd, std::span<const unsigned char> data) {
  std::size_t total = 0;
  while (total < data.size()) {
    const ssize_t put = write(fd, data.data() + total, data.size() - total);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    total += static_cast<std::size_t>(put);
  }
  return true;
}

// The existing file may be started as it is: a regular file of ours that
// nobody else can write, runnable by us, whose content hashes to the image's
// digest. It is judged through the opened descriptor, never by name alone,
// and that descriptor is handed back (or -1) for starting the file.
int openReusable(int dirFd, const std::string& fileName, std::size_t imageSize,
                 const Sha256Digest& digest) {
  ownedFd file(openat(dirFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) return -1;
  struct stat info {};
  if (fstat(file.fd, &info) != 0) return -1;
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & writableByOthers) != 0 || (info.st_mode & S_IXUSR) == 0 ||
      static_cast<std::size_t>(info.st_size) != imageSize) {
    return -1;
  }
  std::vector<unsigned char> content;
  if (!readExactly(file.fd, content, imageSize)) return -1;
  const std::optional<Sha256Digest> found = computeSha256(content);
  return found && *found == digest ? file.release() : -1;
}

std::string randomSuffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 2);
  std::string suffix(10, 'x');
  for (char& letter : suffix) letter = alphabet[pick(device)];
  return suffix;
}

// Writes the image to a new, exclusively created file beside `fileName` and
// renames it over that name, so no one ever sees a half-written program.
// Returns a read-only descriptor of the file written, or -1.
int writeAndRename(int dirFd, const std::string& fileName, std::span<const unsigned char> image,
                   const Sha256Digest& digest) {
  std::string tempName;
  int fd = -1;
  for (int attempt = 0; attempt < tempNameAttempts && fd < 0; ++attempt) {
    tempName = "." + fileName + "." + randomSuffix();
    fd =
        openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  ownedFd file(fd);
  struct stat written {};
  // fchmod sets the bits exactly, whatever the umask.
  const bool complete =
      fchmod(file.fd, 0700) == 0 && writeAll(file.fd, image) && fstat(file.fd, &written) == 0;
  if (!complete || renameat(dirFd, tempName.c_str(), dirFd, fileName.c_str()) != 0) {
    unlinkat(dirFd, tempName.c_str(), 0);
    return -1;
  }
  // A program cannot be started while a descriptor writes to it: the one it
  // starts from reads. Only this user can write the file, and the directory
  // lets no one else rename it, so the inode written is the content written.
  ownedFd placed(openat(dirFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat placedInfo {};
  if (placed.valid() && fstat(placed.fd, &placedInfo) == 0 && sameFile(placedInfo, written))
    return placed.release();
  // Another run of this build may have renamed its own copy in meanwhile.
  return openReusable(dirFd, fileName, image.size(), digest);
}

// Provides the verified file under `fileName` in the directory as a
// read-only descriptor, or -1 when that name is held by another user or
// cannot be replaced.
int placeInDirectory(int dirFd, const std::string& fileName, std::span<const unsigned char> image,
                     const Sha256Digest& digest) {
  struct stat existing {};
  if (fstatat(dirFd, fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    // Another user's file is neither started nor taken over.
    if (existing.st_uid != geteuid()) return -1;
    const int reused = openReusable(dirFd, fileName, image.size(), digest);
    if (reused >= 0) return reused;
  } else if (errno != ENOENT) {
    return -1;
  }
  return writeAndRename(dirFd, fileName, image, digest);
}

int openProtectedDirectory(const std::filesystem::path& dir) {
  // The temporary directory itself may be reached through a symlink.
  ownedFd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (!dirFd.valid() || fstat(dirFd.fd, &info) != 0 || !entriesProtected(info)) return -1;
  return dirFd.release();
}

// This user's own directory beneath the temporary one: not a symlink, ours,
// and closed to everyone else.
int openPrivateDirectory(int parentFd, const std::string& name) {
  const bool created = mkdirat(parentFd, name.c_str(), 0700) == 0;
  if (!created && errno != EEXIST) return -1;
  ownedFd dirFd(openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dirFd.valid()) return -1;
  // A directory made just now gets its bits exactly, whatever the umask.
  if (created && fchmod(dirFd.fd, 0700) != 0) return -1;
  struct stat info {};
  if (fstat(dirFd.fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 0777) != 0700) {
    return -1;
  }
  return dirFd.release();
}

std::string privateDirectoryName() { return "gloamfin_kids_" + std::to_string(geteuid()); }

}  // namespace

std::filesystem::path userTempDirectory() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  if (fromEnvironment != nullptr) {
    std::filesystem::path dir(fromEnvironment);
    if (dir.is_absolute()) return dir;
  }
  return "/tmp";
}

std::string placeOverlayFile(const std::filesystem::path& tempDir, const std::string& fileName,
                             std::span<const unsigned char> image, const Sha256Digest& digest,
                             int& verifiedFd) {
  verifiedFd = -1;
  ownedFd tempFd(openProtectedDirectory(tempDir));
  if (!tempFd.valid()) return {};
  verifiedFd = placeInDirectory(tempFd.fd, fileName, image, digest);
  if (verifiedFd >= 0) return (tempDir / fileName).string();

  const std::string privateName = privateDirectoryName();
  ownedFd privateFd(openPrivateDirectory(tempFd.fd, privateName));
  if (privateFd.valid()) verifiedFd = placeInDirectory(privateFd.fd, fileName, image, digest);
  if (verifiedFd >= 0) return (tempDir / privateName / fileName).string();
  return {};
}

std::string placeOverlayFile(const std::filesystem::path& tempDir, const std::string& fileName,
                             std::span<const unsigned char> image, const Sha256Digest& digest) {
  int verifiedFd = -1;
  std::string path = placeOverlayFile(tempDir, fileName, image, digest, verifiedFd);
  ownedFd closeAtEnd(verifiedFd);
  return path;
}

}  // namespace host
