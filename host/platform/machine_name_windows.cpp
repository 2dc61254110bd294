#include <windows.h>

#include "host/platform/machine_name.h"

namespace host {

// Asked for in UTF-16 and handed on as UTF-8: the ANSI form would garble a
// name with letters outside the local code page, and the JSON texts that
// carry it are UTF-8.
std::string MachineName() {
  wchar_t name[256] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) return "";
  const int wide = static_cast<int>(size);
  const int length = WideCharToMultiByte(CP_UTF8, 0, name, wide, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return "";
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, wide, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace host
