#include "host/platform/open_file_limit.h"

namespace host {

// Sockets on Windows are not bound by the C runtime's file limit.
void RaiseOpenFileLimit() {}

void SpareDescriptor::release() {}

void SpareDescriptor::take() {}

}  // namespace host
