/*
 * Converts through localtime_s, whose Microsoft form takes the result before the moment.
 */
#include "host/platform/local_time.h"

namespace host {

std::tm LocalTime(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return local;
}

}  // namespace host
