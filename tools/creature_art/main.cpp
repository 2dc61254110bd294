// Writes the creature sprite sheets and a contact sheet for review:
//   creature_art <species.txt> <sprite folder> <contact sheet file>
// or the program's icons, drawn from one species' first frame:
//   creature_art --icon <species.txt> <species key> <icon folder>
// (gloamfin-kids-arena-<size>.png at 48, 128 and 256 px, and
// gloamfin-kids-arena.ico for Windows)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "icon.h"
#include "png_writer.h"
#include "render.h"
#include "species.h"

namespace {

using namespace creature_art;

// Empty bytes count as a failure and leave the file on disk untouched, so a picture that produced
// no data is reported instead of written as an empty file.
bool writeOutput(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty() && WriteFileBytes(path, bytes)) return true;
  std::fprintf(stderr, "creature_art: cannot write %s\n", path.c_str());
  return false;
}

// The folder holds exactly the current sheets: a sheet left over from a
// species since removed would otherwise linger in it.
void removeStaleSheets(const std::filesystem::path& folder,
                       const std::vector<SpeciesGenes>& species) {
  // Aliases are in the list too, so their files are kept.
  std::set<std::string> current;
  for (const SpeciesGenes& genes : species) current.insert(genes.key + ".png");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".png" && current.count(name) == 0)
      std::filesystem::remove(entry.path(), ec);
  }
}

int writeIcons(const std::vector<SpeciesGenes>& species, const std::string& key,
               const std::filesystem::path& folder) {
  auto found = std::find_if(species.begin(), species.end(),
                            [&](const SpeciesGenes& genes) { return genes.key == key; });
  if (found == species.end()) {
    std::fprintf(stderr, "creature_art: no species %s for the icon\n", key.c_str());
    return 1;
  }
  std::error_code ec;
  // The error is not checked here; a folder that could not be made shows up as a failed write
  // below.
  std::filesystem::create_directories(folder, ec);
  // Rendered once, then reused for every icon size.
  const Image sheet = RenderSheet(*found);
  for (int size : {48, 128, 256}) {
    const auto path = folder / ("gloamfin-kids-arena-" + std::to_string(size) + ".png");
    if (!writeOutput(path.string(), EncodePng(IconPicture(sheet, found->cellSize, size)))) return 1;
  }
  std::vector<Image> windowsSizes;
  for (int size : {16, 24, 32, 48, 64, 256})
    windowsSizes.push_back(IconPicture(sheet, found->cellSize, size));
  if (!writeOutput((folder / "gloamfin-kids-arena.ico").string(), EncodeIco(windowsSizes)))
    return 1;
  return 0;
}

}  // namespace

// Exit codes: 0 when everything was written, 1 when the species could not be loaded or found or an
// output not written, 2 for a wrong number of arguments.
int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--icon") {
    std::string error;
    auto species = LoadSpecies(argv[2], error);
    if (!species) {
      std::fprintf(stderr, "creature_art: %s\n", error.c_str());
      return 1;
    }
    return writeIcons(*species, argv[3], argv[4]);
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: creature_art <species.txt> <sprite folder> <contact sheet file>\n");
    return 2;
  }
  std::string error;
  auto species = LoadSpecies(argv[1], error);
  if (!species) {
    std::fprintf(stderr, "creature_art: %s\n", error.c_str());
    return 1;
  }
  std::filesystem::path spriteDir = argv[2];
  std::error_code ec;
  std::filesystem::create_directories(spriteDir, ec);
  // Runs only after the species list has loaded, so an unreadable list deletes no sheets.
  removeStaleSheets(spriteDir, *species);
  std::filesystem::path contactPath = argv[3];
  if (contactPath.has_parent_path())
    std::filesystem::create_directories(contactPath.parent_path(), ec);

  // Aliases copy their target's encoded bytes, so their files are identical.
  std::map<std::string, Image> sheets;
  std::map<std::string, std::vector<std::uint8_t>> encoded;
  std::vector<ContactEntry> entries;
  for (const SpeciesGenes& genes : *species) {
    // The key whose picture this species shows: its own, or for an alias that of its target.
    const std::string& source = genes.aliasOf.empty() ? genes.key : genes.aliasOf;
    if (genes.aliasOf.empty()) {
      sheets[genes.key] = RenderSheet(genes);
      encoded[genes.key] = EncodePng(sheets[genes.key]);
    }
    // An alias must come after its target in the list. Before it, encoded[source] would create an
    // empty entry, which writeOutput refuses, and the run ends with 1.
    if (!writeOutput((spriteDir / (genes.key + ".png")).string(), encoded[source])) return 1;
    // The entry keeps a pointer into the map; std::map never moves its elements on insertion, so
    // it stays valid while later species are added.
    entries.push_back({genes.key + " " + std::string(genes.element), &sheets[source]});
  }
  // Comes last because it draws from all the sheets through those pointers; it is reached only
  // when each sprite file was written.
  if (!writeOutput(contactPath.string(), EncodePng(RenderContactSheet(entries)))) return 1;
  return 0;
}
