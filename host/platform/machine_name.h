// The operating system's name for this machine.
#pragma once

#include <string>

namespace host {

// Empty when the system cannot tell.
std::string MachineName();

}  // namespace host
