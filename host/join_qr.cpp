/*
 * Has libqrencode pick the smallest symbol that fits at error correction level M, then copies it
 * into text rows.
 */
#include "host/join_qr.h"

#include <qrencode.h>

namespace host {

std::vector<std::string> JoinQrRows(std::string_view address) {
  std::vector<std::string> rows;
  if (address.empty()) return rows;
  const std::string text(address);
  QRcode* qr = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
  if (qr == nullptr) return rows;
  const auto width = static_cast<std::size_t>(qr->width);
  rows.resize(width, std::string(width, '0'));
  for (std::size_t y = 0; y < width; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // The library keeps other flags in the higher bits; only the lowest means dark.
      if ((qr->data[y * width + x] & 1) != 0) rows[y][x] = '1';
    }
  }
  QRcode_free(qr);
  return rows;
}

}  // namespace host
