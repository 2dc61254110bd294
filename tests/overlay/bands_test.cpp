// Frames drawn in bands on several threads: every byte as on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/overlay/busy_scene.h"
#include "overlay/band_pool.h"
#include "overlay/cairo_canvas.h"
#include "overlay/font.h"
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

// The caller may go on after starting a batch: here it hands the tasks
// what they wait for only then, and finish sees them all through.
TEST(BandPool, StartedTasksRunWhileTheCallerGoesOn) {
  for (int threads : {4, 1}) {
    BandPool pool(threads);
    std::atomic<int> started{0};
    std::atomic<bool> go{false};
    std::vector<std::atomic<int>> runs(6);
    const std::function<void(int)> task = [&](int index) {
      started.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      runs[static_cast<size_t>(index)].fetch_add(1);
    };
    pool.start(6, task);
    if (threads > 1) {
      // A worker takes a task without the caller's help.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (started.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      ASSERT_GT(started.load(), 0);
    } else {
      EXPECT_EQ(started.load(), 0);  // no workers: the caller runs them all in finish
    }
    go.store(true);
    pool.finish();
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " " << i;
  }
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
    bands.setBandsAbove(0);  // every frame in bands, however cheap
    for (OverlayGame* game : {&single, &banded}) {
      game->SetUiScale(uiScale);
      stageBusyScene(*game);
    }
  }

  void step(double seconds, double flashLeft) {
    for (OverlayGame* game : {&single, &banded}) {
      GameAccess::elapsed(*game) += seconds;
      GameAccess::frameCount(*game) += 1;
      std::unique_lock lock(GameAccess::mu(*game));
      GameAccess::effects<wallFlash>(*game) = {{flashLeft}};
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

// A frame of more calls and glyphs than a first frame has room for: the
// bands paint while the calls are added, and the store grows in between.
TEST(Bands, FramesOfManyCallsComeOutAsOnOneThread) {
  const int w = 640, h = 480;
  auto face = FontFace::LoadEmbedded();
  ASSERT_TRUE(face);
  std::vector<uint32_t> oneBuffer(static_cast<size_t>(w) * h, 0x5A5A5A5Au), bandBuffer(oneBuffer);
  BandPool pool(4);
  CairoCanvas one(reinterpret_cast<uint8_t*>(oneBuffer.data()), w, h, w * 4);
  CairoCanvas bands(reinterpret_cast<uint8_t*>(bandBuffer.data()), w, h, w * 4, pool);
  bands.setBandsAbove(0);
  for (int frame = 0; frame < 2; ++frame) {
    for (CairoCanvas* canvas : {&one, &bands}) {
      canvas->clear();
      for (int i = 0; i < 3000; ++i) {
        const float x = static_cast<float>((i * 37 + frame * 11) % w);
        const float y = static_cast<float>((i * 53) % h) + 0.25f * (i % 4);
        const Color col{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), 200, 180};
        if (i % 3 == 0) canvas->fillCircle(x, y, 3 + i % 9, col);
        if (i % 3 == 1) canvas->strokeLine(x, y, x + 20 - i % 41, y + 30 - i % 61, 4.5f, col);
        if (i % 3 == 2) canvas->fillRect(x, y, 9, 25, col);
        if (i % 50 == 0) {
          canvas->drawText(*face, "Glyphs enough to fill the store twice over, and more", x - 200,
                           y, {1, 0.8f, 0.6f, 1});
        } else if (i % 25 == 0) {
          // Colour emoji, where a font has them, are pictures between runs.
          canvas->drawOutlinedText(*face,
                                   "Outlined \xF0\x9F\x8D\x95 and \xE5\xB0\x8F\xE6\x98\x8E too",
                                   x - 100, y, {1, 0.8f, 0.6f, 0.7f}, 2, {20, 10, 30, 255});
        }
      }
      canvas->flush();
    }
    size_t differing = 0;
    for (size_t i = 0; i < oneBuffer.size(); ++i) differing += oneBuffer[i] != bandBuffer[i];
    ASSERT_EQ(differing, 0u) << "frame " << frame;
  }
}

// Bands cost more CPU than one thread for a frame one thread paints
// quickly: such frames go without them, costly ones get them.
TEST(Bands, OnlyFramesThatCostEnoughArePaintedInBands) {
  const int w = 320, h = 240;
  BandPool pool(4);
  CairoCanvas canvas(w, h, pool);
  for (int frame = 0; frame < 5; ++frame) {
    canvas.clear();
    EXPECT_FALSE(canvas.paintsInBands()) << frame;
    canvas.fillRect(10, 10, 20, 20, {200, 0, 0, 255});
    canvas.flush();
  }
  // Costly frames: bands from the next clear, and their output is painted.
  canvas.setBandsAbove(1e-9);
  canvas.clear();
  EXPECT_TRUE(canvas.paintsInBands());
  canvas.fillRect(10, 10, 20, 20, {200, 0, 0, 255});
  EXPECT_EQ(canvas.pixelAt(15, 15), 0xFFC80000u);
}

}  // namespace
}  // namespace overlay
