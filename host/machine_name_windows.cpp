/*
 * Asks Windows for the computer's DNS host name, giving empty text on failure.
 */
#include <windows.h>

#include "host/machine_name.h"

namespace host {

std::string MachineName() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameExA(ComputerNameDnsHostname, name, &size)) return "";
  return std::string(name, size);
}

}  // namespace host
