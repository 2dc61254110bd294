// The screens around a match, over the arena: the lobby, every joined
// child with their creature, name and element colour beside the join card
// while the game gathers players; and the end card, the winner and the ranking of
// every player by the rule that decided the match, centred through the end
// phase. Sizes are pixels at 1080 window lines times the UI scale `ui`.
// Frame-loop thread only, through the canvas.
#pragma once

#include "overlay/canvas.h"  // ScreenBox
#include "overlay/color.h"
#include "overlay/party_state.h"
#include "types/records.h"

namespace overlay {

class OverlayGame;

// How a creature whose child is away is drawn: dim and grey.
inline constexpr ColorScale kAwayTint{0.45f, 0.45f, 0.5f, 0.7f};

// The lobby with its bottom-left corner at (left, bottom), as many tiles
// wide as fit before the right edge of `area` (the window's part the
// desktop leaves free); players who are away are greyed, and a padlock
// shows while no new players may join. The box it took; nothing without
// players.
ScreenBox DrawLobby(Canvas& screen, OverlayGame& game, const types::ArenaSnapshot& scene,
                    const PartyState& party, float ui, const ScreenBox& area, float left,
                    float bottom);

// The end card in the middle of `area`, at most most of its height.
void DrawEndCard(Canvas& screen, OverlayGame& game, const types::ArenaSnapshot& scene, float ui,
                 const ScreenBox& area);

}  // namespace overlay
