// SHA-256 of a byte range, through the platform's crypto library.
#pragma once

#include <array>
#include <optional>
#include <span>

namespace host {

using Sha256Digest = std::array<unsigned char, 32>;

// The digest of `data`, or nothing when the crypto library failed.
std::optional<Sha256Digest> computeSha256(std::span<const unsigned char> data);

}  // namespace host
