// Sprite sheets: the cutting rules on small synthetic pictures, the lookup
// with its key normalisation, fallback and cache, and the sheets carried in
// the program.
#include <gtest/gtest.h>
#include <png.h>

#include <set>
#include <string>
#include <vector>

#include "overlay/sprite_sheets.h"

namespace overlay {
namespace {

std::shared_ptr<const Image> blank(int w, int h) {
  auto image = std::make_shared<Image>();
  image->width = w;
  image->height = h;
  image->pixels.assign(static_cast<size_t>(w) * h, 0);
  return image;
}

// A straight-alpha RGBA picture as PNG bytes.
std::vector<uint8_t> pngOf(int w, int h, const std::vector<uint8_t>& rgba) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = w;
  png.height = h;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> sheetPng(int w, int h) {
  return pngOf(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 200));
}

TEST(SpriteCutting, RulesForEachShapeOfPicture) {
  struct row {
    int w, h;
    int frameW, frameH, perRow;
    int rowY[4];
  } rows[] = {
      // Sheets three times as high as wide: four columns of square cells.
      {128, 384, 32, 32, 4, {0, 32, 64, 96}},
      {192, 576, 48, 48, 4, {0, 48, 96, 144}},
      // A multiple of 8 high: eight rows of roughly square cells.
      {256, 256, 32, 32, 8, {0, 32, 64, 96}},
      {128, 128, 16, 16, 8, {0, 16, 32, 48}},
      // Too few rows of cells: the last full row repeats.
      {100, 50, 25, 25, 4, {0, 25, 25, 25}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    auto sheet = blank(r.w, r.h);
    const SpriteRows cut = cutSpriteSheet(sheet);
    for (int dir = 0; dir < 4; ++dir) {
      ASSERT_EQ(static_cast<int>(cut[dir].size()), r.perRow);
      for (int c = 0; c < r.perRow; ++c) {
        const SpriteFrame& f = cut[dir][c];
        EXPECT_EQ(f.image, sheet);  // a view, no copy
        EXPECT_EQ(f.x, c * r.frameW);
        EXPECT_EQ(f.y, r.rowY[dir]);
        EXPECT_EQ(f.w, r.frameW);
        EXPECT_EQ(f.h, r.frameH);
      }
    }
  }
}

// Where the creature lies in its cells: the union over every frame of the
// pixels at least half opaque, so that what is laid out round it stays
// still while it walks; a sheet with none gives the whole cell.
TEST(SpriteCutting, TheInkBoxHoldsEveryFramesHalfOpaquePixels) {
  auto sheet = std::make_shared<Image>(*blank(128, 384));
  auto put = [&](int x, int y, uint32_t alpha) { sheet->pixels[y * 128 + x] = alpha << 24; };
  put(32 + 10, 8, 128);            // down row, second frame
  put(2 * 32 + 20, 96 + 29, 255);  // up row, third frame
  put(5, 40, 127);                 // under half opaque: left out
  put(127, 383, 255);              // below the four rows that are used
  EXPECT_EQ(cutSpriteSheet(sheet).ink, (CellBox{10, 8, 11, 22}));
  EXPECT_EQ(cutSpriteSheet(blank(128, 384)).ink, (CellBox{0, 0, 32, 32}));
}

TEST(SpriteCutting, TinyOrMissingPicturesGiveEmptyRows) {
  for (auto sheet : {blank(3, 100), blank(100, 3), std::shared_ptr<const Image>()}) {
    const SpriteRows cut = cutSpriteSheet(sheet);
    for (const auto& row : cut) EXPECT_TRUE(row.empty());
  }
}

TEST(SpriteDecoding, PremultipliesAndRefusesGarbage) {
  const auto bytes = pngOf(2, 1, {255, 0, 0, 128, 10, 20, 30, 255});
  const auto image = decodePng(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->at(0, 0), 0x80800000u);
  EXPECT_EQ(image->at(1, 0), 0xFF0A141Eu);
  const std::vector<uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(decodePng(junk));
  EXPECT_FALSE(decodePng({}));
}

TEST(SpriteLookup, NormalisesKeysFallsBackAndCachesEveryOutcome) {
  const auto boltail = sheetPng(128, 384);
  const auto vesper = sheetPng(192, 576);
  const std::vector<uint8_t> broken = {1, 2, 3};
  EmbeddedFileSet files({
      {"assets/sprites/zumlets/boltail.png", boltail},
      {"assets/sprites/zumlets/illusionfox_vesper.png", vesper},
      {"assets/sprites/zumlets/broken.png", broken},
  });
  SpriteCache cache;

  const SpriteRows& fox = lookupSpriteRows(cache, files, " Illusionfox Vesper ");
  ASSERT_EQ(fox[dirDown].size(), 4u);
  EXPECT_EQ(fox[dirDown][0].w, 48);
  EXPECT_EQ(&lookupSpriteRows(cache, files, "illusionfox_vesper"), &fox);
  EXPECT_EQ(cache.size(), 1u);

  // An empty key is boltail; an unknown one gets boltail's frames under its own key.
  EXPECT_EQ(lookupSpriteRows(cache, files, "  ")[dirUp][0].w, 32);
  EXPECT_TRUE(cache.count("boltail"));
  const SpriteRows& stranger = lookupSpriteRows(cache, files, "Nobody");
  EXPECT_EQ(stranger[dirLeft].size(), 4u);
  EXPECT_TRUE(cache.count("nobody"));

  // A sheet that does not decode: four empty rows, kept so it is not retried.
  const SpriteRows& bad = lookupSpriteRows(cache, files, "broken");
  for (const auto& row : bad) EXPECT_TRUE(row.empty());
  EXPECT_EQ(&lookupSpriteRows(cache, files, "BROKEN"), &bad);

  // No sheet and no fallback: empty rows, no crash.
  SpriteCache bare;
  const SpriteRows& none = lookupSpriteRows(bare, EmbeddedFileSet{}, "boltail");
  for (const auto& row : none) EXPECT_TRUE(row.empty());
  EXPECT_EQ(bare.size(), 1u);
}

TEST(SpriteLookup, EveryFrameOfASheetSharesOneImage) {
  const auto bytes = sheetPng(128, 384);
  EmbeddedFileSet files({{"assets/sprites/zumlets/boltail.png", bytes}});
  SpriteCache cache;
  const SpriteRows& rows = lookupSpriteRows(cache, files, "boltail");
  std::set<const Image*> images;
  for (const auto& row : rows) {
    for (const auto& frame : row) images.insert(frame.image.get());
  }
  EXPECT_EQ(images.size(), 1u);
}

TEST(FacingRow, LargerAxisWinsAndZeroFacesRight) {
  struct row {
    double fx, fy;
    int want;
  } rows[] = {{-1, 1, dirLeft}, {0.5, -0.9, dirUp},  {0, 0, dirRight}, {1, 1, dirRight},
              {0, 1, dirDown},  {-0.1, -0.2, dirUp}, {-3, 0, dirLeft}};
  for (const row& r : rows) EXPECT_EQ(facingRow(r.fx, r.fy), r.want) << r.fx << "," << r.fy;
}

// The sheets the build carried in: all of them decode and cut into four
// full rows. Skipped in a build made without the art generator.
TEST(EmbeddedSprites, EverySheetCutsIntoFourRowsOfFour) {
  const EmbeddedFileSet& files = embeddedSprites();
  if (files.files().empty()) GTEST_SKIP() << "built without creature sheets";
  EXPECT_EQ(files.files().size(), 75u);
  for (const char* key : {"boltail", "glimcub", "illusionfox_vesper", "shadekit"}) {
    EXPECT_TRUE(files.read(std::string(kSpriteFolder) + key + ".png")) << key;
  }
  SpriteCache cache;
  for (const EmbeddedFile& file : files.files()) {
    std::string_view name = file.path.substr(kSpriteFolder.size());
    name.remove_suffix(4);
    const SpriteRows& rows = lookupSpriteRows(cache, files, name);
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 4u) << file.path;
      EXPECT_EQ(row[0].image->height, 3 * row[0].image->width) << file.path;
    }
  }
  // Species without a sheet share the one decoded fallback picture.
  const auto& first = lookupSpriteRows(cache, files, "no such species");
  const auto& second = lookupSpriteRows(cache, files, "another unknown");
  EXPECT_EQ(first[dirDown][0].image, second[dirDown][0].image);
  EXPECT_EQ(first[dirDown][0].image, cache.at("boltail")[dirDown][0].image);
}

}  // namespace
}  // namespace overlay
