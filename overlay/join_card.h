// The way to the phone page on the display: while the game gathers
// players (the warm-up and the countdown after it), a card in the bottom-left corner with the
// page's address and a QR code of it, big enough to scan from the couch; during a match a small
// code in the same corner over the address on one small line, so a child
// who comes late can still join. A padlock on either says the game takes
// no new players now. With no address known nothing is drawn.
//
// The host hands the address over in the environment variable
// GLOAMFIN_JOIN_URL when it starts the display. Drawing runs on the
// frame-loop thread only, through the canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/canvas.h"  // ScreenBox

namespace overlay {

// A QR code: `size` by `size` modules, row by row, true for dark.
struct JoinCode {
  std::string address;
  int size = 0;
  std::vector<bool> dark;

  bool isDark(int x, int y) const { return dark[static_cast<size_t>(y) * size + x]; }
};

// The QR code of `address` (libqrencode, error correction level M); none
// for an empty address or one too long to encode.
std::optional<JoinCode> MakeJoinCode(std::string_view address);

// The code of the address in GLOAMFIN_JOIN_URL, made on the first call;
// null when the variable is unset or empty.
const JoinCode* JoinCodeFromEnvironment();

// Whether the phase is one in which the game gathers players: the warm-up,
// and the countdown that the second child's join starts at once.
bool GathersPlayers(std::string_view phase);

// Draws the card (while the game gathers players), the small corner code
// (any other phase) or, with no phase (no game linked), nothing, in the
// bottom-left corner of `area` (the window's part the desktop leaves free),
// its sizes (given for 1080 lines) times the display's UI scale `scale`;
// the box it took.
ScreenBox DrawJoinCard(Canvas& screen, const JoinCode& code, std::string_view phase,
                       const ScreenBox& area, float scale, bool locked = false);

}  // namespace overlay
