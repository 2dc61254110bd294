// Child processes of the host: started detached; the system collects their
// exit, so the host keeps no thread or handle for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// This process's environment ("NAME=value" entries) with `name`=`value`
// appended last; any inherited entry of that name is left out, so the child
// sees only the new value.
std::vector<std::string> environmentWithLast(std::string_view name, std::string_view value);

// Starts `program` with no arguments and exactly `environment`, without
// waiting for it. The child inherits only the standard streams (never the
// host's sockets) and the host's working directory. It is not left as the
// host's child (on POSIX a go-between starts it), so its exit needs no
// waiting; the host never ends it. Returns true when the process started.
bool startDetachedProcess(const std::string& program, const std::vector<std::string>& environment);

#if !defined(_WIN32)
// The same for a program file already open at `programFd` (for reading),
// which is what gets started, whatever its path names by then; `program`
// is only the name the child sees as its own. The descriptor stays the
// caller's. A script (a file starting "#!") keeps the descriptor open in its
// interpreter, which reads the script through it; any other program
// inherits only the standard streams.
bool startDetachedProcessFromFile(int programFd, const std::string& program,
                                  const std::vector<std::string>& environment);
#endif

}  // namespace host
