// The outline sink: records in place and through the overflow, the three curve formats, box and counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "text/engine/fontengine/raster/curve_conversion.h"
#include "text/engine/fontengine/raster/outline_sink.h"

namespace fontengine {
namespace {

constexpr int32_t kUnit = 0x10000;

// Refuses every resize once `refuse` is set.
struct RefusingAllocator {
  EngineAllocator base{alloc, resize, release, nullptr};
  bool refuse = false;
  static void* alloc(EngineAllocator*, size_t n) { return std::malloc(n ? n : 1); }
  static void* resize(EngineAllocator* a, void* b, size_t n) {
    if (reinterpret_cast<RefusingAllocator*>(a)->refuse) return nullptr;
    return std::realloc(b, n ? n : 1);
  }
  static void release(EngineAllocator*, void* b) { std::free(b); }
};

struct SinkTest : ::testing::Test {
  RefusingAllocator allocator;
  EngineError status = 0;
  OutlineSink sink;
  GlyphOutline outline{};

  SinkTest() { sink.init(&allocator.base, &status); }
  ~SinkTest() override {
    sink.release();
    std::free(outline.buffer);
  }
  void giveBuffer(size_t bytes) {
    outline.buffer = static_cast<int32_t*>(std::malloc(bytes));
    outline.capacity = bytes;
  }
  void send(const PathRecord& r) { sendPathRecord(sink.consumer(), r); }
  // The stored words split into records.
  std::vector<std::vector<int32_t>> records() const {
    std::vector<std::vector<int32_t>> out;
    for (uint64_t i = 0; i < outline.wordCount;) {
      const int32_t kind = outline.buffer[i];
      const uint64_t n = kind == kPathQuadratic ? 5 : kind == kPathCubic ? 7 : 3;
      out.emplace_back(outline.buffer + i, outline.buffer + i + n);
      i += n;
    }
    return out;
  }
};

PathRecord cubic(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                 int32_t y3) {
  return {x0, y0, x1, y1, x2, y2, x3, y3, kPathCubic};
}

TEST(CurveConversion, PieceCountFollowsTheThirdDifferenceTable) {
  struct Case {
    uint32_t d;
    int32_t pieces;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {80, 2}, {81, 3}, {27440, 14}, {27441, 15}, {65535, 15}, {65536, 19}};
  for (const Case& c : cases) EXPECT_EQ(quadraticPieceCount(c.d), c.pieces) << c.d;
}

TEST_F(SinkTest, CubicsBecomeQuadraticsByTheirThirdDifference) {
  struct Case {
    PathRecord c;
    uint32_t quadratics;
  } cases[] = {
      // Third difference x3 − 3x2 + 3x1 − x0 = 0.5 units: one piece.
      {cubic(0, 0, 10 * kUnit, 20 * kUnit, 20 * kUnit, 20 * kUnit, 30 * kUnit + kUnit / 2, 0), 1},
      // Exactly 81 units: three pieces.
      {cubic(0, 0, 27 * kUnit, 0, 0, 0, 0, 0), 3},
  };
  for (const Case& c : cases) {
    giveBuffer(4096);
    sink.begin(&outline, kCurveQuadratic);
    send({0, 0, 0, 0, 0, 0, 0, 0, kPathMove});
    send(c.c);
    sink.finish(&outline);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(outline.quadraticCount, c.quadratics);
    EXPECT_EQ(outline.cubicCount, 0u);
    const auto recs = records();
    ASSERT_EQ(recs.size(), c.quadratics + 1);
    EXPECT_EQ(recs.back()[3], c.c.x3);
    EXPECT_EQ(recs.back()[4], c.c.y3);
    std::free(outline.buffer);
    outline.buffer = nullptr;
  }
}

TEST_F(SinkTest, QuadraticPiecesFollowTheCubic) {
  // A symmetric arch: the middle piece's control lies on the axis and every end on the curve.
  giveBuffer(4096);
  sink.begin(&outline, kCurveQuadratic);
  const PathRecord c = cubic(0, 0, 0, 90 * kUnit, 90 * kUnit, 90 * kUnit, 90 * kUnit, 0);
  send(c);
  sink.finish(&outline);
  const auto recs = records();
  ASSERT_EQ(recs.size(), 3u);  // D = 180 units
  // B(1/3).y = 3·(1/3)(2/3)·90 = 60 units, B(1/3).x = 90·(7/27) ≈ 23.33; t advances by a rounded third,
  // so the pieces' ends drift by the slope times that rounding (well under 1/512 unit).
  EXPECT_NEAR(recs[0][4], 60 * kUnit, 128);
  EXPECT_NEAR(recs[0][3], 90 * kUnit * 7 / 27, 128);
  EXPECT_NEAR(recs[1][1], 45 * kUnit, 128);
}

TEST_F(SinkTest, StraightCubicFlattensToOneLineAndCurvedOnesEndExactly) {
  giveBuffer(4096);
  sink.begin(&outline, kCurveLines);
  send(cubic(kUnit, kUnit, 4 * kUnit, 2 * kUnit, 7 * kUnit, 3 * kUnit, 10 * kUnit, 4 * kUnit));
  send(cubic(10 * kUnit, 4 * kUnit, 10 * kUnit, 300 * kUnit, 500 * kUnit, 300 * kUnit, 500 * kUnit + 3, 7));
  sink.finish(&outline);
  EXPECT_EQ(status, 0u);
  const auto recs = records();
  ASSERT_GT(recs.size(), 2u);
  EXPECT_EQ(recs[0], (std::vector<int32_t>{kPathLine, 10 * kUnit, 4 * kUnit}));
  EXPECT_EQ(recs.back(), (std::vector<int32_t>{kPathLine, 500 * kUnit + 3, 7}));
  EXPECT_EQ(outline.lineCount, recs.size());
  EXPECT_EQ(outline.quadraticCount + outline.cubicCount, 0u);
}

TEST_F(SinkTest, RaisedQuadraticKeepsItsEndAndTakesControlsAtThirds) {
  giveBuffer(4096);
  sink.begin(&outline, kCurveCubic);
  send({kUnit, 0, 4 * kUnit, 3 * kUnit, 7 * kUnit + 1, 5, 0, 0, kPathQuadratic});
  sink.finish(&outline);
  const auto recs = records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0], (std::vector<int32_t>{kPathCubic, 3 * kUnit, 2 * kUnit, 5 * kUnit, 2 * kUnit + 2,
                                           7 * kUnit + 1, 5}));
}

