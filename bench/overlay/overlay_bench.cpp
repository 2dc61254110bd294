// Cost of drawing one display frame of the busy scene at 1920 by 1080, the
// size of a common monitor. Target: at most 2.5 ms per frame; a display
// that takes under 5 % of a core at 60 frames a second has about 0.8 ms a
// frame for all of its work (BM_RecordAndPaintBusyScene).
#include <benchmark/benchmark.h>

#include <utility>

#include "busy_scene.h"
#include "tests/overlay/overlay_game_test_access.h"
#include "overlay/band_pool.h"
#include "overlay/cairo_canvas.h"
#include "overlay/frame_record.h"
#include "overlay/scene_layout.h"

namespace overlay {
namespace {

using GameAccess = OverlayGameTestAccess;

// Frames of the busy scene on a monitor of w by h at a UI scale, drawn as
// the frame loop draws them: in bands on BandPool::FrameThreads() threads
// (one on a single CPU), or on the calling thread alone.
void drawBusyFrames(benchmark::State& state, int w, int h, double uiScale, bool bands = true) {
  OverlayGame game(w, h);
  game.SetUiScale(uiScale);
  stageBusyScene(game);
  BandPool pool(bands ? BandPool::FrameThreads() : 1);
  CairoCanvas canvas(w, h, pool);
  state.counters["threads"] = pool.threads();
  // The first frame decodes and cuts the sheets; measure the steady state.
  game.Draw(canvas);
  for (auto _ : state) {
    GameAccess::elapsed(game) += 1.0 / 60;
    GameAccess::frameCount(game) += 1;
    game.Draw(canvas);
    canvas.flush();
  }
  // The share of the window the clear wipes, in squares.
  int drawn = 0;
  const int squares = canvas.drawnSquareColumns() * canvas.drawnSquareRows();
  for (int i = 0; i < squares; ++i) drawn += canvas.drawnSquares()[i] != 0;
  state.counters["drawn"] = static_cast<double>(drawn) / squares;
}

// Wall time of a frame; the CPU time is that of every thread of the process.
void BM_DrawBusyScene(benchmark::State& state) { drawBusyFrames(state, 1920, 1080, 1); }
BENCHMARK(BM_DrawBusyScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_DrawBusySceneOneThread(benchmark::State& state) {
  drawBusyFrames(state, 1920, 1080, 1, false);
}
BENCHMARK(BM_DrawBusySceneOneThread)->Unit(benchmark::kMillisecond);

// The same scene on a 3840 by 2160 monitor, every size doubled.
void BM_DrawBusySceneAt4K(benchmark::State& state) { drawBusyFrames(state, 3840, 2160, 2); }
BENCHMARK(BM_DrawBusySceneAt4K)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The layout of a frame with 32 creatures in rows `spacing` pixels apart
// (packed closer than their plates are wide, most plates search far for a
// free place), their plates, and 32 texts rising from 8 spots. Target: a
// small share of a frame, well under 0.1 ms even packed.
void BM_LayOut32(benchmark::State& state) {
  const auto spacing = static_cast<float>(state.range(0));
  SceneLayout layout;
  for (auto _ : state) {
    layout.begin(1920, 1080, 4);
    for (int i = 0; i < 32; ++i) {
      layout.addCreature({100 + spacing * (i % 8), 200 + spacing * (i / 8), 86, 86});
    }
    layout.placeBanner({790, 12, 340, 30}, {0, 0, 1920, 1080});
    for (size_t i = 0; i < 32; ++i) layout.placePlate(i, 104, 34);
    for (int i = 0; i < 32; ++i) {
      layout.placeText({120 + spacing * (i % 8), 180 - 3.0f * (i / 8), 40, 17});
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LayOut32)->Arg(60)->Arg(220)->Unit(benchmark::kMicrosecond);

// A frame as the frame loop makes it, on one thread: recorded, compared
// with the frame before, then painted from the record.
void BM_RecordAndPaintBusyScene(benchmark::State& state) {
  OverlayGame game(1920, 1080);
  stageBusyScene(game);
  CairoCanvas canvas(1920, 1080);
  FrameRecord next(1920, 1080), shown(1920, 1080);
  game.Draw(shown);
  shown.replay(canvas);
  canvas.flush();
  for (auto _ : state) {
    GameAccess::elapsed(game) += 1.0 / 60;
    GameAccess::frameCount(game) += 1;
    next.reset();
    game.Draw(next);
    benchmark::DoNotOptimize(next.sameAs(shown));
    next.replay(canvas);
    canvas.flush();
    std::swap(next, shown);
  }
}
BENCHMARK(BM_RecordAndPaintBusyScene)->Unit(benchmark::kMillisecond);

void BM_StrokeCircles(benchmark::State& state) {
  CairoCanvas canvas(1920, 1080);
  float r = 20;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      canvas.strokeCircle(100 + 17.3f * i, 300 + (i % 7) * 11.1f, r + (i % 5), 3,
                          {168, 85, 247, 170});
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_StrokeCircles)->Unit(benchmark::kMicrosecond);

// Thick segments, round-ended like the bolts and zigzags of the shots.
void BM_StrokeThickLines(benchmark::State& state) {
  CairoCanvas canvas(1920, 1080);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      const float x = 100 + 17.3f * i, y = 300 + (i % 7) * 11.1f;
      canvas.strokeLine(x, y, x + 9 + i % 13, y + 30 - i % 29, 5 + i % 4, {250, 204, 21, 190});
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_StrokeThickLines)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace overlay

BENCHMARK_MAIN();
