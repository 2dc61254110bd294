// SHA-256 through Windows CNG (bcrypt).
#include "host/platform/sha256.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>

#include <limits>

namespace host {
namespace {

// Owns an algorithm provider and a hash object for one digest computation.
struct cngHash {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~cngHash() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

std::optional<Sha256Digest> computeSha256(std::span<const unsigned char> data) {
  cngHash cng;
  if (!succeeded(
          BCryptOpenAlgorithmProvider(&cng.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return std::nullopt;
  }
  // A null hash-object buffer lets CNG manage that memory itself (Windows 7 and later).
  if (!succeeded(BCryptCreateHash(cng.algorithm, &cng.hash, nullptr, 0, nullptr, 0, 0))) {
    return std::nullopt;
  }
  // BCryptHashData takes a 32-bit length, so large inputs go in slices.
  const unsigned char* next = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ULONG slice = static_cast<ULONG>(
        left < std::numeric_limits<ULONG>::max() ? left : std::numeric_limits<ULONG>::max());
    if (!succeeded(BCryptHashData(cng.hash, const_cast<PUCHAR>(next), slice, 0))) {
      return std::nullopt;
    }
    next += slice;
    left -= slice;
  }
  Sha256Digest digest{};
  if (!succeeded(BCryptFinishHash(cng.hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace host
