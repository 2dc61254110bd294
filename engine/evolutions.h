// Which species evolves into which. The engine evolves a fighter by it; the
// sprite tests read it to check that every evolved form looks bigger.
#pragma once

#include <array>
#include <string_view>

namespace engine {

struct evolution {
  std::string_view from, into;
};

// A species not listed cannot evolve.
inline constexpr std::array<evolution, 26> evolutions{{
    {"sparkit", "boltail"},       {"boltail", "thundermaw"},
    {"embercub", "blazewyrm"},    {"scorchling", "blazewyrm"},
    {"drizzlet", "torrentshell"}, {"tidetusk", "torrentshell"},
    {"sproutle", "bloomback"},    {"leafhorn", "bloomback"},
    {"fluffkit", "ribbonfae"},    {"cindlet", "pyrotalon"},
    {"flarekick", "pyrotalon"},   {"bogfin", "quagmaul"},
    {"silthop", "quagmaul"},      {"greenskink", "thornking"},
    {"bladeskink", "thornking"},  {"glimcub", "arclion"},
    {"pulselynx", "arclion"},     {"eggbud", "wingbud"},
    {"fernslip", "vineglide"},    {"ashhog", "cinderboar"},
    {"shellotter", "tidewarden"}, {"sapshell", "forestcrag"},
    {"mosshull", "forestcrag"},   {"frostchick", "glacierlord"},
    {"shadekit", "illusionfox"},  {"shadekit_vesper", "illusionfox_vesper"},
}};

}  // namespace engine
