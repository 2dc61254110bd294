// The process's limit on open files: every connection holds one, and the
// usual default (1 024) is far below what a party of phones and a few stuck
// connections may need.
#pragma once

namespace host {

// Raises the limit to the highest the system allows this process. Nothing
// happens where there is no such limit or it cannot be raised.
void RaiseOpenFileLimit();

}  // namespace host
