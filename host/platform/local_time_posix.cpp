/*
 * Converts through localtime_r, which fills the caller's struct rather than shared static storage.
 */
#include "host/platform/local_time.h"

namespace host {

std::tm LocalTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace host
