// SHA-256 through OpenSSL's libcrypto.
#include "host/platform/sha256.h"

#include <openssl/evp.h>

namespace host {

std::optional<Sha256Digest> computeSha256(std::span<const unsigned char> data) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // EVP_Digest returns 1 on success; the length check makes sure that the whole 32-byte array was
  // filled before it is returned.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace host
