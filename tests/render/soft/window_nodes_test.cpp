// The window over real display-list nodes: the render calculation runs the nodes' invalidation pass, the
// update pass their render walk through the raster bridge, and the pixels show the scene.
#include "render/soft/window_nodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/node/node_host.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "tests/player/movie/bit_writer.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

class Host : public WindowHost, public RasterPlayer {
 public:
  int32_t contentVersion() const override { return 10; }
  void flagContentError() override {}
};

// DefineShape data (after the bounds): one fill style (opaque red when not given), a square of `size` from
// the origin.
std::vector<uint8_t> squareShape(int32_t size, const std::vector<uint8_t>& fill = {0x00, 0xFF, 0x00, 0x00}) {
  std::vector<uint8_t> b = {0, 1};  // a pad byte: data start at position 1
  b.insert(b.end(), fill.begin(), fill.end());
  b.push_back(0);
  BitWriter w;
  w.put(1, 4).put(0, 4);
  w.put(0, 1).put(0x03, 5).put(0, 5).put(1, 1);
  const int32_t deltas[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
  for (const auto& d : deltas) {
    bool vertical = d[0] == 0;
    w.put(1, 1).put(1, 1).put(15, 4).put(0, 1).put(vertical, 1).putSigned(vertical ? d[1] : d[0], 17);
  }
  w.put(0, 6);
  b.insert(b.end(), w.bytes().begin(), w.bytes().end());
  return b;
}

// DefineShape data (after the bounds): no fill, one opaque green line of `width`, a square of `size` from the
// origin.
std::vector<uint8_t> strokedSquare(int32_t size, uint16_t width) {
  std::vector<uint8_t> b = {0,    0,    1,   static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                            0x00, 0x80, 0x00};
  BitWriter w;
  w.put(0, 4).put(1, 4);
  w.put(0, 1).put(0x09, 5).put(0, 5).put(1, 1);
  const int32_t deltas[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
  for (const auto& d : deltas) {
    bool vertical = d[0] == 0;
    w.put(1, 1).put(1, 1).put(15, 4).put(0, 1).put(vertical, 1).putSigned(vertical ? d[1] : d[0], 17);
  }
  w.put(0, 6);
  b.insert(b.end(), w.bytes().begin(), w.bytes().end());
  return b;
}

// A fill matrix record: a 16.16 scale on both axes and a translation.
void putMatrix(std::vector<uint8_t>* out, int32_t scale, int32_t tx, int32_t ty) {
  BitWriter w;
  w.put(1, 1).put(24, 5).putSigned(scale, 24).putSigned(scale, 24);
  w.put(0, 1).put(16, 5).putSigned(tx, 16).putSigned(ty, 16);
  out->insert(out->end(), w.bytes().begin(), w.bytes().end());
}

class WindowNodesTest : public ::testing::Test {
 protected:
  WindowNodesTest() {
    window.mainList().raster.antialias = 2;
    window.mainList().setCanvas(&canvas);
    window.bindPlayer(&host);
    def.init(nullptr, 1, kShapeChar, 2);
    SwfDataRef::create(&def.heldData, shapeBytes.data(), static_cast<int32_t>(shapeBytes.size()));
    def.filePosition = 1;
    def.dataLength = static_cast<int32_t>(shapeBytes.size() - 1);
    def.bounds = def.renderBounds = {0, 40, 0, 40};
  }
  ~WindowNodesTest() override {
    for (SObject*& n : nodes) {
      if (n) n->setRenderSurface(nullptr);
      n = nullptr;
    }
    def.destroy();
  }
  // A visible node on the window's surface (a square when `shape`: the red one unless `character` is
  // given), placed at (x, y) render units.
  SObject* put(SObject* parent, int32_t depth, bool shape, int32_t x = 0, int32_t y = 0,
               CharacterDef* character = nullptr) {
    SObject* n = SObject::create(env.gc());
    nodes[used++] = n;
    n->depth = depth;
    n->flags |= SObject::kVisible;
    n->setRenderSurface(tree.surface());
    if (shape) n->setCharacter(character ? character : &def);
    n->setMatrix(MATRIX::translation(x, y));
    if (parent) parent->linkChild(n);
    n->setDirty(SObject::kChanged);
    return n;
  }
  // A 40-unit square shape of `movie` (content version 10) filled with `fill`.
  CharacterDef* squareOf(uint16_t id, const std::vector<uint8_t>& fill) {
    return shapeOf(id, squareShape(40, fill));
  }
  CharacterDef* shapeOf(uint16_t id, std::vector<uint8_t> bytes) {
    std::vector<uint8_t>& kept = held.emplace_back(std::move(bytes));
    CharacterDef* d = movie->createCharacter(id);
    d->kind = kShapeChar;
    d->tagCode = 2;
    SwfDataRef::create(&d->heldData, kept.data(), static_cast<int32_t>(kept.size()));
    d->filePosition = 1;
    d->dataLength = static_cast<int32_t>(kept.size() - 1);
    d->bounds = d->renderBounds = {0, 40, 0, 40};
    return d;
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  // The canvas against a golden image beside the tests.
  void expectGolden(const char* name) {
    PngImage got{canvas.width(), canvas.height(), {}};
    for (int32_t y = 0; y < got.height; y++) {
      for (int32_t x = 0; x < got.width; x++) got.argb.push_back(at(x, y));
    }
    std::string path = std::string(TARRO_TEST_DATA) + "/golden/" + name;
    if (std::getenv("TARRO_UPDATE_GOLDEN")) {
      ASSERT_TRUE(writePng(path, got));
    }
    PngImage want;
    ASSERT_TRUE(readPng(path, &want)) << path;
    EXPECT_TRUE(want.width == got.width && want.height == got.height && want.argb == got.argb) << name;
  }
  void frame() {
    window.requestRenderCalc();
    window.renderCalc();
    window.render();
  }

  tarro::testing::RecordingHost movieHost;  // before the environment: movies tell it when they go
  tarro::testing::MovieTestEnv env;
  NodeHost nodeHost{env.gc()};
  SObject* nodes[16] = {};
  int used = 0;
  QZgc::GCRoot keep{env.gc(), nodes, sizeof nodes};
  Host host;
  MemoryCanvas canvas{60, 20, kPixelArgb32};
  Window window{&host};
  NodeTreeRoot tree{&window};
  std::vector<uint8_t> shapeBytes = squareShape(40);
  CharacterDef def;
  ScriptPlayer* movie = [this] {
    ScriptPlayer* m = env.movie(&movieHost);
    m->swfVersion = 10;
    return m;
  }();
  std::deque<std::vector<uint8_t>> held;
};

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='WindowNodes*' from the build tree.
TEST_F(WindowNodesTest, TheWalkDrawsRealNodesIntoTheWindow) {
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  SObject* red = put(top, 1, true);
  SObject* blue = put(top, 2, true, 10, 10);
  ColorTransform toBlue;
  toBlue.redMul = 0;
  toBlue.blueAdd = 255;
  toBlue.updateFlags();
  blue->setColorTransform(toBlue);
  // A clip bracket over the right half: the square at depth 4 shows only inside the clip at depth 3.
  SObject* clip = put(top, 3, true, 40, 0);
  clip->setClipDepth(4);
  put(top, 4, true, 30, 20);
  put(top, 5, true, 90, 0);  // after the bracket: unclipped
  frame();

  EXPECT_TRUE(red->flags & SObject::kDrawn);
  // Render units at pixel scale 2: squares of 20 pixels.
  EXPECT_EQ(at(2, 2), 0xFFFF0000u);    // red
  EXPECT_EQ(at(12, 12), 0xFF0000FFu);  // blue lies above red
  EXPECT_EQ(at(22, 2), 0xFFFFFFFFu);   // the background: the clip square is not drawn itself
  EXPECT_EQ(at(27, 12), 0xFFFF0000u);  // the bracketed square inside the clip
  EXPECT_EQ(at(17, 15), 0xFF0000FFu);  // ... and not outside it, where blue stays
  EXPECT_EQ(at(50, 5), 0xFFFF0000u);   // the square after the bracket, outside the clip

  // The whole frame, anti-aliased edges included, against its golden image.
  expectGolden("window_nodes_scene.png");
}

// A linear gradient square and a bitmap square read from real shape records draw through the bridge.
TEST_F(WindowNodesTest, GradientAndBitmapFillsDraw) {
  // Red to blue across the square: the gradient square (32768 units) scaled onto 40, centred at 20.
  std::vector<uint8_t> gradient = {0x10};
  putMatrix(&gradient, 40 * 65536 / 32768, 20, 20);
  gradient.insert(gradient.end(), {0x02, 0, 0xFF, 0x00, 0x00, 255, 0x00, 0x00, 0xFF});
  // A clipped, unsmoothed 2 x 2 bitmap (character 7), 20 units to a bitmap pixel.
  CharacterDef* bitmapDef = movie->createCharacter(7);
  bitmapDef->kind = kBitmapChar;
  std::vector<uint8_t> bitmapFill = {0x43, 7, 0};
  putMatrix(&bitmapFill, 20 << 16, 0, 0);
  std::vector<uint32_t> texels = {0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF000000};
  auto pixels = std::make_shared<FillBitmap>(FillBitmap::kPremultiplied32, 2, 2, 8,
                                             reinterpret_cast<const uint8_t*>(texels.data()), false);
  tree.raster()->setBitmapLookup(
      [&](const CharacterDef* d, const void*) { return d == bitmapDef ? pixels : nullptr; });

  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 0, 0, squareOf(1, gradient));
  put(top, 2, true, 60, 0, squareOf(2, bitmapFill));
  frame();

  auto channel = [&](int32_t x, int shift) { return at(x, 10) >> shift & 0xFF; };
  EXPECT_EQ(at(0, 10), 0xFFFF0000u);  // the gradient's left end
  EXPECT_EQ(channel(10, 8), 0u);      // no green between two stops without it
  for (int32_t x = 1; x < 20; x++) {
    EXPECT_LT(channel(x, 16), channel(x - 1, 16)) << x;  // red falls ...
    EXPECT_GT(channel(x, 0), channel(x - 1, 0)) << x;    // ... and blue rises along the square
  }
  EXPECT_NEAR(static_cast<int>(channel(10, 0)), 128, 8);
  // The bitmap square at pixels 30..50: one bitmap pixel per 10 x 10 quarter.
  EXPECT_EQ(at(34, 4), 0xFF00FF00u);
  EXPECT_EQ(at(45, 5), 0xFF0000FFu);
  EXPECT_EQ(at(35, 15), 0xFFFFFF00u);
  EXPECT_EQ(at(44, 16), 0xFF000000u);
  EXPECT_EQ(at(55, 10), 0xFFFFFFFFu);  // the background beyond it
  expectGolden("window_nodes_fills.png");
}

// A bitmap fill whose pixels cannot be found shows the reader's stand-in colour, not nothing.
TEST_F(WindowNodesTest, BitmapFillWithoutPixelsShowsItsStandIn) {
  CharacterDef* bitmapDef = movie->createCharacter(7);
  bitmapDef->kind = kBitmapChar;
  std::vector<uint8_t> bitmapFill = {0x41, 7, 0};
  putMatrix(&bitmapFill, 20 << 16, 0, 0);
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 0, 0, squareOf(1, bitmapFill));
  frame();
  EXPECT_EQ(at(10, 10), 0xFFFF0000u);
}

// A line style strokes its path: a 24-unit square outlined 8 units (4 pixels) wide, joined all round.
TEST_F(WindowNodesTest, StrokesDraw) {
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 10, 8, shapeOf(1, strokedSquare(24, 8)));
  frame();
  // The square's sides lie at pixels 5 and 17 across, 4 and 16 down; the line covers 2 pixels each way.
  const uint32_t green = 0xFF008000u, white = 0xFFFFFFFFu;
  EXPECT_EQ(at(4, 10), green);
  EXPECT_EQ(at(17, 10), green);
  EXPECT_EQ(at(11, 3), green);
  EXPECT_EQ(at(11, 16), green);
  EXPECT_EQ(at(4, 3), green);    // the round join fills the corner
  EXPECT_EQ(at(11, 10), white);  // inside the outline
  EXPECT_EQ(at(1, 10), white);   // outside it
  EXPECT_EQ(at(22, 10), white);
  expectGolden("window_nodes_strokes.png");
}

}  // namespace
}  // namespace coreplayer
