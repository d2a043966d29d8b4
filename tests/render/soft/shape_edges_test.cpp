// Shape edges through real nodes: fills of every kind with gradient- and bitmap-filled strokes, colour
// records kept with their shape colours across passes and held by the pass that used them, and clip shapes
// whose edges have their fill on either side.
#include "render/soft/shape_edges.h"

#include <gtest/gtest.h>

#include "render/soft/raster_context.h"
#include "tests/render/soft/window_nodes_fixture.h"

namespace coreplayer {
namespace {

// A LINESTYLE2 record filled with `fill` (round caps and joins).
void putFilledLine(std::vector<uint8_t>* out, uint16_t width, const std::vector<uint8_t>& fill) {
  out->insert(out->end(), {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), 0x08, 0x00});
  out->insert(out->end(), fill.begin(), fill.end());
}

std::vector<uint8_t> linearGradient(int32_t scale, int32_t tx, int32_t ty, uint32_t from, uint32_t to) {
  std::vector<uint8_t> g = {0x10};
  putMatrix(&g, scale, tx, ty);
  g.insert(g.end(), {0x02, 0, static_cast<uint8_t>(from >> 16), static_cast<uint8_t>(from >> 8),
                     static_cast<uint8_t>(from), 0xFF, 255, static_cast<uint8_t>(to >> 16),
                     static_cast<uint8_t>(to >> 8), static_cast<uint8_t>(to), 0xFF});
  return g;
}

// DefineShape4 data (after the bounds and flags): one fill, one filled line, a 32-unit square at (4, 4).
std::vector<uint8_t> strokedSquare4(const std::vector<uint8_t>& fill, uint16_t width,
                                    const std::vector<uint8_t>& lineFill) {
  std::vector<uint8_t> b = {0, 1};
  b.insert(b.end(), fill.begin(), fill.end());
  b.push_back(1);
  putFilledLine(&b, width, lineFill);
  ShapeRecords r(1, 1);
  r.style(0, 1, 1, true, 4, 4).line(32, 0).line(0, 32).line(-32, 0).line(0, -32);
  r.endInto(&b);
  return b;
}

class ShapeEdgesTest : public WindowNodesTest {
 protected:
  ShapeEdgesTest() {
    bitmapDef = movie->createCharacter(7);
    bitmapDef->kind = kBitmapChar;
    tree.raster()->setBitmapLookup(
        [this](const CharacterDef* d, const void*) { return d == bitmapDef ? pixels : nullptr; });
  }
  CharacterDef* shape4(uint16_t id, std::vector<uint8_t> bytes) {
    CharacterDef* d = shapeOf(id, std::move(bytes), kShapeChar, 83);
    return d;
  }
  CharacterDef* bitmapDef;
  std::vector<uint32_t> texels = {0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF000000};
  std::shared_ptr<FillBitmap> pixels = std::make_shared<FillBitmap>(
      FillBitmap::kPremultiplied32, 2, 2, 8, reinterpret_cast<const uint8_t*>(texels.data()), false);
};

// Regenerate with TARRO_UPDATE_GOLDEN=1 ./test_render_soft --gtest_filter='ShapeEdges*' from the build tree.
TEST_F(ShapeEdgesTest, GradientAndBitmapFilledShapesWithFilledStrokes) {
  // A radial gradient square stroked with a linear gradient (red to blue), and a repeating bitmap square
  // stroked with the bitmap itself.
  std::vector<uint8_t> radial = {0x12};
  putMatrix(&radial, 32 * 65536 / 32768, 20, 20);
  radial.insert(radial.end(), {0x02, 0, 0xFF, 0xFF, 0xFF, 0xFF, 255, 0x00, 0x80, 0x00, 0xFF});
  std::vector<uint8_t> bitmap = {0x42, 7, 0};
  putMatrix(&bitmap, 4 << 16, 0, 0);
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  put(top, 1, true, 0, 0,
      shape4(1, strokedSquare4(radial, 6, linearGradient(40 * 65536 / 32768, 20, 20, 0xFF0000, 0x0000FF))));
  put(top, 2, true, 60, 0, shape4(2, strokedSquare4(bitmap, 6, bitmap)));
  frame();

  // The stroke's gradient runs across the square: red on the left side, blue on the right.
  EXPECT_EQ(at(2, 10) >> 16 & 0xFF, 0xFFu - (at(2, 10) & 0xFF));
  EXPECT_GT(at(2, 10) >> 16 & 0xFF, 0xC0u);
  EXPECT_GT(at(18, 10) & 0xFF, 0xC0u);
  // The radial fill: white at the centre, green towards the corners.
  EXPECT_EQ(at(10, 10), 0xFFFFFFFFu);
  EXPECT_GT(at(5, 5) >> 8 & 0xFF, at(5, 5) >> 16 & 0xFF);
  // The bitmap square repeats its four colours in cells of 2 x 2 pixels, its stroke the same pattern.
  EXPECT_EQ(at(36, 6), at(40, 10));
  EXPECT_NE(at(36, 6), at(38, 6));
  EXPECT_EQ(at(31, 10), at(35, 10));  // on the stroke
  expectGolden("shape_edges_filled_strokes.png");
}

// A square whose edges have its fill on the right for one half and on the left for the other: counted by
// winding (as a clip, or as a non-zero shape) it covers the square and nothing beyond it.
TEST_F(ShapeEdgesTest, WindingFillsWithTheFillOnEitherSide) {
  ShapeRecords r(1, 0);
  r.style(0, 1, -1, true, 0, 0).line(20, 0).line(0, 20);  // the fill on the right of the top and right sides
  r.style(1, 0, -1, true, 0, 0).line(0, 20).line(20, 0);  // ... on the left of the left and bottom sides
  std::vector<uint8_t> b = {0, 1, 0x00, 0xFF, 0x00, 0x00, 0};
  std::vector<uint8_t> b4 = {0, 1, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0};  // RGBA
  ShapeRecords(r).endInto(&b);
  r.endInto(&b4);
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  SObject* clip = put(top, 1, true, 0, 0, shapeOf(1, b));
  clip->setClipDepth(2);
  // A red square across the clip and beyond it to the right.
  SObject* content = put(top, 2, true, 0, 0, squareOf(2, {0x00, 0xFF, 0x00, 0x00}));
  content->setMatrix(MATRIX::scale(2 << 16, 1 << 16));
  // The same square as a non-zero shape, further right.
  CharacterDef* nonZero = shapeOf(3, b4, kShapeChar, 83);
  nonZero->kindData.shape.flags = 0x04;
  put(top, 3, true, 60, 0, nonZero);
  frame();
  EXPECT_EQ(at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(at(15, 5), 0xFFFFFFFFu);  // right of the clip square: not drawn
  EXPECT_EQ(at(35, 5), 0xFFFF0000u);
  EXPECT_EQ(at(45, 5), 0xFFFFFFFFu);  // right of the non-zero square
}

// A node masked by another draws only inside the mask's shape: the mask's clip colour is added with its
// edges, and the node's fills go under it.
TEST_F(ShapeEdgesTest, AMaskClipsTheNodeItMasks) {
  SObject* top = put(nullptr, 0, false);
  tree.setNode(top);
  SObject* mask = put(top, 1, true, 20, 0);  // pixels 10..30
  SObject* masked = put(top, 2, true, 0, 0, squareOf(2, {0x00, 0x00, 0x00, 0xFF}));
  masked->setMatrix(MATRIX::scale(2 << 16, 1 << 16));  // blue, pixels 0..40
  ASSERT_TRUE(masked->setMask(mask));
  // The second frame draws the moved mask with a clip colour made anew while the old one goes.
  for (int32_t x : {20, 40}) {
    mask->setMatrix(MATRIX::translation(x, 0));
    mask->setDirty(SObject::kChanged);
    frame();
    int32_t left = x / 2;
    EXPECT_EQ(at(left - 5, 5), 0xFFFFFFFFu) << x;
    EXPECT_EQ(at(left + 5, 5), 0xFF0000FFu) << x;
    EXPECT_EQ(at(left + 15, 5), 0xFF0000FFu) << x;
    EXPECT_EQ(at(left + 25, 5), 0xFFFFFFFFu) << x;
  }
}

class ShapeEdgeRecordsTest : public ::testing::Test {
 protected:
  ShapeEdgeRecordsTest() {
    raster.setPlayer(&player);
    raster.attach(&canvas, nullptr, 4);
    raster.beginPaint();
  }
  class Player : public RasterPlayer {
   public:
    int32_t contentVersion() const override { return 10; }
    void flagContentError() override {}
  } player;
  MemoryCanvas canvas{16, 16, kPixelArgb32};
  RRaster raster;
  ShapeEdgeBuilder shapes;
};

// A record is made once and found again in later passes; a different raster factor or content version
// makes a new one.
TEST_F(ShapeEdgeRecordsTest, RecordsAreKeptWithTheirColourUntilThePassDiffers) {
  ShapeColor c;
  c.setSolid(255, 0, 0, 255, nullptr);
  shapes.begin(&raster, 10, nullptr, nullptr);
  RColor* first = shapes.colorFor(&c);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->color[2], 255);
  EXPECT_TRUE(first->isBuilt());
  EXPECT_EQ(shapes.colorFor(&c), first);
  shapes.begin(&raster, 10, nullptr, nullptr);
  EXPECT_EQ(shapes.colorFor(&c), first);
  shapes.begin(&raster, 9, nullptr, nullptr);
  RColor* second = shapes.colorFor(&c);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
  raster.antialias = 2;
  shapes.begin(&raster, 9, nullptr, nullptr);
  EXPECT_NE(shapes.colorFor(&c), second);
}

// A colour let go after its edges were added (a node releasing its records within the pass) stays usable
// by the pass until the next one begins.
TEST_F(ShapeEdgeRecordsTest, ThePassHoldsTheRecordsItUsed) {
  auto* c = new ShapeColor;
  c->setSolid(0, 0, 255, 255, nullptr);
  shapes.begin(&raster, 10, nullptr, nullptr);
  std::vector<NodeEdge> edges;
  auto edge = [&](SPOINT a, SPOINT b) {
    NodeEdge e;
    e.start = a;
    e.end = b;
    e.control = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    e.kind = NodeEdge::kOneFill;
    e.fill0 = c;
    edges.push_back(e);
  };
  edge({0, 0}, {0, 64});
  edge({32, 64}, {32, 0});
  RColor* fill = shapes.colorFor(c);
  fill->next = nullptr;
  REdge* list = shapes.buildShapeEdges(edges, false);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(raster.addEdges(list, fill, 0));
  delete c;
  raster.flush();
  EXPECT_EQ(*canvas.pixel32(4, 8), 0xFF0000FFu);
  EXPECT_EQ(*canvas.pixel32(12, 8), 0u);
}

}  // namespace
}  // namespace coreplayer
