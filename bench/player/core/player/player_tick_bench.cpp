// The real player ticking a 500-node movie for 600 frames on the virtual clock, render included, against the
// renderer alone drawing the same stage 600 times from a fixed display list (the same player's, not ticked):
// the ratio is the cost of a played frame over the cost of drawing it, and `own_share` (1 - 1 / ratio) the
// player's own part of a frame (timeline advance, tag execution, the frame pass, the render calculation).
//
// Argument 1 repaints the whole stage on every tick, as the peer does, so that both sides paint the same
// pixels; argument 0 lets the player repaint only what its frames changed.
//
// The movie (60 fps, a 60-frame root that loops): 250 squares and 125 sprites holding one square each, on
// the root. The root moves every other square and every other sprite each frame; the moved sprites' own
// 8-frame timelines also move their square, the others have one frame. Half of the 500 nodes move.
#include <benchmark/benchmark.h>

#include "bench/compare.h"
#include "tests/player/core/playing_movie.h"

namespace {

using coreplayer::SwfWriter;
using namespace tarro::testing::movie_tags;

constexpr int32_t kViewWidth = 480, kViewHeight = 320;
constexpr int kShapes = 125, kSprites = 125;
constexpr uint16_t kRootFrames = 60;
constexpr int kFrames = 600;

// Where node i stands on the stage (twips) and its colour.
int32_t columnOf(int i) {
  return (i % 25) * 380;
}
int32_t rowOf(int i) {
  return (i / 25) * 300;
}
uint32_t colourOf(int i) {
  return 0x204060u + uint32_t(i) * 0x030507u;
}

const std::vector<uint8_t>& movieFile() {
  static const std::vector<uint8_t> file = [] {
    SwfWriter w = header(10, kViewWidth * 20, kViewHeight * 20, 60, kRootFrames);
    // Characters: a square per shape node (ids 1..250) and per sprite (ids 251..375); sprites 376..500.
    for (int i = 0; i < 2 * kShapes + kSprites; i++) square(w, uint16_t(1 + i), 240, colourOf(i));
    for (int s = 0; s < kSprites; s++) {
      const bool moving = (2 * kShapes + s) % 2 == 1;
      const uint16_t shape = uint16_t(1 + 2 * kShapes + s);
      SwfWriter frames;
      place(frames, shape, 1, 0, 0);
      showFrame(frames);
      for (int k = 1; moving && k < 8; k++) {
        place(frames, 0, 1, 20 * k, 10 * k);
        showFrame(frames);
      }
      sprite(w, uint16_t(1 + 2 * kShapes + kSprites + s), moving ? 8 : 1, frames);
    }
    // Depths 1..250 the squares, 251..375 the sprites; the root moves the nodes at even depths.
    for (int i = 0; i < 2 * kShapes; i++) place(w, uint16_t(1 + i), uint16_t(1 + i), columnOf(i), rowOf(i));
    for (int s = 0; s < kSprites; s++) {
      const int at = 2 * kShapes + s;
      place(w, uint16_t(1 + 2 * kShapes + kSprites + s), uint16_t(1 + at), columnOf(at), rowOf(at));
    }
    showFrame(w);
    for (int f = 1; f < kRootFrames; f++) {
      for (int i = 1; i < 2 * kShapes + kSprites; i += 2)
        place(w, 0, uint16_t(1 + i), columnOf(i) + 3 * f, rowOf(i) + 2 * f);
      showFrame(w);
    }
    return finish(w);
  }();
  return file;
}

void BM_PlayerTick(benchmark::State& state) {
  const bool wholeStage = state.range(0) == 1;
  tarro::testing::PlayingMovie movie(kViewWidth, kViewHeight);
  if (!movie.start()) {
    state.SkipWithError("no player");
    return;
  }
  movie.load(movieFile());
  movie.tick();
  coreplayer::Window* window = movie.stage->window();
  tarro::bench::compareWithPeer(
      state,
      [&] {
        const int32_t target = movie.p->framesPlayed + kFrames;
        while (movie.p->framesPlayed < target) {
          if (wholeStage) window->invalidateWholeStage();
          movie.tick(17);
        }
      },
      [&] {
        movie.p->enter([&] {
          for (int f = 0; f < kFrames; f++) {
            window->invalidateWholeStage();
            movie.stage->redraw();
          }
        });
      });
  const double ratio = state.counters["ratio"];
  state.counters["own_share"] = ratio > 0 ? 1 - 1 / ratio : 0;
  state.counters["frames"] = kFrames;
}
BENCHMARK(BM_PlayerTick)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
