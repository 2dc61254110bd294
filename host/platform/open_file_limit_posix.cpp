/*
 * Lifts the soft limit to the hard one, which needs no extra privilege.
 */
#include <sys/resource.h>

#include "host/platform/open_file_limit.h"

namespace host {

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace host
