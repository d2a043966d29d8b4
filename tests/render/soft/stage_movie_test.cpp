// A whole movie on the stage: written by the movie writer, read by the stream reader, played to its first
// frame by the timeline (its button shown in its up state), then fitted into views of two sizes by two
// scale modes and drawn by the window. The pixels are compared with golden images; regenerate them with
// TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='StageMovie*' from the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/movie/node/button_states.h"
#include "player/movie/stream/synth_movie.h"
#include "render/soft/surface_canvas.h"
#include "render/soft/window.h"
#include "render/soft/window_nodes.h"
#include "tests/player/movie/timeline_stage_fixture.h"
#include "tests/render/soft/golden_image.h"
#include "tools/bundle/movie_tags.h"

namespace coreplayer {
namespace {

constexpr int32_t kMovieW = 4000, kMovieH = 3000;  // 200 x 150 pixels

// The stage (pale yellow), a red square, a blue bar and a button whose up state shows a green
// square and whose over state a black one.
std::vector<uint8_t> stageMovie() {
  using namespace ::tarro::movie_tags;
  SwfWriter w = header(10, kMovieW, kMovieH, 12, 1);
  rectangle(w, 1, kMovieW, kMovieH, 0xFFF4C0);
  rectangle(w, 2, 1000, 1000, 0xE02020);
  rectangle(w, 3, 3000, 400, 0x2040E0);
  rectangle(w, 4, 800, 800, 0x20A040);
  rectangle(w, 5, 800, 800, 0x000000);
  legacyButton(w, 6, {{kRecordUp | kRecordHitTest, 4}, {kRecordOver | kRecordDown, 5}});
  place(w, 1, 1, 0, 0);
  place(w, 2, 2, 400, 400);
  place(w, 3, 3, 600, 2200);
  place(w, 6, 4, 2800, 600);
  showFrame(w);
  return finish(w);
}

class Host : public WindowHost, public RasterPlayer {
 public:
  int32_t contentVersion() const override { return 10; }
  void flagContentError() override {}
};

class Buttons : public ButtonHost {
 public:
  explicit Buttons(PlacementHost* p) : placement_(p) {}
  PlacementHost* placement() override { return placement_; }

 private:
  PlacementHost* placement_;
};

// The stage fixture of the timeline tests: the movie is loaded through the stream reader, played to its
// first frame, and its button shown in the up state.
class StageMovie : public testing::StageTest {
 protected:
  SObject* loadStage() {
    host.version = 10;
    ScriptPlayer* m = load(stageMovie());
    if (m->seekFrame(0, false) != kTagExecuted) return nullptr;
    SObject* top = m->displayNode;
    SObject* button = top ? childAt(top, 4) : nullptr;
    if (!button) return nullptr;
    Buttons buttons(&host);
    setButtonState(&buttons, button, kButtonUp, false);
    EXPECT_EQ(children(button).size(), 1u) << "the button's up state shows one child";
    return top;
  }
  // The nodes let go of the window's surface before the window goes.
  static void detach(SObject* n) {
    n->setRenderSurface(nullptr);
    for (SObject* c = n->firstChild(); c; c = c->nextSibling()) detach(c);
  }
  void expectGolden(const Canvas& canvas, const char* name) {
    PngImage got{canvas.width(), canvas.height(), {}};
    for (int32_t y = 0; y < got.height; y++) {
      for (int32_t x = 0; x < got.width; x++) got.argb.push_back(*canvas.pixel32(x, y));
    }
    const std::string path = std::string(TARRO_TEST_DATA) + "/golden/" + name;
    expectMatchesGolden(path, got);
  }
};

TEST_F(StageMovie, MovieFittedIntoTwoViews) {
  SObject* top = loadStage();
  ASSERT_NE(top, nullptr) << "the first frame placed no button at depth 4";

  struct View {
    const char* golden;
    int32_t width, height, shift, flags;
    uint32_t background;  // a pixel outside the stage, or inside it for exactFit
  };
  const View views[] = {
      {"stage_movie_show_all.png", 240, 150, 1, Window::kScaleShowAll, 0xFFFFFFFFu},
      {"stage_movie_exact_fit.png", 100, 120, 2, Window::kScaleExactFit, 0xFFFFF4C0u},
  };
  Host windowHost;
  Window window(&windowHost);
  window.bindPlayer(&windowHost);
  NodeTreeRoot tree(&window, top);
  top->flags |= SObject::kVisible;
  top->setRenderSurface(tree.surface());
  for (const View& v : views) {
    MemoryCanvas canvas(v.width, v.height, kPixelArgb32);
    window.mainList().setCanvas(&canvas);
    window.computeStageMatrix({0, kMovieW, 0, kMovieH}, {0, v.width, 0, v.height}, v.shift, v.flags);
    top->setDirty(SObject::kChanged);
    window.requestRenderCalc();
    window.render();
    // showAll pillarboxes the 4:3 stage in the wider view: white beside it; exactFit fills the view.
    EXPECT_EQ(*canvas.pixel32(2, v.height / 2), v.background) << v.golden;
    expectGolden(canvas, v.golden);
    window.mainList().setCanvas(nullptr);
  }
  detach(top);
}

}  // namespace
}  // namespace coreplayer
