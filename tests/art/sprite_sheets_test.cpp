// Checks the generated creature sprite sheets the way the display reads
// them: file set, PNG format, sheet layout, mirrored rows and stable bytes.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/evolutions.h"

namespace {

namespace fs = std::filesystem;

constexpr int columns = 4;
// Twelve rows of four square cells make a sheet three times as high as wide, the shape that
// cutSpriteSheet cuts into four columns of square frames.
constexpr int rows = 12;
constexpr int usedRows = 4;
// The row numbers repeat dirDown, dirLeft, dirRight and dirUp of the display code, so a change of
// order there has to be made here too.
constexpr int rowDown = 0;
constexpr int rowLeft = 1;
constexpr int rowRight = 2;
constexpr int rowUp = 3;

// Every species key that the evolution table names, as a stage or as what
// a stage becomes: the game can hand any of these to the display.
std::set<std::string> evolutionKeys() {
  // A name may stand on both sides of the table or in several entries; the set keeps it once.
  std::set<std::string> keys;
  for (const auto& [from, into] : engine::evolutions) {
    keys.emplace(from);
    keys.emplace(into);
  }
  return keys;
}

// A file that cannot be opened gives an empty vector and no error. decode() then fails on it,
// which shows up as a missing sheet.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Keys are file names without the extension, and subfolders are not searched. Since the result
// holds names and contents, comparing two of these maps compares two whole folders.
std::map<std::string, std::vector<std::uint8_t>> readSheetFiles(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".png")
      files[entry.path().stem().string()] = readBytes(entry.path());
  }
  return files;
}

// A decoded sheet, with the header fields the display depends on.
struct Sheet {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  // Stays empty unless the file is 8-bit RGBA without interlace; pixel() must not be called before
  // it is filled.
  std::vector<std::uint8_t> rgba;

  // Points at the four bytes red, green, blue and alpha of one pixel. In a sheet 128 wide, pixel
  // (2, 1) starts at byte (128 + 2) * 4 = 520.
  const std::uint8_t* pixel(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
  // The side of a square cell: 48 in a sheet 192 wide, 32 in one 128 wide.
  int cell() const { return width / columns; }
};

// The read position that libpng hands back to readFromMemory. The bytes are borrowed and must
// outlive the decoding.
struct ByteReader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t offset;
};

// libpng expects all of `length` on return, so a short buffer has to end in png_error, which does
// not return but jumps to the setjmp in decode().
void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<ByteReader*>(png_get_io_ptr(png));
  if (reader->offset + length > reader->bytes->size()) png_error(png, "truncated");
  std::copy_n(reader->bytes->data() + reader->offset, length, out);
  reader->offset += length;
}

// Uses the row-level libpng interface because the tests need the header fields as the file has
// them, without conversion. A valid PNG in another format still returns true, with its fields set
// and no pixels, so that the format test can name what is wrong with it.
bool decode(const std::vector<std::uint8_t>& bytes, Sheet& sheet) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ByteReader reader{&bytes, 0};
  // setjmp gives 0 on the first pass; a libpng error comes back here with another value, and the
  // structures are released before reporting failure.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, readFromMemory);
  png_read_info(png, info);
  sheet.width = static_cast<int>(png_get_image_width(png, info));
  sheet.height = static_cast<int>(png_get_image_height(png, info));
  sheet.bitDepth = png_get_bit_depth(png, info);
  sheet.colorType = png_get_color_type(png, info);
  sheet.interlace = png_get_interlace_type(png, info);
  // The row pointers below assume four bytes per pixel and rows in their final order, which holds
  // for this format alone.
  bool rgba8 = sheet.bitDepth == 8 && sheet.colorType == PNG_COLOR_TYPE_RGBA &&
               sheet.interlace == PNG_INTERLACE_NONE;
  if (rgba8) {
    sheet.rgba.resize(static_cast<std::size_t>(sheet.width) * sheet.height * 4);
    std::vector<png_bytep> rowPointers(static_cast<std::size_t>(sheet.height));
    for (int y = 0; y < sheet.height; ++y)
      rowPointers[static_cast<std::size_t>(y)] =
          &sheet.rgba[static_cast<std::size_t>(y) * sheet.width * 4];
    png_read_image(png, rowPointers.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Counts every pixel that is not fully transparent, so soft edges count as much as solid ones.
int opaquePixelsInCell(const Sheet& sheet, int row, int column) {
  int count = 0;
  int cell = sheet.cell();
  for (int y = row * cell; y < (row + 1) * cell; ++y) {
    for (int x = column * cell; x < (column + 1) * cell; ++x) count += sheet.pixel(x, y)[3] != 0;
  }
  return count;
}

// Compares all four bytes of each pixel, hidden colours under zero alpha included. Mirrored,
// column x meets cell - 1 - x, so in a cell of 32 column 0 meets column 31. Passing the same cell
// twice with `mirrored` set asks whether it is symmetric.
bool cellsEqual(const Sheet& sheet, int rowA, int columnA, int rowB, int columnB, bool mirrored) {
  int cell = sheet.cell();
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      int otherX = mirrored ? cell - 1 - x : x;
      if (!std::equal(sheet.pixel(columnA * cell + x, rowA * cell + y),
                      sheet.pixel(columnA * cell + x, rowA * cell + y) + 4,
                      sheet.pixel(columnB * cell + otherX, rowB * cell + y))) {
        return false;
      }
    }
  }
  return true;
}

