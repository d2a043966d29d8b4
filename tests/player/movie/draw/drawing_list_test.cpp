#include "player/movie/draw/drawing_list.h"

#include <gtest/gtest.h>

#include "player/movie/draw/draw_curves.h"
#include "tests/player/movie/node_fixture.h"

namespace coreplayer::testing {
namespace {

struct ListDeleter {
  void operator()(DrawingList* l) const { l->release(); }
};
using ListPtr = std::unique_ptr<DrawingList, ListDeleter>;

class DrawingListTest : public NodeTest {
 protected:
  // A node whose timeline's movie has the given version.
  SObject* versioned(uint32_t version) {
    SObject* n = node();
    ScriptThread* t = ScriptThread::create(gc(), &movieHost);
    t->rootMovie = movie(version);
    n->setTimeline(t, false);
    return n;
  }
};

TEST_F(DrawingListTest, LineBoundsFollowTheMovieVersion) {
  const struct {
    uint32_t version;
    SRECT edges, strokes;
  } cases[] = {
      {9, {0, 2000, 0, 0}, {-20, 2020, -20, 20}},
      {7, {-40, 2040, -40, 40}, {-40, 2040, -40, 40}},
  };
  for (const auto& c : cases) {
    SObject* n = versioned(c.version);
    ListPtr list(DrawingList::create(n));
    list->lineStyle(n, 2, 0xff0000, false, 0, 0, 100);
    list->lineTo(n, 2000, 0);
    EXPECT_EQ(list->edgeBounds, c.edges) << c.version;
    EXPECT_EQ(list->strokeBounds, c.strokes) << c.version;
    EXPECT_EQ(list->bounds(false), c.edges) << c.version;
    EXPECT_EQ(list->penX, 2000);
    EXPECT_TRUE(n->flags & SObject::kChanged);
  }
}

TEST_F(DrawingListTest, LineStyleStoresClampedValues) {
  ListPtr list(DrawingList::create(nullptr));
  list->lineStyle(nullptr, 300, 0x123456, false, kLineMiterJoin | kLineScaleNone, 128, 150);
  DrawRecord r = list->record(0);
  ASSERT_EQ(r.type(), kDrawLineStyle);
  EXPECT_EQ(r.sizeWords(), 4);
  EXPECT_EQ(r.u16At(4), 256);       // a miter limit of 0.5 becomes 1.0
  EXPECT_EQ(r.s16At(8), 255 * 20);  // thickness clamped to 255 pixels, in twips
  EXPECT_EQ(r.s16At(10), 100 * 255);
  EXPECT_EQ(r.u32At(12), 0x123456u);
  EXPECT_EQ(list->maxMiterLimit, 256);
  EXPECT_EQ(list->strokeBits(), 2);  // unscaled only
  list->lineTo(nullptr, 100, 0);
  EXPECT_TRUE(list->boundsStale);
  // Without miter joints the limit is dropped.
  list->lineStyle(nullptr, 1, 0, false, kLineBevelJoin, 1000, 100);
  EXPECT_EQ(list->record(2).u16At(4), 0);
  list->lineStyle(nullptr, 1, 0, true, 0, 0, 100);
  EXPECT_EQ(list->record(3).byteAt(2), 1);  // the no-line flag
}

TEST_F(DrawingListTest, InvalidGradientsAddNothing) {
  ListPtr list(DrawingList::create(nullptr));
  uint32_t colors[17] = {};
  int32_t alphas[17] = {}, ratios[17] = {};
  list->beginGradient(nullptr, true, 17, colors, alphas, ratios, MATRIX{}, 0, false);
  ratios[1] = 256;
  list->beginGradient(nullptr, true, 2, colors, alphas, ratios, MATRIX{}, 0, false);
  EXPECT_EQ(list->count(), 0u);
  ratios[1] = 255;
  alphas[0] = 200;
  colors[0] = 0xabcdef;
  list->beginGradient(nullptr, false, 2, colors, alphas, ratios, MATRIX::scale(0x20000, 0x20000),
                      kGradientReflect, true);
  ASSERT_EQ(list->count(), 1u);
  DrawRecord r = list->record(0);
  EXPECT_EQ(r.type(), kDrawGradient);
  EXPECT_TRUE(r.isLineVariant());
  EXPECT_EQ(r.s16At(6), 0);
  EXPECT_EQ(r.gradient()->count, 2);
  EXPECT_EQ(r.gradient()->colors[0], 0xffabcdefu);  // alpha clamped to 100 percent
  EXPECT_EQ(r.matrix()->a, 0x20000);
  EXPECT_EQ(r.u32At(24), uint32_t{kGradientReflect});
}

TEST_F(DrawingListTest, PathsContinueWithTheSameWinding) {
  ListPtr list(DrawingList::create(nullptr));
  const int32_t cmds[] = {kPathMoveTo, kPathLineTo};
  const float xy[] = {1, 2, 10, 20};
  list->drawPath(nullptr, cmds, 2, xy, 1, 1);  // too few coordinates
  list->drawPath(nullptr, cmds, 0, xy, 4, 1);  // no commands
  EXPECT_EQ(list->count(), 0u);
  list->drawPath(nullptr, cmds, 2, xy, 4, 1);
  list->drawPath(nullptr, cmds, 2, xy, 4, 1);
  list->drawPath(nullptr, cmds, 2, xy, 4, 2);
  const uint8_t types[] = {kDrawMoveTo, kDrawPath, kDrawPath, kDrawMoveTo, kDrawPath};
  ASSERT_EQ(list->count(), 5u);
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(list->record(i).type(), types[i]) << i;
  EXPECT_EQ(list->record(0).byteAt(2), 1);  // the marker does not move the pen
  EXPECT_FALSE(list->record(1).pathRange().continuation);
  EXPECT_TRUE(list->record(2).pathRange().continuation);
  EXPECT_FALSE(list->record(4).pathRange().continuation);
  // Commands end with an extra move, coordinates (in twips) with two zeros.
  GraphicsPathRange r = list->record(1).pathRange();
  const GraphicsPathData* store = list->pathStore();
  EXPECT_EQ(r.endCommand - r.firstCommand, 3u);
  EXPECT_EQ(store->commands.data()[r.endCommand - 1], kPathMoveTo);
  EXPECT_EQ(r.endData - r.firstData, 6u);
  EXPECT_EQ(store->data.data()[r.firstData + 2], 200.0f);
  EXPECT_EQ(list->edgeBounds, (SRECT{20, 200, 40, 400}));
}

TEST_F(DrawingListTest, TrianglesStartWithAMarker) {
  ListPtr list(DrawingList::create(nullptr));
  const float v[] = {0, 0, 10, 0, 0, 10};
  const int32_t idx[] = {0, 1, 7};  // an index past the vertices is kept but never drawn
  list->drawTriangles(nullptr, v, 6, idx, 3, nullptr, 0, -1);
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(list->record(1).type(), kDrawTriangles);
  EXPECT_EQ(list->record(1).triangleRange().culling, -1);
  EXPECT_EQ(list->edgeBounds, (SRECT{0, 200, 0, 200}));
}

TEST_F(DrawingListTest, CubicBoundsReachTheCurveExtremum) {
  ListPtr list(DrawingList::create(nullptr));
  list->cubicCurveTo(nullptr, 0, 100, 100, 100, 100, 0);
  EXPECT_EQ(list->edgeBounds, (SRECT{0, 100, 0, 75}));
  EXPECT_EQ(list->penX, 100);
}

TEST_F(DrawingListTest, ResetKeepsTheBufferAndCopyRebuilds) {
  SObject* n = versioned(10);
  ListPtr list(DrawingList::create(n));
  int bitmap = 0;
  list->beginBitmap(n, DrawBitmapSource{&bitmap, n, {}}, MATRIX::translation(20, 40), true, false, false);
  list->moveTo(n, 10, 10);
  list->lineStyle(n, 1, 0, false, 0, 0, 100);
  list->curveTo(n, 100, 200, 300, 0);
  // Enough records to grow the buffer past its first size.
  for (int i = 0; i < 200; i++) list->lineTo(n, i, i);
  EXPECT_GT(list->capacityWords(), DrawingList::kFirstCapacityWords);

  SObject* other = node();
  ListPtr copy(DrawingList::copyFrom(*list, other));
  EXPECT_EQ(copy->count(), list->count());
  EXPECT_EQ(copy->strokeBounds, list->strokeBounds);
  EXPECT_EQ(copy->edgeBounds, list->edgeBounds);
  const DrawBitmapSource* a = list->record(0).bitmapSource();
  const DrawBitmapSource* b = copy->record(0).bitmapSource();
  EXPECT_NE(a, b);
  EXPECT_EQ(b->bitmap, &bitmap);
  EXPECT_EQ(b->node, other);
  EXPECT_NE(list->record(0).matrix(), copy->record(0).matrix());

  const uint32_t* buffer = list->bufferStart();
  list->reset(n);
  EXPECT_EQ(list->count(), 0u);
  EXPECT_TRUE(list->strokeBounds.isEmpty());
  EXPECT_EQ(list->lineWidth, 0);
  EXPECT_EQ(list->penX, 0);
  list->moveTo(n, 5, 5);
  EXPECT_EQ(list->bufferStart(), buffer);
  list->reset(n);
  list->releaseEmptyBuffer();
  EXPECT_EQ(list->bufferStart(), nullptr);
}

TEST_F(DrawingListTest, ShadersAreShared) {
  ListPtr list(DrawingList::create(nullptr));
  auto* shader = new DrawShader();
  list->beginShader(nullptr, shader, MATRIX{}, false);
  {
    ListPtr copy(DrawingList::copyFrom(*list, nullptr));
    EXPECT_EQ(shader->refs(), 3);
  }
  EXPECT_EQ(shader->refs(), 2);
  list->reset(nullptr);
  EXPECT_EQ(shader->refs(), 1);
  shader->release();
}

TEST_F(DrawingListTest, GpuCachesAreDroppedByDrawing) {
  struct Cache : NodeResource {
    void release() override { released++; }
    int released = 0;
  } first, second;
  ListPtr list(DrawingList::create(nullptr));
  list->setGpuCache(0, &first);
  list->setGpuCache(1, &second);
  list->cacheReleased(&second);
  list->lineTo(nullptr, 1, 1);
  EXPECT_EQ(first.released, 1);
  EXPECT_EQ(second.released, 0);
}

// ---- curve and matrix arithmetic ----

TEST(DrawCurves, FlatteningAcceptsAStraightCubicWhole) {
  const float straight[8] = {0, 0, 100, 0, 200, 0, 300, 0};
  CubicFlattenBuffer buffer;
  flattenCubic(straight, 0, 1, &buffer);
  EXPECT_EQ(buffer.count, 4);
  EXPECT_EQ(buffer.values[2], 300);

  // A bent cubic splits into pieces of one depth, ending at the cubic's end.
  const float bent[8] = {0, 0, 0, 1000, 1000, 1000, 1000, 0};
  CubicFlattenBuffer pieces;
  flattenCubic(bent, 0, 1, &pieces);
  EXPECT_GT(pieces.count, 4);
  EXPECT_EQ(pieces.count & (pieces.count - 1), 0);  // 2^depth pieces of 4 floats
  EXPECT_LE(pieces.count, 32 * 4);
  EXPECT_EQ(pieces.values[pieces.count - 2], 1000);
  EXPECT_EQ(pieces.values[pieces.count - 1], 0);
}

TEST(DrawCurves, SplitAndEvaluateAgree) {
  const float c[8] = {0, 0, 10, 40, 60, 40, 80, 0};
  float left[8], right[8], x, y;
  splitCubic(c, left, right);
  evaluateCubic(c, 0.5f, &x, &y);
  EXPECT_FLOAT_EQ(left[6], x);
  EXPECT_FLOAT_EQ(right[1], y);
  EXPECT_EQ(right[6], 80);
}

TEST(DrawCurves, FloatMatrixInversion) {
  FloatMatrix inv;
  invertFloatMatrix({2, 0, 0, 4, 10, 20}, &inv);
  EXPECT_FLOAT_EQ(inv.a, 0.5f);
  EXPECT_FLOAT_EQ(inv.tx, -5);
  EXPECT_FLOAT_EQ(inv.ty, -5);
  FloatMatrix m{0, 1, -1, 0, 3, 4};
  invertFloatMatrix(m, &inv);
  float x, y, bx, by;
  m.apply(7, 9, &x, &y);
  inv.apply(x, y, &bx, &by);
  EXPECT_FLOAT_EQ(bx, 7);
  EXPECT_FLOAT_EQ(by, 9);
  invertFloatMatrix({1, 2, 2, 4, 5, 5}, &inv);  // singular: identity
  EXPECT_EQ(inv.a, 1);
  EXPECT_EQ(inv.tx, 0);

  FloatRect r;
  EXPECT_TRUE(r.isEmpty());
  r.addPoint(3, 4);
  r.addPoint(-1, 10);
  EXPECT_EQ(r.xmin, -1);
  EXPECT_EQ(r.ymax, 10);
}

TEST(DrawCurves, DegenerateGradientMatricesAreRepaired) {
  FloatMatrix out;
  const FloatMatrix flat{1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(gradientDeviceMapping(flat, false, FloatMatrix{}, nullptr, 1, 16, &out));
  EXPECT_FLOAT_EQ(out.a, 1);
  EXPECT_FLOAT_EQ(out.d, 1);
  EXPECT_TRUE(gradientDeviceMapping({0, 0, 0, 2, 0, 0}, false, FloatMatrix{}, nullptr, 1, 18, &out));
  EXPECT_FALSE(gradientDeviceMapping(flat, false, FloatMatrix{}, nullptr, 1, 19, &out));
  // Translations are taken at 256 (or 255) times their value.
  EXPECT_TRUE(gradientDeviceMapping({1, 0, 0, 1, 2, 0}, true, FloatMatrix{}, nullptr, 1, 16, &out));
  EXPECT_FLOAT_EQ(out.tx, -510);
}

TEST(DrawCurves, StrokeWidthsByScaleMode) {
  const MATRIX m = MATRIX::scale(0x20000, 0x30000);
  EXPECT_EQ(drawStrokeWidth(1, kLineScaleNone, MATRIX{}, 4), 1);  // at least one unit
  EXPECT_EQ(drawStrokeWidth(100, kLineScaleNone, m, 4), 20);
  EXPECT_EQ(drawStrokeWidth(100, kLineScaleVertical, m, 4), 200);
  EXPECT_EQ(drawStrokeWidth(100, kLineScaleHorizontal, m, 4), 300);
  EXPECT_EQ(drawStrokeWidth(100, 0, MATRIX{}, 4), 100);
}

}  // namespace
}  // namespace coreplayer::testing
