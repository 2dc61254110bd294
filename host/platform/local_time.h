// The local calendar time of a moment, as the system's time zone has it.
#pragma once

#include <ctime>

namespace host {

std::tm LocalTime(std::time_t moment);

}  // namespace host
