// A recorded frame: replayed it draws exactly what drawing directly draws,
// and two frames compare equal only when every call is the same.
#include <gtest/gtest.h>

#include "overlay/font.h"
#include "overlay/frame_record.h"
#include "overlay/recording_canvas.h"

namespace overlay {
namespace {

// Taking the Canvas interface lets the same four calls go to a FrameRecord or a RecordingCanvas.
// Both tests depend on equal arguments giving equal calls, so nothing here may vary between runs.
void drawSample(Canvas& screen, const FontFace& face, Color col, std::string_view text) {
  screen.clear();
  screen.fillCircle(10, 20, 5, col);
  screen.strokeRect(1, 2, 30, 40, 2, col);
  screen.drawOutlinedText(face, text, 50, 60, {1, 1, 1, 1}, 2, {15, 23, 42, 255});
}

TEST(FrameRecordTest, ReplayDrawsWhatDrawingDirectlyDraws) {
  auto face = FontFace::LoadEmbedded(14);
  ASSERT_TRUE(face);
  FrameRecord record(320, 200);
  drawSample(record, *face, {1, 2, 3, 255}, "Mia");
  RecordingCanvas direct(320, 200), replayed(320, 200);
  drawSample(direct, *face, {1, 2, 3, 255}, "Mia");
  record.replay(replayed);
  // Stops the test on a mismatch, because the loop indexes both lists with one i and would read
  // past the end of a shorter replay.
  ASSERT_EQ(replayed.ops.size(), direct.ops.size());
  for (size_t i = 0; i < direct.ops.size(); ++i) {
    EXPECT_EQ(replayed.ops[i].kind, direct.ops[i].kind) << i;
    EXPECT_EQ(replayed.ops[i].x, direct.ops[i].x) << i;
    EXPECT_EQ(replayed.ops[i].lineWidth, direct.ops[i].lineWidth) << i;
    EXPECT_EQ(replayed.ops[i].col, direct.ops[i].col) << i;
    EXPECT_EQ(replayed.ops[i].text, direct.ops[i].text) << i;
  }
}

TEST(FrameRecordTest, FramesAreTheSameOnlyWhenEveryCallIs) {
  auto face = FontFace::LoadEmbedded(14), larger = FontFace::LoadEmbedded(20);
  ASSERT_TRUE(face && larger);
  FrameRecord first(320, 200), second(320, 200);
  drawSample(first, *face, {1, 2, 3, 255}, "Mia");
  drawSample(second, *face, {1, 2, 3, 255}, "Mia");
  EXPECT_TRUE(first.sameAs(second));

  // An entry departs from the first frame in one argument only: blue 4 instead of 3, one letter in
  // a text of equal length, or the larger face.
  struct change {
    const FontFace* face;
    Color col;
    const char* text;
  } changes[] = {
      {face.get(), {1, 2, 4, 255}, "Mia"},
      {face.get(), {1, 2, 3, 255}, "Mio"},
      {larger.get(), {1, 2, 3, 255}, "Mia"},
  };
  for (const change& c : changes) {
    // Without the reset the calls of the previous round would stay in the record, and the frames
    // would differ whatever the entry changed.
    second.reset();
    drawSample(second, *c.face, c.col, c.text);
    EXPECT_FALSE(first.sameAs(second)) << c.text;
  }
  // Starts again from a matching frame, so the extra fillRect is the only difference.
  second.reset();
  drawSample(second, *face, {1, 2, 3, 255}, "Mia");
  second.fillRect(0, 0, 1, 1, {1, 1, 1, 255});  // one call more
  EXPECT_FALSE(first.sameAs(second));
}

}  // namespace
}  // namespace overlay
