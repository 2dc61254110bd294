// EffectRegistry: the display's short-lived effects (popups, bursts,
// confetti, the wall flash and whatever joins them), one list per kind,
// handled alike.
//
// A kind is one record type that says everything about itself: what an
// event makes of it (`takeIn`), how it ages by one tick and when it is gone
// (`ageOneTick`), where it is drawn among the frame's layers (`layer`) and
// whether it outlives a lost hub (`outlivesHub`). Its drawing is one
// `drawEffects` overload beside the scene renderer's other layers. The
// registry turns these into the intake, the ageing, the clearing and the
// frame's copy, so a new kind is one record in the registered list plus its
// drawing. A kind missing any part does not compile, nor does one left out
// of the list (its drawing goes unused, which the display's build refuses).
//
// Not thread-safe: the owner guards it (OverlayGame under `mu`).
#pragma once

#include <concepts>
#include <cstddef>
#include <tuple>
#include <vector>

#include "types/records.h"

namespace overlay {

// The frame's layers an effect may sit in, drawn in this order between the
// arena's own objects.
enum class EffectLayer {
  underArena,     // below everything the snapshot holds
  underFighters,  // over the arena's objects, below the players and the boss
  overFighters,   // over the players and the boss, below the banner
};

template <class Kind>
concept EffectKind = std::copyable<Kind> &&
    requires(Kind effect, const types::ArenaEvent& event, std::vector<Kind>& list) {
  { Kind::takeIn(event, list) } -> std::same_as<void>;
  { effect.ageOneTick() } -> std::same_as<bool>;  // false: the effect is over
  { Kind::layer } -> std::convertible_to<EffectLayer>;
  { Kind::outlivesHub } -> std::convertible_to<bool>;
};

template <EffectKind... Kinds>
class EffectRegistry {
 public:
  template <EffectKind Kind>
  std::vector<Kind>& list() {
    return std::get<std::vector<Kind>>(lists);
  }
  template <EffectKind Kind>
  const std::vector<Kind>& list() const {
    return std::get<std::vector<Kind>>(lists);
  }

  // What one new event makes, in every kind.
  void takeIn(const types::ArenaEvent& event) { (Kinds::takeIn(event, list<Kinds>()), ...); }

  // One frame-loop tick for every effect; the ones that are over go.
  void ageOneTick() {
    (std::erase_if(list<Kinds>(), [](Kinds& effect) { return !effect.ageOneTick(); }), ...);
  }

  // The hub is gone: only the kinds that outlive it stay.
  void hubLost() { ((Kinds::outlivesHub ? void() : list<Kinds>().clear()), ...); }

  // Calls `visit` with each kind's list, in the registered order.
  template <class Visit>
  void forEachKind(Visit&& visit) const {
    (visit(list<Kinds>()), ...);
  }

  size_t size() const { return (list<Kinds>().size() + ... + size_t{0}); }

 private:
  std::tuple<std::vector<Kinds>...> lists;
};

}  // namespace overlay