// Reads and decodes the whole folder once for the suite; the tests share the two maps and do not
// change them.
class SpriteSheets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new std::map<std::string, std::vector<std::uint8_t>>(readSheetFiles(GKA_SPRITE_DIR));
    sheets_ = new std::map<std::string, Sheet>();
    for (const auto& [key, bytes] : *files_) {
      Sheet sheet;
      // A file that does not decode is left out, so the tests must compare the sizes of both maps
      // to notice it.
      if (decode(bytes, sheet)) (*sheets_)[key] = std::move(sheet);
    }
  }
  static void TearDownTestSuite() {
    delete files_;
    delete sheets_;
  }

  static std::map<std::string, std::vector<std::uint8_t>>* files_;
  static std::map<std::string, Sheet>* sheets_;
};

std::map<std::string, std::vector<std::uint8_t>>* SpriteSheets::files_ = nullptr;
std::map<std::string, Sheet>* SpriteSheets::sheets_ = nullptr;

TEST_F(SpriteSheets, SeventyFiveSheetsCoverEveryEvolutionKey) {
  EXPECT_EQ(files_->size(), 75u);
  for (const std::string& key : evolutionKeys()) EXPECT_EQ(files_->count(key), 1u) << key;
  for (const auto& [key, bytes] : *files_) {
    // These are characters that normalizedSpeciesKey leaves alone. A file name with a capital
    // letter could not be found, because the key it is looked up by is lower case.
    EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos)
        << key;
  }
}

TEST_F(SpriteSheets, EveryFileIsAnEightBitRgbaPngWithoutInterlace) {
  // The loop below sees decoded sheets only, so a broken file would otherwise slip through.
  ASSERT_EQ(sheets_->size(), files_->size()) << "some files do not decode as PNG";
  for (const auto& [key, sheet] : *sheets_) {
    EXPECT_EQ(sheet.bitDepth, 8) << key;
    EXPECT_EQ(sheet.colorType, PNG_COLOR_TYPE_RGBA) << key;
    EXPECT_EQ(sheet.interlace, PNG_INTERLACE_NONE) << key;
  }
}

TEST_F(SpriteSheets, SixLargeSheetsAndTheRestSmall) {
  // Five keys are named but six large sheets are counted below, so one more may be large without
  // being listed here.
  const std::set<std::string> mustBeLarge = {"blazewyrm", "tidewarden", "forestcrag", "illusionfox",
                                             "illusionfox_vesper"};
  int large = 0;
  for (const auto& [key, sheet] : *sheets_) {
    bool isLarge = sheet.width == 192 && sheet.height == 576;
    bool isSmall = sheet.width == 128 && sheet.height == 384;
    EXPECT_TRUE(isLarge || isSmall) << key << " is " << sheet.width << "x" << sheet.height;
    if (mustBeLarge.count(key) != 0) {
      EXPECT_TRUE(isLarge) << key;
    }
    large += isLarge;
  }
  EXPECT_EQ(large, 6);
}

