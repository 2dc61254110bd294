// The display program's file on disk: found or written so that only content
// equal to the host's own image is ever handed out for starting.
#pragma once

#include "host/platform/sha256.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace host {

// The user's temporary directory as the platform reports it.
std::filesystem::path userTempDirectory();

// Path of a file named `fileName` whose content has been verified to equal
// `image` (whose digest is `digest`), or "" when none could be provided
// safely. The file in `tempDir` is reused only when it belongs to this user,
// nobody else may write it and its digest matches; otherwise a fresh copy
// replaces it atomically. When that name is held by someone else or cannot be
// replaced, the file goes into this user's private directory beneath
// `tempDir` instead.
std::string placeOverlayFile(const std::filesystem::path& tempDir, const std::string& fileName,
                             std::span<const unsigned char> image, const Sha256Digest& digest);

#if defined(_WIN32)
// The folder of the running program's file.
std::filesystem::path runningProgramDirectory();

// Path of `dir`/`fileName` when its content equals `image` (digest
// `digest`), with `heldOpen` keeping that file open so that nobody can
// write, replace or delete it until it is released; "" when there is no
// such file or its content differs. Writes nothing.
std::string openInstalledOverlay(const std::filesystem::path& dir, const std::string& fileName,
                                 std::span<const unsigned char> image, const Sha256Digest& digest,
                                 std::shared_ptr<void>& heldOpen);
#else
// The same, and `verifiedFd` receives a read-only, close-on-exec descriptor
// of the very file whose content was verified (-1 with ""), for starting it
// without going through its name again. The caller closes it.
std::string placeOverlayFile(const std::filesystem::path& tempDir, const std::string& fileName,
                             std::span<const unsigned char> image, const Sha256Digest& digest,
                             int& verifiedFd);
#endif

}  // namespace host
