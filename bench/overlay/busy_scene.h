// A busy arena for the headless render and the drawing benchmark: eight
// players, shots of every element, the boss with its pet and aura, popups,
// bursts, confetti and the phase banner; and a pile-up at the house.
#pragma once

#include <memory>

#include "overlay/overlay_game.h"

namespace overlay {

// Fills the display object with the busy scene; `elapsed` and the frame
// count are set to a moment in the middle of a fight.
void stageBusyScene(OverlayGame& game);

// The house corner in a guardian match: the guardian digging beside its
// house, children at every mound and at the door, loot and hit texts at
// once, with long and wide names.
void stageHouseCornerScene(OverlayGame& game);

}  // namespace overlay