TEST_F(SpriteSheets, ExactlyShadekitAndThreeOthersShareTheirBytes) {
  // Grouping by the full contents finds copies under any name. One group of four among 75 files
  // leaves 72 different pictures.
  std::map<std::vector<std::uint8_t>, std::vector<std::string>> keysByBytes;
  for (const auto& [key, bytes] : *files_) keysByBytes[bytes].push_back(key);
  std::vector<std::vector<std::string>> shared;
  for (const auto& [bytes, keys] : keysByBytes) {
    if (keys.size() > 1) shared.push_back(keys);
  }
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared.front().size(), 4u);
  EXPECT_NE(std::find(shared.front().begin(), shared.front().end(), "shadekit"),
            shared.front().end());
}

TEST_F(SpriteSheets, TopFourRowsHoldAFrameInEveryCellAndTheRestIsTransparent) {
  for (const auto& [key, sheet] : *sheets_) {
    // The cell loops below index by rows * cell, so a sheet of another height must stop the test
    // before any pixel is read.
    ASSERT_EQ(sheet.height, rows * sheet.cell()) << key;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        int opaque = opaquePixelsInCell(sheet, row, column);
        if (row < usedRows) {
          // More than a sixteenth of the cell must be covered: over 144 pixels in a cell of 48,
          // over 64 in a cell of 32.
          EXPECT_GT(opaque, sheet.cell() * sheet.cell() / 16)
              << key << " row " << row << " frame " << column;
        } else {
          EXPECT_EQ(opaque, 0) << key << " row " << row << " frame " << column;
        }
      }
    }
    // The background around the creature shows the desktop through.
    EXPECT_EQ(sheet.pixel(0, 0)[3], 0) << key;
  }
}

TEST_F(SpriteSheets, RowsShowFourDirectionsThatWalk) {
  for (const auto& [key, sheet] : *sheets_) {
    for (int column = 0; column < columns; ++column) {
      // Checked frame by frame, so both side rows also have to be at the same step of the walk in
      // the same column.
      EXPECT_TRUE(cellsEqual(sheet, rowRight, column, rowLeft, column, true))
          << key << ": right is not left mirrored";
      EXPECT_FALSE(cellsEqual(sheet, rowUp, column, rowDown, column, false))
          << key << ": back equals front";
      // A symmetric side view would make the left and right rows look alike, and the mirror check
      // above would then prove nothing.
      EXPECT_FALSE(cellsEqual(sheet, rowLeft, column, rowLeft, column, true))
          << key << ": side view is symmetric";
    }
    for (int row = 0; row < usedRows; ++row) {
      EXPECT_FALSE(cellsEqual(sheet, row, 0, row, 1, false))
          << key << " row " << row << " does not animate";
    }
  }
}

TEST_F(SpriteSheets, EvolvedFormsLookBiggerThanWhatTheyEvolveFrom) {
  // An evolved form must look plainly bigger.
  for (const auto& [from, into] : engine::evolutions) {
    const std::string first(from), evolved(into);
    // at() below throws for an unknown key, so both forms must be present first.
    ASSERT_TRUE(sheets_->count(first) == 1 && sheets_->count(evolved) == 1)
        << first << " -> " << evolved;
    // Frames are drawn at the same scale whatever the cell size, so the
    // covered area of the standing front frame compares directly.
    int firstArea = opaquePixelsInCell(sheets_->at(first), rowDown, 0);
    int evolvedArea = opaquePixelsInCell(sheets_->at(evolved), rowDown, 0);
    // Whole-number arithmetic rounds the limit down: an area of 101 gives 505 / 4 = 126, so the
    // evolved form needs at least 127 pixels.
    EXPECT_GT(evolvedArea, firstArea * 5 / 4)
        << first << " " << firstArea << " -> " << evolved << " " << evolvedArea;
  }
}

TEST(SpriteGenerator, RerunWritesTheSameBytes) {
  // The process number in the name keeps test runs that go on at the same time out of each other's
  // folder.
  fs::path scratch =
      fs::temp_directory_path() / ("creature_art_rerun_" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  // The paths are quoted so that blanks in them survive the shell. The scratch folder is not made
  // here; the generator has to create what it writes into.
  std::string command = std::string("\"") + GKA_CREATURE_ART + "\" \"" + GKA_SPECIES_FILE +
                        "\" \"" + (scratch / "sheets").string() + "\" \"" +
                        (scratch / "contact.png").string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Compares file names as well as bytes, so a sheet too many or too few fails too. The contact
  // picture lies outside "sheets" and is not compared.
  EXPECT_EQ(readSheetFiles(scratch / "sheets"), readSheetFiles(GKA_SPRITE_DIR));
  fs::remove_all(scratch);
}

}  // namespace
