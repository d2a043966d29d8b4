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

namespace coreplayer {
namespace {

constexpr int32_t kMovieW = 4000, kMovieH = 3000;  // 200 x 150 pixels

// DefineShape: a w x h rectangle from the origin filled with one opaque colour.
void rectangleShape(SwfWriter& w, uint16_t id, int32_t width, int32_t height, uint32_t rgb) {
  w.beginTag(2, true);
  w.writeU16(id);
  w.writeRect(0, width, 0, height);
  w.writeByte(1);  // one fill style: solid
  w.writeByte(0);
  w.writeByte(uint8_t(rgb >> 16));
  w.writeByte(uint8_t(rgb >> 8));
  w.writeByte(uint8_t(rgb));
  w.writeByte(0);  // no line styles
  w.writeBits(1, 4);
  w.writeBits(0, 4);
  w.writeBits(0, 1);  // style change: fill style 0, move to the origin
  w.writeBits(0x03, 5);
  w.writeBits(0, 5);
  w.writeBits(1, 1);
  w.writeStraightEdge(width, false);
  w.writeStraightEdge(height, true);
  w.writeStraightEdge(-width, false);
  w.writeStraightEdge(-height, true);
  w.writeBits(0, 6);  // end of shape
  w.flushBits();
  w.endTag();
}

// A translation-only MATRIX record.
void translation(SwfWriter& w, int32_t tx, int32_t ty) {
  w.writeBits(0, 1);
  w.writeBits(0, 1);
  w.writeBits(16, 5);
  w.writeBits(uint32_t(tx), 16);
  w.writeBits(uint32_t(ty), 16);
  w.flushBits();
}

void place(SwfWriter& w, uint16_t id, uint16_t depth, int32_t tx, int32_t ty) {
  w.beginTag(26, true);
  w.writeByte(0x06);  // character and matrix
  w.writeU16(depth);
  w.writeU16(id);
  translation(w, tx, ty);
  w.endTag();
}

// The stage (pale yellow), a red square, a blue bar and a button whose up state shows a green
// square and whose over state a black one.
std::vector<uint8_t> stageMovie() {
  SwfWriter w;
  for (char c : {'F', 'W', 'S'}) w.writeByte(uint8_t(c));
  w.writeByte(10);
  w.writeU32(0);
  w.writeRect(0, kMovieW, 0, kMovieH);
  w.writeU16(12 << 8);
  w.writeU16(1);
  rectangleShape(w, 1, kMovieW, kMovieH, 0xFFF4C0);
  rectangleShape(w, 2, 1000, 1000, 0xE02020);
  rectangleShape(w, 3, 3000, 400, 0x2040E0);
  rectangleShape(w, 4, 800, 800, 0x20A040);
  rectangleShape(w, 5, 800, 800, 0x000000);
  // DefineButton2: no menu tracking, no actions; the up record shows shape 4, the over record shape 5.
  w.beginTag(34, true);
  w.writeU16(6);
  w.writeByte(0);
  w.writeU16(0);
  for (auto [flags, id] : {std::pair<uint8_t, uint16_t>{0x09, 4}, {0x06, 5}}) {
    w.writeByte(flags);
    w.writeU16(id);
    w.writeU16(1);
    translation(w, 0, 0);
    w.writeByte(0x00);  // colour transform with alpha: nothing
  }
  w.writeByte(0);
  w.endTag();
  place(w, 1, 1, 0, 0);
  place(w, 2, 2, 400, 400);
  place(w, 3, 3, 600, 2200);
  place(w, 6, 4, 2800, 600);
  w.beginTag(1, false);  // ShowFrame
  w.endTag();
  w.beginTag(0, false);
  w.endTag();
  w.patchU32(4, uint32_t(w.length()));
  return w.take();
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
