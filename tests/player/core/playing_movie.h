// A movie playing in the real player: the test (or benchmark) writes a movie with `SwfWriter` (the tag
// writers of `movie_tags`), the load road (`MovieLoad`) feeds it into the root movie of a `TestPlayer` built
// over the real parts (`PlayerParts`, the core player's own), whose display list draws into a memory canvas
// through a fixed view (20 twips a pixel), and the caller ticks the player on its virtual clock and reads
// the pixels. Nothing seeks frames: every frame the canvas shows was played by the tick. Free of the test
// framework, so that benchmarks play movies the same way; `playing_movie_fixture.h` is the test fixture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/player/core_player.h"
#include "player/core/player/player_display_list.h"
#include "player/core/player/player_parts.h"
#include "player/movie/node/sobject.h"
#include "player/movie/stream/load_state.h"
#include "player/movie/stream/synth_movie.h"
#include "player/movie/timeline/script_player.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "tests/player/test_player.h"
#include "tools/bundle/movie_tags.h"

namespace tarro::testing {

// ---- tags of a movie written in memory (the project's tag writers, tools/bundle/movie_tags.h)
namespace movie_tags {
using namespace ::tarro::movie_tags;
}  // namespace movie_tags

// A view of width x height pixels showing the stage at 20 twips a pixel.
class FixedView : public coreplayer::StageView {
 public:
  FixedView(int32_t width = 200, int32_t height = 150) : width_(width), height_(height) {}
  coreplayer::SRECT bounds() const override { return {0, width_, 0, height_}; }
  // The view's size changes (a screen of another size); the stage keeps its 20 twips a pixel.
  void resize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  coreplayer::MATRIX stageToViewMatrix() const override {
    return coreplayer::MATRIX::scaleFloat(0.05f, 0.05f);
  }

 private:
  int32_t width_;
  int32_t height_;
};

class PlayingMovie {
 public:
  // The default view: 200 x 150 pixels, a stage of 4000 x 3000 twips.
  static constexpr int32_t kViewWidth = 200, kViewHeight = 150;
  static constexpr int32_t kStageWidth = kViewWidth * 20, kStageHeight = kViewHeight * 20;

  // The players are built over `playerParts` (not owned; it outlives this) or, without it, over the core
  // player's own parts; the platform globals read the configuration files of `configurationDirectory`, and
  // with `debugging` the player is started for debugging.
  explicit PlayingMovie(int32_t viewWidth = kViewWidth, int32_t viewHeight = kViewHeight,
                        coreplayer::PlayerParts* playerParts = nullptr,
                        const std::string& configurationDirectory = "", bool debugging = false)
      : world(playerParts ? *playerParts : ownParts, configurationDirectory, debugging),
        view(viewWidth, viewHeight),
        canvas(viewWidth, viewHeight, coreplayer::kPixelArgb32) {}
  ~PlayingMovie() { stop(); }
  PlayingMovie(const PlayingMovie&) = delete;
  PlayingMovie& operator=(const PlayingMovie&) = delete;

  // Builds the player (on the virtual clock) and gives its display list the view and the canvas; false when
  // the player or its own display list could not be made.
  bool start() {
    p = world.makePlayer();
    if (!p) return false;
    p->now = clock;
    stage = dynamic_cast<coreplayer::PlayerDisplayList*>(p->mainDisplayList.get());
    if (!stage) return false;
    stage->setView(&view);
    stage->window()->mainList().setCanvas(&canvas);
    return true;
  }
  // Destroys the player as the platform does.
  void stop() {
    loader.reset();
    if (p) TestPlayerWorld::destroyPlayer(p);
    p = nullptr;
    stage = nullptr;
  }

  coreplayer::ScriptPlayer* root() const { return p->rootMovie(); }

  // The load road into the root movie: the announced length, then the file in chunks of `chunk` bytes
  // (each delivered inside an entry of its own, as the URL layer delivers), then the end of the stream.
  void beginLoad(int32_t length) {
    loader = std::make_unique<coreplayer::MovieLoad>(root(), p->loadHost());
    p->enter([&] {
      loader->responseStarted();
      loader->setContentLength(length);
    });
  }
  void deliver(const uint8_t* data, size_t n) {
    p->enter([&] { loader->receiveData(data, int32_t(n)); });
  }
  void endLoad() {
    p->enter([&] {
      loader->endOfContent();
      loader->streamDone(true, uint32_t(p->contentVersion()));
    });
  }
  void load(const std::vector<uint8_t>& file, size_t chunk = SIZE_MAX) {
    beginLoad(int32_t(file.size()));
    for (size_t at = 0; at < file.size(); at += std::min(chunk, file.size() - at))
      deliver(file.data() + at, std::min(chunk, file.size() - at));
    endLoad();
  }

  // The virtual clock moves by `ms` and the player gets one play tick from its frame clock.
  void tick(int32_t ms = 1) {
    clock += ms;
    p->now = clock;
    p->doPlayTick(true);
  }
  // Ticks every `step` ms for `ms` virtual milliseconds; `each` runs after every tick.
  template <typename Each>
  void runFor(int32_t ms, int32_t step, Each&& each) {
    for (int32_t spent = 0; spent < ms; spent += step) {
      tick(step);
      each();
    }
  }
  void runFor(int32_t ms, int32_t step = 1) {
    runFor(ms, step, [] {});
  }

  uint32_t pixel(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> out;
    out.reserve(size_t(canvas.width()) * canvas.height());
    for (int32_t y = 0; y < canvas.height(); y++)
      for (int32_t x = 0; x < canvas.width(); x++) out.push_back(pixel(x, y));
    return out;
  }
  // The depth's child of a node, or null.
  static coreplayer::SObject* childAt(coreplayer::SObject* parent, int32_t depth) {
    for (coreplayer::SObject* c = parent ? parent->firstChild() : nullptr; c; c = c->nextSibling())
      if (c->depth == depth) return c;
    return nullptr;
  }

  coreplayer::PlayerParts ownParts;
  TestPlayerWorld world;
  TestPlayer* p = nullptr;
  coreplayer::PlayerDisplayList* stage = nullptr;
  FixedView view;
  coreplayer::MemoryCanvas canvas;
  std::unique_ptr<coreplayer::MovieLoad> loader;
  int32_t clock = 100000;
};

}  // namespace tarro::testing
