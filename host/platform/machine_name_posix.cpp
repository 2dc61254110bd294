/*
 * Reads the name into a zeroed buffer whose last byte is withheld, so the text stays terminated.
 */
#include <unistd.h>

#include <climits>

#include "host/platform/machine_name.h"

namespace host {

std::string MachineName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace host
