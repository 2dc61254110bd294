// The colours of the display's cards (the join card, the lobby, the end
// card): a dark fill that reads over any desktop, a yellow edge and title,
// near-white text.
#pragma once

#include "overlay/color.h"

namespace overlay {

inline constexpr Color kCardFill{15, 23, 42, 225};
inline constexpr Color kCardEdge{250, 204, 21, 235};
inline constexpr Color kCardTitle{250, 204, 21, 255};
inline constexpr Color kCardText{241, 245, 249, 255};

}  // namespace overlay
