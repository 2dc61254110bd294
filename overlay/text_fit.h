// Fitting a line of text into the room a plate or a card gives it, as
// OverlayGame::drawCenteredText lays lines out (emoji the face lacks take
// the room of their little pictures). Frame-loop thread only.
#pragma once

#include <string>
#include <string_view>

namespace overlay {

class Canvas;
struct FontFace;

// Width of the line in the face.
float lineWidth(Canvas& screen, const FontFace& face, std::string_view text);
// The text cut at a character boundary and ended with an ellipsis so that
// it fits `room`; unchanged when it already fits.
std::string fitWithEllipsis(Canvas& screen, const FontFace& face, std::string_view text,
                            float room);

}  // namespace overlay
