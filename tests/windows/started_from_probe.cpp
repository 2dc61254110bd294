// Stand-in display program for the Windows launcher tests: writes the path
// it was started from into the file named by GKA_PROBE_OUT, then exits.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  const char* outPath = std::getenv("GKA_PROBE_OUT");
  if (outPath == nullptr) return 2;
  wchar_t self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return 3;
  char utf8[4 * MAX_PATH + 4];
  const int size = WideCharToMultiByte(CP_UTF8, 0, self, static_cast<int>(length), utf8,
                                       sizeof(utf8), nullptr, nullptr);
  const std::string tempPath = std::string(outPath) + ".part";
  std::FILE* out = std::fopen(tempPath.c_str(), "wb");
  if (out == nullptr) return 4;
  std::fwrite(utf8, 1, static_cast<std::size_t>(size), out);
  std::fclose(out);
  // Appears whole, so the test never reads a half-written path.
  return MoveFileExA(tempPath.c_str(), outPath, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