TEST_F(SinkTest, SmallBufferTakesNothingInPlaceAndGrowsOnceAtFinish) {
  giveBuffer(28);
  int32_t* const original = outline.buffer;
  for (int i = 0; i < 7; ++i) original[i] = -1;
  sink.begin(&outline, kCurveCubic);
  send({0, 0, kUnit, 2 * kUnit, 0, 0, 0, 0, kPathMove});
  send({kUnit, 2 * kUnit, 3 * kUnit, 2 * kUnit, 0, 0, 0, 0, kPathLine});
  send({3 * kUnit, 2 * kUnit, 3 * kUnit, 5 * kUnit, 0, 0, 0, 0, kPathLine});
  for (int i = 0; i < 7; ++i) EXPECT_EQ(original[i], -1);
  sink.finish(&outline);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(outline.wordCount, 9u);
  EXPECT_EQ(outline.capacity, 36u);
  EXPECT_EQ(records(), (std::vector<std::vector<int32_t>>{{kPathMove, kUnit, 2 * kUnit},
                                                          {kPathLine, 3 * kUnit, 2 * kUnit},
                                                          {kPathLine, 3 * kUnit, 5 * kUnit}}));
  // The outline's box is that of its control polygon, without the move.
  EXPECT_EQ(sink.bounds.minX, 3 * kUnit);
  EXPECT_EQ(sink.bounds.maxY, 5 * kUnit);
}

TEST_F(SinkTest, ARefusedGrowthKeepsTheOldBuffer) {
  giveBuffer(28);
  int32_t* const original = outline.buffer;
  sink.begin(&outline, kCurveCubic);
  send({0, 0, kUnit, kUnit, 0, 0, 0, 0, kPathMove});
  allocator.refuse = true;
  sink.finish(&outline);
  EXPECT_EQ(status, 0x722E0Eu);
  EXPECT_EQ(outline.buffer, original);
  EXPECT_EQ(outline.capacity, 28u);
  EXPECT_EQ(outline.wordCount, 0u);
}

TEST_F(SinkTest, WordsAndCountsMatchTheRecordsAcrossTheOverflow) {
  giveBuffer(40);  // room for one record in place
  sink.begin(&outline, kCurveCubic);
  send({0, 0, 0, 0, 0, 0, 0, 0, kPathMove});
  send({0, 0, kUnit, 0, 0, 0, 0, 0, kPathLine});
  send({kUnit, 0, kUnit, kUnit, 0, kUnit, 0, 0, kPathQuadratic});
  send(cubic(0, kUnit, 0, 2 * kUnit, kUnit, 2 * kUnit, kUnit, kUnit));
  send({0, 0, 5, 5, 0, 0, 0, 0, kPathMove});
  sink.finish(&outline);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(outline.moveCount, 2u);
  EXPECT_EQ(outline.lineCount, 1u);
  EXPECT_EQ(outline.quadraticCount, 0u);
  EXPECT_EQ(outline.cubicCount, 2u);
  EXPECT_EQ(outline.wordCount, 3u + 3 + 7 + 7 + 3);
  const auto recs = records();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[0][0], kPathMove);
  EXPECT_EQ(recs[2][0], kPathCubic);
  EXPECT_EQ(recs[4], (std::vector<int32_t>{kPathMove, 5, 5}));
}

TEST_F(SinkTest, OutlineOfOnlyAMoveHasAnEmptyBox) {
  giveBuffer(64);
  sink.begin(&outline, kCurveQuadratic);
  send({0, 0, 3 * kUnit, 4 * kUnit, 0, 0, 0, 0, kPathMove});
  sink.finish(&outline);
  EXPECT_TRUE(sink.bounds.empty());
  EXPECT_EQ(outline.moveCount, 1u);
}

TEST_F(SinkTest, AGlyphBeyondTheWordLimitFailsInsteadOfGrowing) {
  sink.begin(&outline, kCurveLines);
  PathRecord line{0, 0, kUnit, kUnit, 0, 0, 0, 0, kPathLine};
  for (uint64_t i = 0; i <= kMaxOutlineWords / 3; ++i) send(line);
  sink.finish(&outline);
  EXPECT_EQ(engineErrorKind(status), kKindGlyphProgram);
  EXPECT_EQ((status >> 8) & 0xFF, 0x2Eu);
  EXPECT_EQ(outline.wordCount, 0u);
  EXPECT_EQ(outline.lineCount, 0u);
}

}  // namespace
}  // namespace fontengine
