// Child processes through CreateProcessW. Its handles are closed at once:
// the system keeps nothing of an ended process that no handle refers to,
// so no thread needs to wait on one that may outlive the host.
#include "host/platform/child_process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace host {
namespace {

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  }
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length,
                        nullptr, nullptr);
  }
  return utf8;
}

// Environment names are case-insensitive on Windows. Entries such as
// "=C:=C:\dir" (per-drive directories) start with '=' and are never a match.
bool entryHasName(std::wstring_view entry, std::wstring_view name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
  return CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                              static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// A command line holding only the quoted program path; the path cannot
// contain a quote on Windows.
std::wstring commandLineFor(const std::wstring& program) { return L"\"" + program + L"\""; }

// The block CreateProcessW reads: entries each ended by a NUL, then one more NUL.
std::wstring environmentBlock(const std::vector<std::string>& environment) {
  std::wstring block;
  for (const std::string& entry : environment) {
    block += widen(entry);
    block.push_back(L'\0');
  }
  if (environment.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

std::vector<std::string> environmentWithLast(std::string_view name, std::string_view value) {
  std::vector<std::string> environment;
  const std::wstring wideName = widen(name);
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      if (!entryHasName(entry, wideName)) environment.push_back(narrow(entry));
    }
    FreeEnvironmentStringsW(block);
  }
  environment.push_back(std::string(name) + "=" + std::string(value));
  return environment;
}

bool startDetachedProcess(const std::string& program, const std::vector<std::string>& environment) {
  if (program.empty()) return false;
  const std::wstring wideProgram = widen(program);
  std::wstring commandLine = commandLineFor(wideProgram);
  std::wstring block = environmentBlock(environment);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // No handle inheritance: the host's sockets stay with the host.
  if (!CreateProcessW(wideProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace host
