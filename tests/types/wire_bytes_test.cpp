// Every record keeps its exact wire bytes: phones and the display read them.
#include <gtest/gtest.h>

#include "bench/types/full_size_snapshot.h"
#include "tests/types/sample_records.h"
#include "tests/types/wire_golden.h"
#include "types/json_codec.h"

namespace types {
namespace {

TEST(WireBytes, SnapshotsEncodeAsRecorded) {
  // The comparison is on the whole encoded text, so a change in key order, spacing or number
  // format fails as surely as a wrong value.
  EXPECT_EQ(ToJSON(testing::FullSizeSnapshot()), testing::golden::fullSizeSnapshot);
  EXPECT_EQ(ToJSON(testing::BusySnapshot()), testing::golden::busySnapshot);
  // A default-constructed snapshot is compared too, so a changed field default shows up here.
  EXPECT_EQ(ToJSON(ArenaSnapshot{}), testing::golden::freshSnapshot);
}

TEST(WireBytes, MessagesAndBodiesEncodeAsRecorded) {
  // The non-ASCII letter, the '<', the long fraction and the tiny exponent bring string escaping
  // and number formatting into the comparison.
  ClientMessage join{"JOIN_ARENA", "controller",        "kid-7", "Zoë <3", "boltail",
                     "electric",   -0.7071067811865476, 1e-7};
  EXPECT_EQ(ToJSON(join), testing::golden::fullClientMessage);
  EXPECT_EQ(ToJSON(ClientMessage{}), testing::golden::emptyClientMessage);
  EXPECT_EQ(
      ToJSON(DiscoveryBeacon{"GLOAMFIN_KIDS_HOST", "desktop_arena", "Den", 47851, 2, "countdown"}),
      testing::golden::beacon);
  EXPECT_EQ(ToJSON(ModeRequest{"boss"}), testing::golden::modeRequest);
  EXPECT_EQ(ToJSON(HouseMoveRequest{1279.5, 0.25}), testing::golden::houseMoveRequest);
  // A writer that kept fewer digits would turn 719.9999999999999 into 720.
  EXPECT_EQ(ToJSON(MoundMoveRequest{"m2", 300.125, 719.9999999999999}),
            testing::golden::moundMoveRequest);
}

// The reader takes back what the writer wrote, field for field.
TEST(WireBytes, RecordedSnapshotsReadBackToTheSameBytes) {
  for (std::string_view recorded :
       {testing::golden::fullSizeSnapshot, testing::golden::busySnapshot}) {
    std::optional<ArenaSnapshot> snap = DecodeArenaSnapshot(recorded);
    // The assertion ends the test before an empty optional could be dereferenced.
    ASSERT_TRUE(snap);
    // Encoding again stands in for a field-by-field check: a recorded value that the reader lost
    // would change the text.
    EXPECT_EQ(ToJSON(*snap), recorded);
  }
  std::optional<ClientMessage> join = DecodeClientMessage(testing::golden::fullClientMessage);
  ASSERT_TRUE(join);
  EXPECT_EQ(ToJSON(*join), testing::golden::fullClientMessage);
}

}  // namespace
}  // namespace types
