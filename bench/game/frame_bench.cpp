// The cost of one frame of the game — its scripts and the software rendering of the whole stage at the
// stage's size (320 x 693) — in three scenes: the level list gliding after a fling, level 1 with a piece
// dragged by a finger, and the burst after level 1 is solved. Each sampled frame is played (the whole stage
// invalidated first, so that its rendering covers the stage) and then drawn again from its display list
// without running scripts; the medians of both are reported, and their ratio (frame / drawing alone). The
// game runs as in its tests: the bundle's movie on the virtual clock with the script random generator seeded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "render/soft/surface_canvas.h"
#include "tests/game/support/menu_world.h"
#include "tests/game/support/play_world.h"

namespace tarro::bench_game {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kStageWidth = 320, kStageHeight = 693;
constexpr int32_t kFrameMs = 17;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A scene's world: the game on a screen of the stage's own size, drawing into a canvas of that size.
template <class World>
class Scene : public World {
 public:
  void TestBody() override {}
  // The world's own set-up, with the screen and the canvas of the stage's size before the game loads.
  void start() {
    this->testing::KettoWorld::SetUp();
    this->movie.view.resize(kStageWidth, kStageHeight);
    this->movie.stage->window()->mainList().setCanvas(&canvas_);
    this->loadKetto(kStageWidth, kStageHeight);
  }
  void finish() { World::TearDown(); }

  // Plays one frame (scripts and a rendering of the whole stage) and draws the same display list again
  // without scripts; the times of both, in nanoseconds, are noted.
  void sample() {
    invalidate();
    const auto t0 = Clock::now();
    this->tick(kFrameMs);
    const auto t1 = Clock::now();
    this->movie.p->enter([&] {
      this->movie.stage->window()->invalidateWholeStage();
      this->movie.stage->window()->render();
    });
    const auto t2 = Clock::now();
    frames.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    draws.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  void report(benchmark::State& state) {
    const double frame = median(frames), draw = median(draws);
    state.counters["frame_ns"] = frame;
    state.counters["draw_only_ns"] = draw;
    state.counters["ratio"] = draw > 0 ? frame / draw : 0;
    state.counters["frames"] = double(frames.size());
    state.SetIterationTime(frame * 1e-9);
  }

  std::vector<double> frames, draws;

 private:
  void invalidate() {
    this->movie.p->enter([&] { this->movie.stage->window()->invalidateWholeStage(); });
  }
  coreplayer::MemoryCanvas canvas_{kStageWidth, kStageHeight, coreplayer::kPixelArgb32};
};

class ListScene : public Scene<testing::MenuWorld> {
 public:
  // Whether the list's controller moves the content (its speed is not 0).
  bool gliding() {
    bool moving = false;
    run([&] { moving = number(get(get(slot("_scroll"), "speed"), "x")) != 0; });
    return moving;
  }
  using MenuWorld::drag;
  using MenuWorld::enterMenu;
  using MenuWorld::runFor;
};

class PlayScene : public Scene<testing::PlayWorld> {
 public:
  using PlayWorld::enterLevel;
  using PlayWorld::pointOn;
  using PlayWorld::putAtCell;
  using PlayWorld::runFor;
  using PlayWorld::touchDown;
  using PlayWorld::touchMove;
  using PlayWorld::touchUp;
  void checkAnswer() {
    run([&] { call(timeline(), "checkAnswer"); });
  }
  double draggedPiece() {
    double index = -1;
    run([&] { index = number(slot("draggedItemIndex")); });
    return index;
  }
  double particles() {
    double n = 0;
    run([&] { n = number(get(slot("particleArray"), "length")); });
    return n;
  }
};

// The menu's list after a fling across it: 60 frames of its glide, flung again whenever it has settled.
void BM_ListGlidingAfterAFling(benchmark::State& state) {
  ListScene scene;
  scene.start();
  scene.enterMenu({}, 10);
  scene.runFor(2 * kFrameMs);
  int moving = 0;
  for (auto _ : state) {
    for (int fling = 0; fling < 4; fling++) {
      scene.drag(200, 344, fling % 2 ? 280 : 80, 344);
      for (int i = 0; i < 15; i++) {
        moving += scene.gliding();
        scene.sample();
      }
      scene.runFor(3000);
    }
  }
  scene.report(state);
  state.counters["gliding_frames"] = moving;
  scene.finish();
}

// Level 1 with its first piece held by a finger that moves a few points every frame.
void BM_LevelOneWithAPieceDragged(benchmark::State& state) {
  PlayScene scene;
  scene.start();
  scene.enterLevel(1);
  const auto [x, y] = scene.pointOn(0);
  scene.touchDown(x, y);
  scene.runFor(150);
  int held = 0;
  for (auto _ : state) {
    for (int i = 0; i < 60; i++) {
      scene.touchMove(x + (i % 10) * 2, y - (i % 10) * 2);
      held += scene.draggedPiece() == 0;
      scene.sample();
    }
  }
  scene.touchUp(x, y);
  scene.report(state);
  state.counters["dragged_frames"] = held;
  scene.finish();
}

// The burst after level 1 is solved: its cells fall from the board, 60 frames from 0.3 s after the win.
void BM_TheWinBurst(benchmark::State& state) {
  PlayScene scene;
  scene.start();
  scene.enterLevel(1);
  const testing::PlayLevel one = testing::playLevel(1);
  for (size_t i = 0; i < one.pieces.size(); i++)
    scene.putAtCell(i, one.solution[i].first, one.solution[i].second);
  scene.checkAnswer();
  scene.runFor(300);
  for (auto _ : state)
    for (int i = 0; i < 60; i++) scene.sample();
  scene.report(state);
  state.counters["particles"] = scene.particles();
  scene.finish();
}

BENCHMARK(BM_ListGlidingAfterAFling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelOneWithAPieceDragged)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TheWinBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarro::bench_game

BENCHMARK_MAIN();
