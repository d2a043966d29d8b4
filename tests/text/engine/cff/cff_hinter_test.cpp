// The stem hinter: grid fitting of stem maps (with and without room to move), the edges of ghost and
// overlapping stems, the initial map's contents, blue-zone capture, and the emboldening offsets and joins of
// the hinter's pen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/text/engine/cff/charstring_fixture.h"
#include "text/engine/fontengine/cff/cff_hinter.h"
#include "text/engine/fontengine/cff/stem_map.h"
#include "text/engine/fontengine/core/fixed_math.h"
#include "text/engine/fontengine/instance/blue_zones.h"

namespace fontengine {
namespace cff_hinter_test {

using namespace cff_fixture;

// A 16.16 value from hundredths.
constexpr int32_t hundredths(int32_t h) {
  return static_cast<int32_t>(int64_t{h} * kOne / 100);
}

struct Stems {
  fonttest::CountingAllocator allocator;
  EngineError status = 0;
  CffGlyphContext context{};
  DynArray horizontal{}, vertical{}, adjustments{};
  HintMask mask{};
  StemMap initial{}, map{};

  // Stems as (lower, upper) in hundredths of a unit; one unit is one pixel.
  explicit Stems(std::vector<std::pair<int32_t, int32_t>> stems, BlueZoneSet* zones = nullptr) {
    context = identityContext(nullptr, &allocator.base, &status);
    context.hinting = true;
    context.blueZones = zones;
    horizontal.init(&allocator.base, &status, sizeof(StemRecord));
    vertical.init(&allocator.base, &status, sizeof(StemRecord));
    adjustments.init(&allocator.base, &status, sizeof(StemAdjustment));
    for (auto [lower, upper] : stems) {
      StemRecord r{0, hundredths(lower), hundredths(upper), 0, 0};
      horizontal.append(&r);
    }
    mask.init(&status);
    initStemMap(&initial, &context, nullptr, &adjustments);
    initStemMap(&map, &context, &initial, &adjustments);
  }
  ~Stems() {
    horizontal.release();
    vertical.release();
    adjustments.release();
    EXPECT_EQ(allocator.live, 0);
  }
  void build() { buildStemMap(&map, &horizontal, &vertical, &mask); }
  // The device positions of the map's edges, in hundredths of a pixel.
  std::vector<int32_t> devices(const StemMap& m) const {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < m.count; ++i)
      out.push_back(static_cast<int32_t>((int64_t{m.edges[i].device} * 100 + kOne / 2) >> 16));
    return out;
  }
};

TEST(StemMap, FitsStemsToThePixelGridWithoutCrowdingTheirNeighbours) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> stems;
    std::vector<int32_t> devices;
  };
  const Case cases[] = {
      {"the smaller move is down", {{1030, 1260}}, {1000, 1230}},
      {"a tie moves up", {{1050, 1250}}, {1100, 1300}},
      {"an edge on the grid stays", {{1000, 1200}}, {1000, 1200}},
      // Moving up by 0.3 would bring the first stem's top within half a pixel of the next stem: it moves
      // down 0.6 instead; the next stem then moves up 0.3, leaving room, so the deferred raise of 0.9 lands.
      {"a crowded stem is raised later when the next one leaves room",
       {{1060, 1270}, {1345, 1570}},
       {1090, 1300, 1375, 1600}},
      // The same, with the next stem on the grid at 13: no room, the first stem stays down.
      {"a crowded stem stays down when the next one keeps its place",
       {{1060, 1270}, {1300, 1500}},
       {1000, 1210, 1300, 1500}},
      {"the second of two overlapping stems is dropped", {{1000, 2000}, {1500, 2500}}, {1000, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stems s(c.stems);
    s.build();
    EXPECT_EQ(s.status, 0u) << std::hex << s.status;
    EXPECT_EQ(s.devices(s.map), c.devices);
  }
}

TEST(StemMap, GhostStemsGiveSingleEdges) {
  // Widths −20 (a top edge at the lower value) and −21 (a bottom edge at the upper value).
  Stems s({{5000, 3000}, {10000, 7900}});
  s.build();
  ASSERT_EQ(s.map.count, 2u);
  EXPECT_EQ(s.map.edges[0].flags & 0xF, kEdgeGhostTop);
  EXPECT_EQ(s.map.edges[0].coordinate, 50 * kOne);
  EXPECT_EQ(s.map.edges[1].flags & 0xF, kEdgeGhostBottom);
  EXPECT_EQ(s.map.edges[1].coordinate, 79 * kOne);
}

TEST(StemMap, AStemBelowAGhostTopEdgeIsStillFitted) {
  // A cap height declared as a ghost stem before the bar below it: the lone top edge encloses nothing.
  Stems s({{5000, 3000}, {1030, 1260}});
  s.build();
  EXPECT_EQ(s.devices(s.map), (std::vector<int32_t>{1000, 1230, 5000}));
}

TEST(StemMap, TheInitialMapHoldsOnlyCapturedStemsAndTheEdgeAtZero) {
  BlueZoneSet zones{};
  zones.scale = kOne;
  zones.count = 1;
  zones.blueShift = 7 * kOne;
  zones.zones[0] = {-15 * kOne, 0, 0, 0, true};
  {
    // No hintmask: every horizontal stem hints; the baseline stem is captured, the other is not.
    Stems s({{-200, 5030}, {10030, 12060}}, &zones);
    s.build();
    EXPECT_EQ(s.status, 0u);
    EXPECT_EQ(s.devices(s.initial), (std::vector<int32_t>{-200, 5030}));
    EXPECT_EQ(s.devices(s.map), (std::vector<int32_t>{-200, 5030, 10000, 12030}));
    EXPECT_TRUE(s.mask.seen);
    EXPECT_FALSE(s.mask.changed);
  }
  {
    // Nothing captured: the initial map is the synthetic edge at 0 alone.
    Stems s({{10030, 12000}}, &zones);
    s.build();
    ASSERT_EQ(s.initial.count, 1u);
    EXPECT_EQ(s.initial.edges[0].flags, 0x31u);
    EXPECT_EQ(s.initial.edges[0].coordinate, 0);
  }
}

TEST(BlueZones, AnOvershootBeyondBlueShiftStaysAPixelOutside) {
  BlueZoneSet zones{};
  zones.scale = kOne / 20;
  zones.count = 1;
  zones.blueShift = 7 * kOne;
  zones.blueFuzz = kOne;
  zones.zones[0] = {-15 * kOne, 0, 0, 0, true};
  struct Case {
    int32_t bottom;  // units
    int32_t device;  // hundredths of a pixel after capture
  };
  // At 0.05 px per unit an 8-unit overshoot is 0.4 px: without the rule it would round onto the flat edge.
  const Case cases[] = {{-8, -100}, {-6, 0}, {-16, -100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottom);
    StemEdge bottom{kEdgeStemBottom, 0, c.bottom * kOne, fixMul(c.bottom * kOne, zones.scale), zones.scale};
    StemEdge top{kEdgeStemTop, 0, 80 * kOne, 8 * kOne, zones.scale};
    ASSERT_TRUE(alignStemToBlueZones(&zones, &bottom, &top));
    EXPECT_EQ(bottom.device, hundredths(c.device));
    EXPECT_TRUE(bottom.flags & kEdgeFixed);
    EXPECT_TRUE(top.flags & kEdgeFixed);
  }
  StemEdge bottom{kEdgeStemBottom, 0, -20 * kOne, -kOne, zones.scale};
  StemEdge top{kEdgeStemTop, 0, 80 * kOne, 8 * kOne, zones.scale};
  EXPECT_FALSE(alignStemToBlueZones(&zones, &bottom, &top));
}

struct Pen {
  fonttest::CountingAllocator allocator;
  EngineError status = 0;
  CffGlyphContext context{};
  DynArray horizontal{}, vertical{};
  HintMask mask{};
  PathRecorder out;
  PathBounds bounds{};
  CffHinter hinter;

  Pen(int32_t boldX, int32_t boldY, bool reversed = false) {
    context = identityContext(nullptr, &allocator.base, &status);
    context.darkening = true;
    context.boldX = boldX;
    context.boldY = boldY;
    context.reversed = reversed;
    horizontal.init(&allocator.base, &status, sizeof(StemRecord));
    vertical.init(&allocator.base, &status, sizeof(StemRecord));
    mask.init(&status);
    bounds.reset();
    hinter.init(&context, &out.handlers, &bounds, &horizontal, &vertical, &mask, {0, 0});
  }
  ~Pen() {
    hinter.releaseAdjustments();
    EXPECT_EQ(allocator.live, 0);
  }
  std::vector<std::pair<int32_t, int32_t>> points() const {
    std::vector<std::pair<int32_t, int32_t>> p;
    for (size_t i = 0; i < out.records.size(); ++i) p.push_back({out.end(i).x / kOne, out.end(i).y / kOne});
    return p;
  }
};

TEST(CffHinter, EmboldeningGrowsACounterClockwiseRectangleWithExactCorners) {
  Pen pen(3 * kOne, 2 * kOne);
  pen.hinter.moveTo(0, 0);
  pen.hinter.lineTo(100 * kOne, 0);
  pen.hinter.lineTo(100 * kOne, 50 * kOne);
  pen.hinter.lineTo(0, 50 * kOne);
  pen.hinter.closePath();
  // Bottom kept, top up by 2Y, sides out by X: 2X wider and 2Y taller.
  const std::vector<std::pair<int32_t, int32_t>> expected{{0, 0},   {103, 0}, {103, 54},
                                                          {-3, 54}, {-3, 0},  {0, 0}};
  EXPECT_EQ(pen.points(), expected);
  EXPECT_GT(pen.bounds.area, 0);
  EXPECT_EQ(pen.status, 0u);
}

TEST(CffHinter, ParallelOffsetLegsAreJoinedByAShortLine) {
  // Up and straight back down: the offset legs are parallel, so no intersection joins them.
  Pen pen(3 * kOne, 2 * kOne);
  pen.hinter.moveTo(0, 0);
  pen.hinter.lineTo(0, 100 * kOne);
  pen.hinter.lineTo(0, 0);
  pen.hinter.closePath();
  const auto p = pen.points();
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[0], std::make_pair(3, 2));
  EXPECT_EQ(p[1], std::make_pair(3, 102));
  EXPECT_EQ(p[2], std::make_pair(-3, 102));  // the short connecting line
  EXPECT_EQ(p[3], std::make_pair(-3, 2));
}

TEST(CffHinter, AReversedGlyphMirrorsTheOffsets) {
  // The same rectangle drawn clockwise, run with the reversed flag, grows the same way.
  Pen pen(3 * kOne, 2 * kOne, true);
  pen.hinter.moveTo(0, 0);
  pen.hinter.lineTo(0, 50 * kOne);
  pen.hinter.lineTo(100 * kOne, 50 * kOne);
  pen.hinter.lineTo(100 * kOne, 0);
  pen.hinter.closePath();
  EXPECT_LT(pen.bounds.area, 0);
  int32_t minX = 0, maxX = 0, maxY = 0, minY = 0;
  for (auto [x, y] : pen.points()) {
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  EXPECT_EQ(maxX - minX, 106);
  EXPECT_EQ(maxY - minY, 54);
}

}  // namespace cff_hinter_test
}  // namespace fontengine
