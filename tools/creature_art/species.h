#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color.h"
#include "types/game_words.h"

namespace creature_art {

// How the creature stands: upright on two feet, on four legs, a round
// body that is its own head, or a bird with a beak and wings.
enum class BodyPlan { Biped, Quadruped, Blob, Bird };

enum class EarKind { None, Pointy, Round, Long, Fin, Leaf, Tuft, Antenna };
enum class TailKind { None, Thin, Bolt, Flame, Fluffy, Fin, Leaf };
enum class HornKind { None, Single, Pair, Crest };
enum class WingKind { None, Small, Big, Bug };
enum class EyeKind { Round, Big, Fierce, Sleepy };

// Smaller parts that any body plan may carry.
enum class Extra {
  Sprout,    // stem with two leaves on top of the head
  Shell,     // dome on the back
  Spikes,    // a ridge of spikes down the back
  Mane,      // ruff around the head
  Snout,     // muzzle in the belly colour
  Tusks,     // two tusks beside the muzzle
  Ribbons,   // bows beside the ears
  Flower,    // a blossom on the back
  Tuft,      // flame or feather tuft on the crown
  Tails,     // two extra tails fanned beside the main one
  Fists,     // big round hands
  Headband,  // band around the forehead
  Eggshell,  // the lower half in a cracked shell
  Cheeks,    // round red cheek patches
  Tips,      // ear and tail tips in the accent colour
};

// The genes of one species, read from one line of species.txt. An evolved
// form names its parent and starts from the parent's resolved genes.
struct SpeciesGenes {
  std::string key;
  std::string aliasOf;  // non-empty: this sheet is a byte copy of that species
  std::string parent;
  std::string_view element = types::element::normal;  // an entry of types::elementNames
  int stage = 1;
  int cellSize = 32;
  BodyPlan plan = BodyPlan::Biped;
  EarKind ears = EarKind::None;
  TailKind tail = TailKind::None;
  HornKind horns = HornKind::None;
  WingKind wings = WingKind::None;
  EyeKind eyes = EyeKind::Round;
  std::vector<Extra> extras;
  Rgb mainColor;
  Rgb bellyColor;
  Rgb accentColor;

  bool has(Extra extra) const;
};

// Reads species.txt: one species per line, "key name=value ...", '#'
// comments. Parents must come before their evolved forms. On a malformed
// line returns nothing and puts the reason in error.
std::optional<std::vector<SpeciesGenes>> LoadSpecies(const std::string& path, std::string& error);

}  // namespace creature_art
