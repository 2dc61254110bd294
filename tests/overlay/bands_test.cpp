// Frames drawn in bands on several threads: every byte as on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "bench/overlay/busy_scene.h"
#include "overlay/band_pool.h"
#include "overlay/cairo_canvas.h"
#include "tests/overlay/overlay_game_test_access.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

TEST(BandPool, RunsEveryTaskOnceInEachBatch) {
  BandPool pool(4);
  ASSERT_EQ(pool.threads(), 4);
  for (int batch = 0; batch < 200; ++batch) {
    const int count = 1 + batch % 9;
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    pool.run(count, [&](int index) { runs[static_cast<size_t>(index)].fetch_add(1); });
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(runs[static_cast<size_t>(i)].load(), 1) << batch << " " << i;
  }
  BandPool alone(0);
  EXPECT_EQ(alone.threads(), 1);
  int ran = 0;
  alone.run(3, [&](int) { ++ran; });
  EXPECT_EQ(ran, 3);
}

// One busy scene drawn into two buffers that start out as garbage, on one
// thread and in bands, frame after frame as it moves (the later frames
// wipe only what the one before drew, and the bands move to even out
// their times).
struct twinScene {
  int w, h;
  OverlayGame single, banded;
  std::vector<uint32_t> oneBuffer, bandBuffer;
  BandPool pool;
  CairoCanvas one, bands;

  twinScene(int width, int height, double uiScale, int threads)
      : w(width),
        h(height),
        single(width, height),
        banded(width, height),
        oneBuffer(static_cast<size_t>(width) * height, 0xABABABABu),
        bandBuffer(oneBuffer),
        pool(threads),
        one(reinterpret_cast<uint8_t*>(oneBuffer.data()), width, height, width * 4),
        bands(reinterpret_cast<uint8_t*>(bandBuffer.data()), width, height, width * 4, pool) {
    for (OverlayGame* game : {&single, &banded}) {
      game->SetUiScale(uiScale);
      stageBusyScene(*game);
    }
  }

  void step(double seconds, double wallFlash) {
    for (OverlayGame* game : {&single, &banded}) {
      GameAccess::elapsed(*game) += seconds;
      GameAccess::frameCount(*game) += 1;
      std::unique_lock lock(GameAccess::mu(*game));
      GameAccess::wallFlash(*game) = wallFlash;
    }
    single.Draw(one);
    banded.Draw(bands);
    one.flush();
    bands.flush();
  }

  // Pixels that differ, and the first of them.
  size_t differences(size_t& first) const {
    size_t count = 0;
    for (size_t i = oneBuffer.size(); i-- > 0;) {
      if (oneBuffer[i] != bandBuffer[i]) ++count, first = i;
    }
    return count;
  }
};

TEST(Bands, BusySceneFramesAreByteForByteThoseOfOneThread) {
  struct size {
    int w, h;
    double ui;
    int threads, frames;
  };
  // Other thread counts cut other bands.
  for (const size& s : {size{1920, 1080, 1, 4, 8}, size{1920, 1080, 1, 3, 4},
                        size{1920, 1080, 1, 2, 4}, size{3840, 2160, 2, 4, 2}}) {
    twinScene scene(s.w, s.h, s.ui, s.threads);
    for (int frame = 0; frame < s.frames; ++frame) {
      // Some frames move a lot, some outline the whole window.
      scene.step(frame % 3 == 2 ? 0.37 : 1.0 / 60, frame % 4 == 1 ? 0.5 : 0);
      size_t first = 0;
      ASSERT_EQ(scene.differences(first), 0u)
          << s.w << "x" << s.h << " on " << s.threads << " threads, frame " << frame
          << ", first at x " << first % s.w << " y " << first / s.w;
      const int squares = scene.one.drawnSquareColumns() * scene.one.drawnSquareRows();
      ASSERT_NE(scene.bands.drawnSquares(), nullptr);
      EXPECT_EQ(std::memcmp(scene.one.drawnSquares(), scene.bands.drawnSquares(), squares), 0)
          << "the squares shown after frame " << frame;
    }
  }
}

}  // namespace
}  // namespace overlay
