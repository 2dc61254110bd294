// The QR code of the phone page's address, for the grown-up's page, which
// draws it from rows of modules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// One string per row of the code, '1' for a dark module and '0' for a
// light one, without the quiet zone; empty for an empty or unencodable text.
std::vector<std::string> JoinQrRows(std::string_view address);

}  // namespace host
