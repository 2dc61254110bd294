// Stand-in display program for the launcher tests: records the environment
// it was started with, in order, the descriptors it inherited and its parent
// process, into the file named by GKA_PROBE_OUT, then exits.
#include <dirent.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main() {
  const char* outPath = std::getenv("GKA_PROBE_OUT");
  if (outPath == nullptr) return 2;
  // Listed before anything else is opened, so only inherited ones show.
  std::string descriptors;
  if (DIR* fdDir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(fdDir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == std::to_string(dirfd(fdDir))) continue;
      descriptors += "fd " + name + "\n";
    }
    closedir(fdDir);
  }
  const std::string tempPath = std::string(outPath) + ".part";
  std::FILE* out = std::fopen(tempPath.c_str(), "w");
  if (out == nullptr) return 3;
  for (char** entry = environ; *entry != nullptr; ++entry) std::fprintf(out, "env %s\n", *entry);
  std::fputs(descriptors.c_str(), out);
  std::fprintf(out, "parent %d\n", static_cast<int>(getppid()));
  std::fclose(out);
  // Appears whole, so the test never reads a half-written record.
  return std::rename(tempPath.c_str(), outPath) == 0 ? 0 : 4;
}
