/*
 * Raises the soft descriptor limit to the hard one; /dev/null serves as the spare.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "host/platform/open_file_limit.h"

namespace host {

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void SpareDescriptor::release() {
  if (fd_ >= 0) ::close(fd_);
  // Without this, a second release could close a reused number.
  fd_ = -1;
}

void SpareDescriptor::take() {
  // A failed open leaves -1, so later calls retry.
  if (fd_ < 0) fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

}  // namespace host
