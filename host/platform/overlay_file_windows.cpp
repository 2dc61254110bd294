// The display program's file on Windows.
//
// The user's temporary directory lies in the user's profile, closed to other
// users by its access list, so the checks here are about content: a file is
// reused only when, read through a handle that is no reparse point, it
// hashes to the image's digest; otherwise a fresh copy replaces it.
#include "host/platform/overlay_file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace host {
namespace {

constexpr int tempNameAttempts = 16;

// Paths travel as UTF-8 through the rest of the host.
std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Closes a handle at scope end.
struct ownedHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  explicit ownedHandle(HANDLE opened) : handle(opened) {}
  ownedHandle(const ownedHandle&) = delete;
  ownedHandle& operator=(const ownedHandle&) = delete;
  ~ownedHandle() {
    if (valid()) CloseHandle(handle);
  }
  bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
};

bool readExactly(HANDLE file, std::vector<unsigned char>& content, std::size_t expected) {
  // One spare byte shows a file that grew after its size was read.
  content.resize(expected + 1);
  std::size_t total = 0;
  while (total < content.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - total, 1u << 20));
    DWORD got = 0;
    if (!ReadFile(file, content.data() + total, want, &got, nullptr)) return false;
    if (got == 0) break;
    total += got;
  }
  if (total != expected) return false;
  // Drop the spare byte: the digest is taken over the file's bytes only.
  content.resize(expected);
  return true;
}

bool writeAll(HANDLE file, std::span<const unsigned char> data) {
  std::size_t total = 0;
  while (total < data.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - total, 1u << 20));
    DWORD put = 0;
    if (!WriteFile(file, data.data() + total, want, &put, nullptr) || put == 0) return false;
    total += put;
  }
  return true;
}

// Opens `path` for reading with writers and deleters shut out while the
// handle lives (no reparse point followed); invalid when it cannot.
HANDLE openLocked(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// True when the file open at `file` is a plain file holding exactly the
// bytes whose digest is `digest`.
bool holdsImage(HANDLE file, std::size_t imageSize, const Sha256Digest& digest) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  const ULONGLONG size = (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      size != imageSize) {
    return false;
  }
  std::vector<unsigned char> content;
  if (!readExactly(file, content, imageSize)) return false;
  const std::optional<Sha256Digest> found = computeSha256(content);
  return found && *found == digest;
}

bool reusable(const std::filesystem::path& path, std::size_t imageSize,
              const Sha256Digest& digest) {
  // Writers are shut out while the content is judged.
  ownedHandle file(openLocked(path));
  return file.valid() && holdsImage(file.handle, imageSize, digest);
}

std::wstring randomSuffix() {
  static constexpr wchar_t alphabet[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<int> pick(
      0, static_cast<int>(sizeof(alphabet) / sizeof(alphabet[0])) - 2);
  std::wstring suffix(10, L'x');
  for (wchar_t& letter : suffix) letter = alphabet[pick(device)];
  return suffix;
}

// Writes the image to a new file beside the target and moves it over the
// target, so no one ever sees a half-written program.
bool writeAndReplace(const std::filesystem::path& dir, const std::wstring& fileName,
                     std::span<const unsigned char> image) {
  std::filesystem::path tempPath;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < tempNameAttempts && created == INVALID_HANDLE_VALUE; ++attempt) {
    tempPath = dir / (L"." + fileName + L"." + randomSuffix());
    created = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  if (created == INVALID_HANDLE_VALUE) return false;
  bool complete = false;
  {
    ownedHandle file(created);
    complete = writeAll(file.handle, image);
  }
  const std::filesystem::path target = dir / fileName;
  if (!complete || !MoveFileExW(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(tempPath.c_str());
    return false;
  }
  return true;
}

bool placeInDirectory(const std::filesystem::path& dir, const std::wstring& fileName,
                      std::span<const unsigned char> image, const Sha256Digest& digest) {
  if (reusable(dir / fileName, image.size(), digest)) return true;
  return writeAndReplace(dir, fileName, image);
}

// A directory of our own beneath the temporary one, never a reparse point.
bool privateDirectoryReady(const std::filesystem::path& dir) {
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

std::wstring privateDirectoryName() {
  wchar_t user[256];
  DWORD length = static_cast<DWORD>(sizeof(user) / sizeof(user[0]));
  if (!GetUserNameW(user, &length) || length <= 1) return L"gloamfin_kids_user";
  return L"gloamfin_kids_" + std::wstring(user, length - 1);
}

}  // namespace

std::filesystem::path userTempDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0])), buffer);
  if (length == 0 || length > MAX_PATH) return {};
  return std::filesystem::path(std::wstring(buffer, length));
}

std::filesystem::path runningProgramDirectory() {
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return {};
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path();
}

std::string openInstalledOverlay(const std::filesystem::path& dir, const std::string& fileName,
                                 std::span<const unsigned char> image, const Sha256Digest& digest,
                                 std::shared_ptr<void>& heldOpen) {
  const std::filesystem::path path = dir / std::wstring(fileName.begin(), fileName.end());
  const HANDLE opened = openLocked(path);
  if (opened == INVALID_HANDLE_VALUE) return {};
  // Starting the program opens it for reading and running, which the lock
  // allows; it keeps the checked content in place until then.
  std::shared_ptr<void> handle(opened, [](void* file) { CloseHandle(file); });
  if (!holdsImage(opened, image.size(), digest)) return {};
  heldOpen = std::move(handle);
  return utf8Of(path);
}

std::string placeOverlayFile(const std::filesystem::path& tempDir, const std::string& fileName,
                             std::span<const unsigned char> image, const Sha256Digest& digest) {
  if (tempDir.empty()) return {};
  // File names here are plain ASCII, so the narrow form widens as is.
  const std::wstring wideName(fileName.begin(), fileName.end());
  if (placeInDirectory(tempDir, wideName, image, digest)) return utf8Of(tempDir / wideName);
  const std::filesystem::path privateDir = tempDir / privateDirectoryName();
  if (privateDirectoryReady(privateDir) && placeInDirectory(privateDir, wideName, image, digest)) {
    return utf8Of(privateDir / wideName);
  }
  return {};
}

}  // namespace host
