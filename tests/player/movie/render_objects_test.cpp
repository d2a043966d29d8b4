// The node's build step: shapes, clip layers, the degenerate-matrix rule, bitmap pixel snapping, static text
// glyph by glyph, and the rectangle snapping of unsmoothed bitmaps.
#include <gtest/gtest.h>

#include "player/movie/node/render_edges.h"
#include "tests/player/movie/render_fixture.h"

namespace coreplayer {
namespace {

using testing::RenderNodeTest;

RenderState stateWith(const MATRIX& m) {
  RenderState s;
  s.matrix = m;
  return s;
}

int32_t minX(const std::vector<NodeEdge>& edges) {
  int32_t x = INT32_MAX;
  for (const NodeEdge& e : edges) x = std::min({x, e.start.x, e.end.x});
  return x;
}

class RenderObjectsTest : public RenderNodeTest {};

TEST_F(RenderObjectsTest, ShapeBuildsEdgesAndColoursPreparedForTheRaster) {
  SObject* n = put(nullptr, 1, square);
  n->buildRenderObjects(stateWith(MATRIX::scale(0x20000, 0x20000)), nullptr, 0, 0);
  NodeRenderObjects* o = n->builtObjects();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->edges.size(), 4u);
  EXPECT_EQ(o->edges[1].end.x, 2000);
  EXPECT_EQ(o->edges[1].end.y, 2000);
  ASSERT_NE(o->colors, nullptr);
  EXPECT_EQ(o->colors->color.red, 255);
  EXPECT_EQ(o->colors->renderContext, &raster);
  EXPECT_EQ(o->edges[0].fill0, o->colors);

  // A second build under the same matrix keeps what exists; one under another matrix builds edges in the
  // space that one maps into, and an edges-only build (a hit test's) then marks them as its own.
  n->buildRenderObjects(stateWith(MATRIX::scale(0x20000, 0x20000)), nullptr, 0, 0);
  EXPECT_EQ(n->builtObjects(), o);
  n->buildRenderObjects(stateWith(MATRIX::identity()), nullptr, SObject::kEdgesOnly, 0);
  o = n->builtObjects();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->edges.size(), 4u);
  EXPECT_EQ(o->edges[1].end.x, 1000);
  EXPECT_TRUE(n->flags & SObject::kBuiltForHitTest);
}

TEST_F(RenderObjectsTest, ClipLayersBuildAClipColourFirst) {
  SObject* n = put(nullptr, 1, square);
  n->setClipDepth(5);
  n->buildRenderObjects(stateWith(MATRIX::identity()), nullptr, 0, 0);
  NodeRenderObjects* o = n->builtObjects();
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->colors, nullptr);
  EXPECT_EQ(o->colors->kind, ShapeColor::kClip);
  ASSERT_EQ(o->edges.size(), 4u);
  for (const NodeEdge& e : o->edges) {
    EXPECT_EQ(e.kind, NodeEdge::kClipEdge);
    EXPECT_EQ(e.fill0, o->colors);
  }
}

TEST_F(RenderObjectsTest, AFlattenedMatrixDrawsNothingFromVersion8) {
  struct Case {
    int version;  // 0: no timeline
    bool built;
  };
  const Case cases[] = {{7, true}, {8, false}, {0, false}};
  MATRIX flat = MATRIX::identity();
  flat.a = 0;  // a = b = 0
  for (const Case& c : cases) {
    SObject* n = put(nullptr, 1, square);
    if (c.version) n->setTimeline(movie(static_cast<uint32_t>(c.version)), false);
    n->buildRenderObjects(stateWith(flat), nullptr, 0, 0);
    EXPECT_EQ(n->builtObjects() != nullptr, c.built) << c.version;
  }
}

TEST_F(RenderObjectsTest, BitmapsAtTheirNaturalSizeSnapToDevicePixels) {
  CharacterDef* bitmap = characters.define(shapes, 2, kPlacedBitmapChar, 0, {0});
  bitmap->bounds = {0, 2000, 0, 2000};
  raster.factor = 4;
  host.hasBitmap = true;
  host.bitmap.hasPixels = true;
  host.bitmap.smoothing = true;
  struct Case {
    uint8_t snapping;
    float scale;
    int32_t tx;
  };
  const Case cases[] = {
      {2, 0.2f, 1000},  // auto, one bitmap pixel on one device pixel: (1001 + 2) & -4
      {2, 0.4f, 1001},  // auto at another scale leaves the translation
      {1, 0.4f, 1000},  // always
      {0, 0.2f, 1001},  // never
  };
  for (const Case& c : cases) {
    host.bitmap.pixelSnapping = c.snapping;
    SObject* n = put(nullptr, 1, bitmap);
    MATRIX m = MATRIX::scaleFloat(c.scale, c.scale);
    m.tx = 1001;
    m.ty = 1001;
    n->buildRenderObjects(stateWith(m), nullptr, 0, 0);
    NodeRenderObjects* o = n->builtObjects();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(minX(o->edges), c.tx) << int(c.snapping) << " " << c.scale;
    ASSERT_EQ(o->colors->kind, ShapeColor::kBitmap);
    if (c.scale == 0.2f && c.snapping == 2) {
      // The fill is a plain translation back by the snapped offset in pixels (16.16).
      EXPECT_EQ(o->colors->bitmap->deviceMatrix.tx, -(250 << 16));
    }
  }
}

