// The window over real display-list nodes: the render calculation runs the nodes' invalidation pass, the
// update pass their render walk through the raster bridge, and the pixels show the scene.
#include "render/soft/window_nodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "player/movie/node/node_host.h"
#include "player/movie/swf/swf_data_ref.h"
#include "player/movie/timeline/character_def.h"
#include "render/soft/raster_context.h"
#include "render/soft/surface_canvas.h"
#include "tests/render/soft/png_image.h"
#include "tests/support/movie_test_env.h"

namespace coreplayer {
namespace {

class Host : public WindowHost, public RasterPlayer {
 public:
  int32_t contentVersion() const override { return 10; }
  void flagContentError() override {}
};

// DefineShape data (after the bounds): one opaque red fill, a square of `size` from the origin.
std::vector<uint8_t> squareShape(int32_t size) {
  std::vector<uint8_t> b = {0, 1, 0x00, 0xFF, 0x00, 0x00, 0};  // a pad byte: data start at position 1
  std::vector<bool> bits;
  auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; i--) bits.push_back((v >> i) & 1);
  };
  put(1, 4), put(0, 4);
  put(0, 1), put(0x03, 5), put(0, 5), put(1, 1);
  const int32_t deltas[4][2] = {{size, 0}, {0, size}, {-size, 0}, {0, -size}};
  for (const auto& d : deltas) {
    bool vertical = d[0] == 0;
    put(1, 1), put(1, 1), put(15, 4), put(0, 1), put(vertical, 1);
    put(static_cast<uint32_t>(vertical ? d[1] : d[0]), 17);
  }
  put(0, 6);
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t j = 0; j < 8; j++)
      byte = static_cast<uint8_t>(byte << 1 | (i + j < bits.size() && bits[i + j]));
    b.push_back(byte);
  }
  return b;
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
  // A visible node on the window's surface (a square when `shape`), placed at (x, y) render units.
  SObject* put(SObject* parent, int32_t depth, bool shape, int32_t x = 0, int32_t y = 0) {
    SObject* n = SObject::create(env.gc());
    nodes[used++] = n;
    n->depth = depth;
    n->flags |= SObject::kVisible;
    n->setRenderSurface(tree.surface());
    if (shape) n->setCharacter(&def);
    n->setMatrix(MATRIX::translation(x, y));
    if (parent) parent->linkChild(n);
    n->setDirty(SObject::kChanged);
    return n;
  }
  uint32_t at(int32_t x, int32_t y) { return *canvas.pixel32(x, y); }
  void frame() {
    window.requestRenderCalc();
    window.renderCalc();
    window.render();
  }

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
  PngImage got{60, 20, {}};
  for (int32_t y = 0; y < got.height; y++) {
    for (int32_t x = 0; x < got.width; x++) got.argb.push_back(at(x, y));
  }
  std::string path = std::string(TARRO_TEST_DATA) + "/golden/window_nodes_scene.png";
  if (std::getenv("TARRO_UPDATE_GOLDEN")) {
    ASSERT_TRUE(writePng(path, got));
  }
  PngImage want;
  ASSERT_TRUE(readPng(path, &want)) << path;
  EXPECT_TRUE(want.width == got.width && want.height == got.height && want.argb == got.argb);
}

}  // namespace
}  // namespace coreplayer
