// Windows form of the display session lock: a named mutex in the session's
// own namespace ("Local\"), so each logged-on user's desktop gets its
// display. The object lives while a handle to it is open; the display holds
// one for its whole life, and when it ends or crashes Windows closes the
// handle and the name is free again.
//
// The address handover is a small file in the user's local application
// data, one per session, replaced whole so a reader never sees half of it.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "overlay/platform/instance_handover.h"
#include "overlay/platform/instance_lock.h"

namespace overlay {
namespace {

DWORD sessionId() {
  DWORD id = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &id)) id = 0;
  return id;
}

// %LOCALAPPDATA%\Gloamfin Kids Arena, made when missing; empty when none.
std::wstring privateDirectory() {
  PWSTR base = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base) != S_OK) {
    CoTaskMemFree(base);
    return L"";
  }
  std::wstring dir = std::wstring(base) + L"\\Gloamfin Kids Arena";
  CoTaskMemFree(base);
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return L"";
  return dir;
}

bool writeWhole(const std::wstring& path, const std::string& text) {
  const std::wstring temporary = path + L"." + std::to_wstring(GetCurrentProcessId());
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  CloseHandle(file);
  if (!whole || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

// A session that keeps the mutex handle open for the life of the display:
// that is the lock. Without a handle it holds nothing.
std::unique_ptr<DisplaySession> sessionHolding(HANDLE held, const std::wstring& addressPath,
                                               const std::string& url) {
  std::function<void()> release;
  if (held) release = [held] { CloseHandle(held); };
  return std::make_unique<handoverSession>(std::move(release), addressPath, url);
}

}  // namespace

bool readHandoverFile(const std::filesystem::path& path, std::string& text) {
  // Shared for delete too, so a handover's replace never fails on a reader.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD wanted = kLongestAddress + 1;
  text.assign(wanted, '\0');
  DWORD got = 0;
  const bool read = ReadFile(file, text.data(), wanted, &got, nullptr);
  CloseHandle(file);
  text.resize(read ? got : 0);
  return read;
}

std::unique_ptr<DisplaySession> ClaimDisplaySession(const std::string& hostURL) {
  const std::wstring dir = privateDirectory();
  if (dir.empty()) return sessionHolding(nullptr, L"", hostURL);
  const std::wstring addressPath = dir + L"\\display-" + std::to_wstring(sessionId()) + L".host";
  // Claims and handovers take turns, so a display starting just as another
  // hands over cannot overwrite the newer address with its own.
  HANDLE turn = CreateMutexW(nullptr, FALSE, L"Local\\GloamfinKidsArena.DisplayTurn");
  if (turn) WaitForSingleObject(turn, 10000);
  std::unique_ptr<DisplaySession> claimed;
  HANDLE held = CreateMutexW(nullptr, FALSE, L"Local\\GloamfinKidsArena.Display");
  if (!held) {
    claimed = sessionHolding(nullptr, L"", hostURL);
  } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
    // Ours now; an address left by an earlier session must not win.
    writeWhole(addressPath, hostURL);
    claimed = sessionHolding(held, addressPath, hostURL);
  } else {
    // Another display runs: it picks the address up on its next look.
    CloseHandle(held);
    writeWhole(addressPath, hostURL);
  }
  if (turn) {
    ReleaseMutex(turn);
    CloseHandle(turn);
  }
  return claimed;
}

}  // namespace overlay