TEST_F(RenderObjectsTest, UnsmoothedRectanglesSnapInwardsToWholePixels) {
  ShapeColor color;
  std::vector<NodeEdge> edges;
  addRectangleEdges({0, 100, 0, 100}, MATRIX::translation(1001, 3), &color, nullptr, &edges, 4, false, 10);
  snapRectangleEdges(&edges, 4);
  int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (const NodeEdge& e : edges) {
    left = std::min({left, e.start.x, e.end.x});
    right = std::max({right, e.start.x, e.end.x});
    top = std::min({top, e.start.y, e.end.y});
    bottom = std::max({bottom, e.start.y, e.end.y});
  }
  EXPECT_EQ(left, 1004);
  EXPECT_EQ(right, 1100);
  EXPECT_EQ(top, 4);
  EXPECT_EQ(bottom, 100);
}

TEST_F(RenderObjectsTest, GlyphScaleIsTheHeightOverTheEmSquare) {
  MATRIX f = glyphScaleMatrix(400, 20480, true);
  EXPECT_EQ(f.fa(), 400.0f / 20480.0f);
  MATRIX x = glyphScaleMatrix(400, 20480, false);
  EXPECT_EQ(x.a, 400 * 65536 / 20480);
  EXPECT_FALSE(x.isFloat());
}

TEST_F(RenderObjectsTest, StaticTextDrawsEachGlyphFromItsFontsOutline) {
  characters.define(shapes, 3, kFontChar, 75, testing::emSquareFont());
  // The second glyph names index 1 of a one-glyph font: skipped, its advance not taken.
  CharacterDef* t =
      characters.define(shapes, 4, kTextChar, 11, testing::staticText({{0, 500}, {1, 7777}, {0, 0}}));
  SObject* n = put(nullptr, 1, t);
  n->buildRenderObjects(stateWith(MATRIX::identity(true)), nullptr, 0, 0);
  NodeRenderObjects* o = n->builtObjects();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->edges.size(), 8u);
  std::vector<NodeEdge> first(o->edges.begin(), o->edges.begin() + 4);
  std::vector<NodeEdge> second(o->edges.begin() + 4, o->edges.end());
  // 20480 units at 400 / 20480 are 400 twips.
  EXPECT_EQ(minX(first), 100);
  EXPECT_EQ(first[1].end.x, 500);
  EXPECT_EQ(first[1].end.y, 400);
  EXPECT_EQ(minX(second), 600);
  ASSERT_NE(o->colors, nullptr);
  EXPECT_EQ(o->colors->color.blue, 255);
  EXPECT_FALSE(host.quit);
}

TEST_F(RenderObjectsTest, StaticTextAdvancesWrapAroundThePenPosition) {
  characters.define(shapes, 3, kFontChar, 75, testing::emSquareFont());
  // 32-bit advances: a record without a font moves the pen twice by 0x7FFFFFFF (to -2 once wrapped), then
  // a record in font 3 draws one glyph there.
  std::vector<uint8_t> b = {0x00, 1, 32, 0x80, 2};
  BitWriter w;
  for (int i = 0; i < 2; i++) w.put(0, 1).put(0x7FFFFFFF, 32);
  b.insert(b.end(), w.bytes().begin(), w.bytes().end());
  b.insert(b.end(), {0x8C, 3, 0, 0, 0, 0xFF, 0x90, 0x01, 1, 0, 0, 0, 0, 0, 0});
  CharacterDef* t = characters.define(shapes, 4, kTextChar, 11, b);
  SObject* n = put(nullptr, 1, t);
  n->buildRenderObjects(stateWith(MATRIX::identity(true)), nullptr, 0, 0);
  NodeRenderObjects* o = n->builtObjects();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->edges.size(), 4u);
  EXPECT_EQ(minX(o->edges), -2);
  EXPECT_FALSE(host.quit);
}

TEST_F(RenderObjectsTest, CorruptTextOrShapeDataAsksThePlayerToQuit) {
  characters.define(shapes, 3, kFontChar, 75, testing::emSquareFont());
  CharacterDef* defs[] = {
      characters.define(shapes, 5, kTextChar, 11,
                        testing::staticText({{0, 0}}, 33)),       // more than 32 glyph bits
      characters.define(shapes, 6, kShapeChar, 2, {0xFF, 0x10}),  // a truncated fill count
  };
  for (CharacterDef* def : defs) {
    host.quit = false;
    SObject* n = put(nullptr, 1, def);
    n->buildRenderObjects(stateWith(MATRIX::identity(true)), nullptr, 0, 0);
    EXPECT_TRUE(host.quit) << def->id;
  }
}

}  // namespace
}  // namespace coreplayer
