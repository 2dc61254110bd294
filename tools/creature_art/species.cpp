/*
 * Turns a text file of species lines into a list of resolved genes, kept in file order.
 * LoadSpecies hands each line to parseLine along with a map of the species accepted so far, and
 * both alias and parent copy a finished entry out of that map. For a line that is no alias,
 * startingGenes settles parent, element and colours first, and applyGene then lays the remaining
 * words over that base. Failures travel back through return values, and the first bad line ends
 * the whole load.
 */
#include "species.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace creature_art {
namespace {

// The tables below are const objects at namespace scope, so the arrays behind these lists live as
// long as the program.
template <typename Enum>
using NameTable = std::initializer_list<std::pair<std::string_view, Enum>>;

const NameTable<BodyPlan> planNames = {{"biped", BodyPlan::Biped},
                                       {"quadruped", BodyPlan::Quadruped},
                                       {"blob", BodyPlan::Blob},
                                       {"bird", BodyPlan::Bird}};
const NameTable<EarKind> earNames = {{"none", EarKind::None},   {"pointy", EarKind::Pointy},
                                     {"round", EarKind::Round}, {"long", EarKind::Long},
                                     {"fin", EarKind::Fin},     {"leaf", EarKind::Leaf},
                                     {"tuft", EarKind::Tuft},   {"antenna", EarKind::Antenna}};
const NameTable<TailKind> tailNames = {{"none", TailKind::None},     {"thin", TailKind::Thin},
                                       {"bolt", TailKind::Bolt},     {"flame", TailKind::Flame},
                                       {"fluffy", TailKind::Fluffy}, {"fin", TailKind::Fin},
                                       {"leaf", TailKind::Leaf}};
const NameTable<HornKind> hornNames = {{"none", HornKind::None},
                                       {"single", HornKind::Single},
                                       {"pair", HornKind::Pair},
                                       {"crest", HornKind::Crest}};
const NameTable<WingKind> wingNames = {{"none", WingKind::None},
                                       {"small", WingKind::Small},
                                       {"big", WingKind::Big},
                                       {"bug", WingKind::Bug}};
const NameTable<EyeKind> eyeNames = {{"round", EyeKind::Round},
                                     {"big", EyeKind::Big},
                                     {"fierce", EyeKind::Fierce},
                                     {"sleepy", EyeKind::Sleepy}};
const NameTable<Extra> extraNames = {
    {"sprout", Extra::Sprout},     {"shell", Extra::Shell},   {"spikes", Extra::Spikes},
    {"mane", Extra::Mane},         {"snout", Extra::Snout},   {"tusks", Extra::Tusks},
    {"ribbons", Extra::Ribbons},   {"flower", Extra::Flower}, {"tuft", Extra::Tuft},
    {"tails", Extra::Tails},       {"fists", Extra::Fists},   {"headband", Extra::Headband},
    {"eggshell", Extra::Eggshell}, {"cheeks", Extra::Cheeks}, {"tips", Extra::Tips}};

// Matches the whole name, case included, and leaves out untouched on a miss.
template <typename Enum>
bool lookUp(const NameTable<Enum>& table, std::string_view name, Enum& out) {
  for (const auto& [text, value] : table) {
    if (text == name) {
      out = value;
      return true;
    }
  }
  return false;
}

struct Palette {
  std::string_view element;
  const char* main;
  const char* belly;
  const char* accent;
};

// Starting colours of each element, used until a line gives its own.
constexpr std::array<Palette, types::elementNames.size()> elementPalettes{{
    {types::element::fire, "f0743a", "ffd9a0", "ffd23f"},
    {types::element::water, "4a9ee8", "d4ecff", "2f6fc0"},
    {types::element::grass, "5cc96b", "eaf7b8", "2f8f4a"},
    {types::element::electric, "f7d038", "fff3b8", "3f3a58"},
    {types::element::ice, "a8d8ff", "f4fbff", "5fa8e8"},
    {types::element::psychic, "c07ef0", "f6dcff", "ff8fd0"},
    {types::element::dragon, "6f5fe0", "ecdcae", "ffb040"},
    {types::element::dark, "5a5a78", "a4acc0", "e04a6a"},
    {types::element::fighting, "e8584a", "ffe0c0", "7a3a2a"},
    {types::element::normal, "e8dcc8", "fff8ee", "b08a6a"},
}};
constexpr auto elementOfPalette = [](const Palette& palette) { return palette.element; };
// The array's size alone would still let one element be listed twice and another be left out; this
// check refuses both.
static_assert(types::namesEachElementOnce(elementPalettes, elementOfPalette),
              "every element needs exactly one palette");

Palette elementPalette(std::string_view element) {
  for (const Palette& palette : elementPalettes) {
    if (palette.element == element) return palette;
  }
  // White stands in for a name that has no row. The returned element views the caller's text, not
  // a literal of the table.
  return {element, "ffffff", "ffffff", "ffffff"};
}

// Overwrites all three colours, so it has to run before a line's own main, belly and accent genes
// are applied.
void applyPalette(SpeciesGenes& genes) {
  Palette palette = elementPalette(genes.element);
  ParseHexColor(palette.main, genes.mainColor);
  ParseHexColor(palette.belly, genes.bellyColor);
  ParseHexColor(palette.accent, genes.accentColor);
}

// Adds to the extras already present, so a child keeps its parent's and cannot drop them: a parent
// with sprout and a child with "extras=sprout,tuft" give sprout and tuft. An empty list adds
// nothing and succeeds, while an empty name between two commas fails. Names before a bad one have
// already been added by then; parseLine discards the genes in that case.
bool applyExtras(std::string_view list, SpeciesGenes& genes) {
  std::stringstream stream{std::string(list)};
  std::string name;
  while (std::getline(stream, name, ',')) {
    Extra extra{};
    if (!lookUp(extraNames, name, extra)) return false;
    if (!genes.has(extra)) genes.extras.push_back(extra);
  }
  return true;
}

// Applies one "name=value" gene; false if the name or value is unknown.
bool applyGene(std::string_view name, std::string_view value, SpeciesGenes& genes) {
  if (name == "stage") {
    // The size test comes first so that value[0] is read only when it exists. A given stage
    // replaces the one derived from the parent.
    if (value.size() != 1 || value[0] < '1' || value[0] > '3') return false;
    genes.stage = value[0] - '0';
    return true;
  }
  if (name == "cell") {
    if (value != "32" && value != "48") return false;
    genes.cellSize = value == "32" ? 32 : 48;
    return true;
  }
  if (name == "plan") return lookUp(planNames, value, genes.plan);
  if (name == "ears") return lookUp(earNames, value, genes.ears);
  if (name == "tail") return lookUp(tailNames, value, genes.tail);
  if (name == "horns") return lookUp(hornNames, value, genes.horns);
  if (name == "wings") return lookUp(wingNames, value, genes.wings);
  if (name == "eyes") return lookUp(eyeNames, value, genes.eyes);
  if (name == "extras") return applyExtras(value, genes);
  if (name == "main") return ParseHexColor(value, genes.mainColor);
  if (name == "belly") return ParseHexColor(value, genes.bellyColor);
  if (name == "accent") return ParseHexColor(value, genes.accentColor);
  return false;
}

// The genes a line starts from: its parent's, one stage further on, or the
// element's plain defaults. Element and parent are read before the rest.
bool startingGenes(const std::map<std::string, std::string>& fields,
                   const std::map<std::string, SpeciesGenes>& known, SpeciesGenes& genes,
                   std::string& error) {
  if (auto parent = fields.find("parent"); parent != fields.end()) {
    auto found = known.find(parent->second);
    if (found == known.end()) {
      error = "unknown parent " + parent->second;
      return false;
    }
    // Copies everything, including the parent's own key and parent name; the next line and
    // parseLine replace those two.
    genes = found->second;
    genes.parent = parent->second;
    // A child of a stage 1 species starts at 2, and a child of a stage 3 species stays at 3.
    genes.stage = std::min(genes.stage + 1, 3);
  }
  // A child may leave out el and keep its parent's element and colours; a line without a parent
  // must give it.
  if (auto element = fields.find("el"); element != fields.end()) {
    const std::optional<std::size_t> index = types::elementIndex(element->second);
    if (!index) {
      error = "unknown element " + element->second;
      return false;
    }
    // genes.element is a view, so it must point into the static elementNames. The text in fields
    // is gone once parseLine returns.
    const std::string_view chosen = types::elementNames[*index];
    // A child that repeats its parent's element keeps the parent's colours, custom ones included.
    // The test for no parent is needed because "el=normal" equals the default element and would
    // otherwise get no palette.
    bool changed = genes.parent.empty() || chosen != genes.element;
    genes.element = chosen;
    if (changed) applyPalette(genes);
  } else if (genes.parent.empty()) {
    error = "no element";
    return false;
  }
  return true;
}

std::optional<SpeciesGenes> parseLine(const std::string& line,
                                      const std::map<std::string, SpeciesGenes>& known,
                                      std::string& error) {
  std::istringstream words(line);
  std::string key;
  words >> key;
  // The words are kept twice: fields finds alias, parent and el wherever they stand, with the last
  // duplicate winning, while ordered replays the other genes as written, so a later main replaces
  // an earlier one but repeated extras add up.
  std::vector<std::pair<std::string, std::string>> ordered;
  std::map<std::string, std::string> fields;
  for (std::string word; words >> word;) {
    auto equals = word.find('=');
    if (equals == std::string::npos) {
      error = "expected name=value: " + word;
      return std::nullopt;
    }
    // Splits at the first equals sign; a further one stays in the value.
    ordered.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    fields[ordered.back().first] = ordered.back().second;
  }
  SpeciesGenes genes;
  if (auto alias = fields.find("alias"); alias != fields.end()) {
    auto found = known.find(alias->second);
    if (found == known.end()) {
      error = "unknown alias target " + alias->second;
      return std::nullopt;
    }
    // An alias takes all genes of its target, and any others on its line are ignored without being
    // checked. The target must stand on an earlier line.
    genes = found->second;
    genes.aliasOf = alias->second;
    genes.key = key;
    return genes;
  }
  if (!startingGenes(fields, known, genes, error)) return std::nullopt;
  // Set only now, because copying a parent would overwrite it.
  genes.key = key;
  for (const auto& [name, value] : ordered) {
    // startingGenes has already used these two, and applyGene would reject them as unknown.
    if (name == "el" || name == "parent") continue;
    if (!applyGene(name, value, genes)) {
      error = "bad gene " + name + "=" + value;
      return std::nullopt;
    }
  }
  return genes;
}

}  // namespace

bool SpeciesGenes::has(Extra extra) const {
  return std::find(extras.begin(), extras.end(), extra) != extras.end();
}

// A file with no species lines gives an empty list, not a failure. On success error is left as it
// was.
std::optional<std::vector<SpeciesGenes>> LoadSpecies(const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::vector<SpeciesGenes> species;
  std::map<std::string, SpeciesGenes> known;
  int lineNumber = 0;
  for (std::string line; std::getline(file, line);) {
    // Counts blank and comment lines too, so the number in an error matches the file.
    ++lineNumber;
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string reason;
    auto genes = parseLine(line, known, reason);
    // The test for a missing result must come first, since the key can be read only from a parsed
    // line.
    if (!genes || known.count(genes->key) != 0) {
      error = path + ":" + std::to_string(lineNumber) + ": " + (genes ? "duplicate key" : reason);
      return std::nullopt;
    }
    // Copy into the map before the move below empties the genes; later lines look up their parents
    // and alias targets here.
    known[genes->key] = *genes;
    species.push_back(std::move(*genes));
  }
  return species;
}

}  // namespace creature_art
