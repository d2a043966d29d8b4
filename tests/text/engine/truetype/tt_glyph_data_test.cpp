// The glyph data reader on small fonts written here (loca repair, glyph headers, flags, components, header
// and maxp checks, the cvt) and on real fonts against FreeType's unscaled glyph records; the glyph elements'
// phantom points, component placement, contour merging and hinted advances.
#include <ft2build.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/truetype/tt_font_fixture.h"
#include "tests/text/engine/truetype/tt_harness.h"
#include "tests/text/engine/truetype/tt_real_fonts.h"
#include "text/engine/fontengine/truetype/tt_glyph_data.h"
#include "text/engine/fontengine/truetype/tt_glyph_element.h"
#include "text/engine/fontengine/truetype/tt_scale.h"
#include FT_FREETYPE_H

namespace fontengine {
namespace {

using fonttest::Bytes;
using fonttest::ByteVector;
using fonttest::Tables;

using tttest::compositeGlyph;
using tttest::glyphFont;
using tttest::maxpTable;
using tttest::MaxpValues;
using tttest::simpleGlyph;

struct TtGlyphData : fonttest::FaceTest {
  tttest::FaceTableProvider provider;
  TtFontData font;
  std::vector<uint8_t> flags = std::vector<uint8_t>(64);
  std::vector<int32_t> xs = std::vector<int32_t>(64), ys = std::vector<int32_t>(64);
  std::vector<uint16_t> starts = std::vector<uint16_t>(8), ends = std::vector<uint16_t>(8);

  uint32_t openFont(const Tables& tables) {
    if (!open(tables)) return 0xFFFFFFFF;
    font = TtFontData{};
    return provider.open(face, font);
  }
  TtSimpleGlyphOut out() {
    TtSimpleGlyphOut o;
    o.onCurve = flags.data(), o.x = xs.data(), o.y = ys.data();
    o.contourStarts = starts.data(), o.contourEnds = ends.data();
    o.pointCapacity = 64, o.contourCapacity = 8;
    return o;
  }
  // Opens and parses glyph 0 as a simple glyph; the first failing code.
  uint32_t parseGlyph(const ByteVector& glyph, TtSimpleGlyphOut& o) {
    EXPECT_EQ(openFont(glyphFont({glyph})), 0u);
    TtGlyphBytes record;
    TtGlyphHeader header;
    uint32_t error = openGlyph(font, 0, record, header);
    if (!error) error = parseSimpleGlyph(record, font.limits, header, o);
    releaseGlyphData(font, record);
    return error;
  }
  void TearDown() override {
    EXPECT_TRUE(provider.held.empty()) << "fetched bytes not released";
    fonttest::FaceTest::TearDown();
  }
};

TEST_F(TtGlyphData, LongLocaRepairsDescendingEntries) {
  struct Case {
    std::vector<uint32_t> loca;
    uint32_t glyph;
    int64_t offset, length;
  } cases[] = {
      // Entry 5 below entry 4: glyph 4 ends at the next entry that is not smaller (entry 7).
      {{0, 10, 20, 30, 100, 50, 80, 140}, 4, 100, 40},
      // No later entry is large enough: to the end of glyf (200 bytes).
      {{0, 10, 20, 30, 100, 50, 80, 90}, 4, 100, 100},
      // An offset past glyf is empty; a range past its end is cut.
      {{0, 10, 20, 30, 250, 260, 270, 280}, 4, 250, 0},
      {{0, 10, 20, 30, 150, 260, 270, 280}, 4, 150, 50},
      {{0, 10, 20, 30, 40, 50, 60, 70}, 2, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.glyph);
    ASSERT_EQ(openFont(glyphFont({ByteVector(200, 0)}, c.loca)), 0u);
    int64_t offset = -1, length = -1;
    EXPECT_EQ(locateGlyph(font, c.glyph, offset, length), 0u);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(length, c.length);
  }
  // Entries g and g + 1 must both be in the table.
  ASSERT_EQ(openFont(glyphFont({ByteVector(20, 0)}, {0, 10, 20})), 0u);
  int64_t offset, length;
  EXPECT_EQ(locateGlyph(font, 2, offset, length), uint32_t{kTtTableTooShort});
}

TEST_F(TtGlyphData, GlyphHeaderCases) {
  Bytes tenZero, twoBelow, inverted, eight;
  tenZero.s16(0).s16(0).s16(0).s16(10).s16(10);
  twoBelow.s16(-2).s16(0).s16(0).s16(10).s16(10).zeros(10);
  inverted.s16(1).s16(20).s16(0).s16(10).s16(10).zeros(10);
  eight.s16(1).s16(0).s16(0).s16(10);
  struct Case {
    ByteVector glyph;
    uint32_t error;
    bool simple, composite;
  } cases[] = {
      {tenZero.data, 0, false, false},
      {twoBelow.data, kTtBadContourCount, false, false},
      {inverted.data, kTtBadBox, false, false},
      {eight.data, kTtGlyphTooShort, false, false},
      {compositeGlyph({0, 0, 0, 1, 0, 0}), 0, false, true},
      {simpleGlyph({0}, {1, 0, 0}), 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ASSERT_EQ(openFont(glyphFont({c.glyph})), 0u);
    TtGlyphBytes record;
    TtGlyphHeader header;
    EXPECT_EQ(openGlyph(font, 0, record, header), c.error);
    EXPECT_EQ(header.simple, c.simple);
    EXPECT_EQ(header.composite, c.composite);
    if (!c.error && !c.simple && !c.composite) EXPECT_EQ(header.contourCount, 1);  // empty
    EXPECT_EQ(record.start != nullptr, c.simple || c.composite);
    releaseGlyphData(font, record);
  }
}

TEST_F(TtGlyphData, SimpleGlyphPointsAndFlagFailures) {
  // Three points: (10, 0) short positive x, (10 - 5, 300) short negative x and word y, then the same x and
  // y again as (5, 300); the last flag carries a repeat count of 0 only through the repeat of point 1.
  TtSimpleGlyphOut o = out();
  Bytes good;
  good.u8(0x01 | 0x02 | 0x10 | 0x20).u8(0x02 | 0x08).u8(1);  // flags: point 1's flag repeats once
  good.u8(10).u8(5).u8(0);                                   // x: +10, -5, -0 (short, not positive)
  good.s16(300).s16(0);                                      // y of points 1 and 2 (point 0 y is "same")
  ASSERT_EQ(parseGlyph(simpleGlyph({2}, good.data), o), 0u);
  EXPECT_EQ(o.pointCount, 3u);
  EXPECT_EQ(std::vector<int32_t>(xs.begin(), xs.begin() + 3), (std::vector<int32_t>{10, 5, 5}));
  EXPECT_EQ(std::vector<int32_t>(ys.begin(), ys.begin() + 3), (std::vector<int32_t>{0, 300, 300}));
  EXPECT_EQ(std::vector<uint8_t>(flags.begin(), flags.begin() + 3), (std::vector<uint8_t>{1, 0, 0}));

  struct Case {
    std::vector<int32_t> ends;
    ByteVector bytes;
    uint32_t error;
  } cases[] = {
      {{1}, {0x01, 0x09, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, kTtBadPoints},  // repeat on the last flag
      {{2}, {0x09, 0x05, 0, 0, 0, 0, 0, 0}, kTtGlyphTooShort},          // repeat past the point count
      {{2}, {0x37, 0x37, 0x37, 1, 2}, kTtGlyphTooShort},                // coordinates end early
      {{2, 1}, {0x37, 0x37, 0x37, 1, 2, 3, 4, 5, 6}, kTtBadPoints},     // ends not increasing
      {{80}, ByteVector(200, 0x31), kTtBadPoints},  // more than max(maxPoints, maxCompositePoints)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TtSimpleGlyphOut failing = out();
    EXPECT_EQ(parseGlyph(simpleGlyph(c.ends, c.bytes), failing), c.error);
  }
  // Zero contours in a glyph longer than its header expects contours.
  TtSimpleGlyphOut none = out();
  EXPECT_EQ(parseGlyph(simpleGlyph({}, {0, 0}), none), uint32_t{kTtBadContours});
}

TEST_F(TtGlyphData, ComponentRecords) {
  struct Case {
    uint32_t flags;
    ByteVector arguments;
    bool preset;
    bool scaledOffset;
    int32_t dx, dy, a, b, c, d;
    uint32_t parentPoint;
  } cases[] = {
      {0x0002 | 0x0800 | 0x1000, {0xFB, 0x05}, true, false, -5, 5, 0x10000, 0, 0, 0x10000, 0},
      {0x0002 | 0x0800, {0xFB, 0x05}, false, true, -5, 5, 0x10000, 0, 0, 0x10000, 0},
      {0x0002, {0xFB, 0x05}, true, true, -5, 5, 0x10000, 0, 0, 0x10000, 0},
      {0x0003 | 0x0008,
       {0xFF, 0x00, 0x01, 0x00, 0x20, 0x00},
       false,
       false,
       -256,
       256,
       0x8000,
       0,
       0,
       0x8000,
       0},
      {0x0002 | 0x0040, {1, 2, 0x40, 0x00, 0xC0, 0x00}, false, false, 1, 2, 0x10000, 0, 0, -0x10000, 0},
      {0x0002 | 0x0080, {1, 2, 0, 0, 0x40, 0, 0xC0, 0, 0, 0}, false, false, 1, 2, 0, 0x10000, -0x10000, 0, 0},
      {0x0000, {0xFB, 0x05}, false, false, 0, 0, 0x10000, 0, 0, 0x10000, 0xFB},  // unsigned point numbers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Bytes record;
    record.u16(c.flags).u16(7).bytes(c.arguments);
    const ByteVector bytes = record.data;
    TtGlyphBytes data{bytes.data(), bytes.data(), bytes.data() + bytes.size()};
    TtComponent component;
    component.scaledOffset = c.preset;
    ASSERT_EQ(parseComponent(data, component), 0u);
    EXPECT_EQ(data.cursor, data.end);
    EXPECT_EQ(component.glyph, 7);
    EXPECT_EQ(component.scaledOffset, c.scaledOffset);
    EXPECT_EQ(component.dx, c.dx);
    EXPECT_EQ(component.dy, c.dy);
    EXPECT_EQ(component.parentPoint, c.parentPoint);
    EXPECT_EQ((std::array<int32_t, 4>{component.a, component.b, component.c, component.d}),
              (std::array<int32_t, 4>{c.a, c.b, c.c, c.d}));
    EXPECT_EQ(component.hasTransform, (c.flags & 0xC8) != 0);
    // Every shorter record is refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      TtGlyphBytes shortData{bytes.data(), bytes.data(), bytes.data() + cut};
      EXPECT_EQ(parseComponent(shortData, component), uint32_t{kTtGlyphTooShort}) << cut;
    }
  }
  const uint8_t instructions[] = {0, 3, 0xB0, 1, 0x00, 0, 5};
  TtGlyphBytes data{instructions, instructions, instructions + 5};
  const uint8_t* program = nullptr;
  uint16_t length = 0;
  EXPECT_EQ(readInstructions(data, program, length), 0u);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(program, instructions + 2);
  EXPECT_EQ(readInstructions(data, program, length), uint32_t{kTtGlyphTooShort});
}

TEST_F(TtGlyphData, FontHeaderAndCvt) {
  EXPECT_EQ(openFont(glyphFont({ByteVector(12, 0)}, {}, 8)), uint32_t{kTtBadUnitsPerEm});
  EXPECT_EQ(openFont(glyphFont({ByteVector(12, 0)}, {}, 1000, ByteVector{0, 0, 0x50, 0, 0, 1})),
            uint32_t{kTtTableTooShort});
  Tables t = glyphFont({ByteVector(12, 0)}, {}, 16384);
  t["cvt "] = {0x00, 0x40, 0xFF, 0xC0, 0x7F};
  ASSERT_EQ(openFont(t), 0u);
  EXPECT_TRUE(font.longLoca);
  EXPECT_TRUE(font.integerPpem);
  EXPECT_EQ(font.limits.numGlyphs, 1);
  EXPECT_EQ(font.limits.maxCompositeContours, 8);
  std::vector<int32_t> cvt(4, 99);
  uint32_t count = 0;
  EXPECT_EQ(readCvt(font, cvt.data(), 4, count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(cvt, (std::vector<int32_t>{64, -64, 99, 99}));
  provider.refuse = true;
  EXPECT_EQ(readCvt(font, cvt.data(), 4, count), uint32_t{kTtNoTableData});
  provider.refuse = false;

  // A directory entry claiming more bytes than the font holds: the table counts as missing.
  fonttest::Bytes claimed;
  claimed.bytes(fonttest::sfnt(t));
  for (size_t record = 12; record + 16 <= claimed.size(); record += 16)
    if (std::equal(claimed.data.begin() + record, claimed.data.begin() + record + 4, "cvt "))
      claimed.put32(record + 12, 0x40000000);
  ASSERT_TRUE(openBytes(claimed.data));
  font = TtFontData{};
  ASSERT_EQ(provider.open(face, font), 0u);
  EXPECT_EQ(font.tables[kTtCvt].length, 0u);
  EXPECT_GT(font.tables[kTtGlyf].length, 0u);
}

TEST_F(TtGlyphData, MetricsWithoutVerticalTable) {
  ASSERT_EQ(openFont(glyphFont({simpleGlyph({0}, {1, 0, 0}, {30, -10, 90, 700})})), 0u);
  TtGlyphMetrics m;
  ASSERT_EQ(readGlyphMetrics(font, 0, m), 0u);
  EXPECT_EQ(m.advanceWidth, 600);
  EXPECT_EQ(m.leftSideBearing, 30);
  EXPECT_EQ(m.advanceHeight, font.ascender - font.descender);
  EXPECT_EQ(m.topSideBearing, font.ascender - 700);
}

// Elements: phantom points, matching points, merging, hinted advances.
// A zone of the harness's arrays, starting without contours.
struct ZoneArrays {
  tttest::ZoneStore store;
  TtZone zone;
  ZoneArrays(uint16_t points, uint16_t contours) {
    store.make(zone, points, contours);
    zone.contourCount = 0;
  }
};

TEST(TtGlyphElement, PhantomPointsAndMatchingPoints) {
  ZoneArrays z(12, 2);
  setPhantomPoints(z.zone, 4, 30, 700, 10, 50, 600, 1000);
  EXPECT_EQ(z.zone.unscaledX[4], 20);
  EXPECT_EQ(z.zone.unscaledX[5], 620);
  EXPECT_EQ(z.zone.unscaledY[6], 750);
  EXPECT_EQ(z.zone.unscaledY[7], -250);
  EXPECT_EQ(z.zone.unscaledX[9], 30);
  EXPECT_EQ(z.zone.unscaledY[11], 700);

  ZoneArrays parent(6, 1), child(4, 1);
  parent.zone.currentX[0] = 100, parent.zone.currentY[0] = 40;
  parent.zone.currentX[5] = 7;
  child.zone.currentX[2] = 30, child.zone.currentY[2] = 10;
  int32_t x, y;
  matchingOffset(parent.zone, 9, child.zone, 2, x, y);  // parent point beyond capacity: point 0
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 30);
  matchingOffset(parent.zone, 5, child.zone, 4, x, y);  // component point beyond capacity: point 0
  EXPECT_EQ(x, 7);
}

TEST(TtGlyphElement, AppendingContoursChecksCompositeLimits) {
  ZoneArrays parent(40, 8);
  parent.zone.contourCount = 2;
  parent.store.ends[0] = 3, parent.store.ends[1] = 9;
  TtZone component;
  subZone(parent.zone, 10, component);
  EXPECT_EQ(component.pointCount, 30);
  EXPECT_EQ(component.currentX, parent.zone.currentX + 10);
  component.contourCount = 2;
  component.contourStarts[0] = 0, component.contourEnds[0] = 4;
  component.contourStarts[1] = 5, component.contourEnds[1] = 7;
  TtFontLimits limits{};
  limits.maxCompositePoints = 64;
  limits.maxCompositeContours = 4;
  ASSERT_EQ(appendContours(component, parent.zone, limits), 0u);
  EXPECT_EQ(parent.zone.contourCount, 4);
  EXPECT_EQ(parent.store.starts[2], 10);
  EXPECT_EQ(parent.store.ends[3], 17);
  TtZone third;
  subZone(parent.zone, 18, third);
  third.contourCount = 1;
  third.contourStarts[0] = 0, third.contourEnds[0] = 2;
  EXPECT_EQ(appendContours(third, parent.zone, limits), uint32_t{kTtBadContours});
  EXPECT_EQ(parent.zone.contourCount, 4);
  limits.maxCompositeContours = 8;
  limits.maxCompositePoints = 19;
  EXPECT_EQ(appendContours(third, parent.zone, limits), uint32_t{kTtBadPoints});
}

TEST(TtGlyphElement, HintedAdvanceRounding) {
  // 775 units of 1000 at 16 ppem: 12.4 pixels.
  ZoneArrays z(10, 1);
  setPhantomPoints(z.zone, 2, 0, 700, 0, 100, 775, 1000);
  TtGlobalState global;
  global.xPixelsPerEm = global.yPixelsPerEm = 16 << 16;
  TtHintOptions plain;
  hintedAdvances(z.zone, 2, global, 1000, plain);
  EXPECT_EQ(z.zone.currentX[3] - z.zone.currentX[2], 12 * 64);
  TtHintOptions oversampled{kTtOversampledHinting, 0, 8, 1, 0};
  hintedAdvances(z.zone, 2, global, 1000, oversampled);
  EXPECT_EQ(z.zone.currentX[3] - z.zone.currentX[2], 792);  // 12.375 pixels
  EXPECT_EQ(z.zone.currentY[5] - z.zone.currentY[4], -16 * 64);
}

// A parent glyph of one contour (points 0-3) and a component of one contour placed into it at 10 ppem, 1000
// units per em.
struct ElementPair {
  ZoneArrays store{40, 8};
  GlyphElement parent, child;
  TtGlobalState global;
  TtFontLimits limits{};
  ElementPair() {
    const FixedTransform identity{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
    setupSize(global, false, identity, 1000, 10 << 16, 72, 72, nullptr);
    initElement(parent, store.zone, 5, 0);
    parent.zone.contourCount = 1;
    parent.zone.contourEnds[0] = 3;
    for (int i = 0; i < 12; ++i) parent.zone.currentX[i] = parent.zone.currentY[i] = 64 * i;
    TtZone part;
    subZone(parent.zone, 4, part);
    initElement(child, part, 6, 1);
    child.parent = &parent;
    child.zone.contourCount = 1;
    child.zone.contourEnds[0] = 2;  // points 4-6 of the glyph zone, phantom points 7-14
    limits.maxCompositePoints = 64;
    limits.maxCompositeContours = 8;
  }
};

TEST(TtGlyphElement, FinishingPlacesAndMergesComponents) {
  {
    ElementPair pair;  // by an offset of (100, -50) FUnits, rounded: (1, -0.5) px, rounded (1, 0)
    GlyphElement& child = pair.child;
    child.placement = 1;
    child.arguments[0] = 100, child.arguments[1] = -50;
    child.roundOffset = true;
    child.useMyMetrics = true;
    child.dropoutMode = 5;
    pair.parent.dropoutMode = 0xFFFF;
    ASSERT_EQ(finishElement(pair.global, child, pair.limits, 1000, true), 0u);
    EXPECT_EQ(pair.store.zone.currentX[4], 4 * 64 + 64);
    EXPECT_EQ(pair.store.zone.currentY[6], 6 * 64);
    EXPECT_EQ(pair.store.zone.currentX[7], 7 * 64);  // phantom points stay
    EXPECT_EQ(pair.parent.zone.contourCount, 2);
    EXPECT_EQ(pair.parent.zone.contourEnds[1], 6);
    EXPECT_EQ(child.zone.contourCount, 0);
    EXPECT_TRUE(pair.parent.receivedMetrics);
    EXPECT_EQ(pair.parent.receivedPoints[0], 7 * 64);
    EXPECT_EQ(pair.parent.receivedPoints[2], 8 * 64);
    EXPECT_EQ(pair.parent.dropoutMode, 5);
    child.dropoutMode = 2;
    child.state = 0;  // a simple glyph
    child.zone.contourCount = 1;
    ASSERT_EQ(finishElement(pair.global, child, pair.limits, 1000, false), 0u);
    EXPECT_EQ(pair.parent.dropoutMode, 5 & (2 | 4));
    EXPECT_EQ(pair.parent.zone.contourCount, 2);  // a simple component without force-merge stays out
  }
  {
    ElementPair pair;  // by matching parent point 1 with component point 0 after a 2x transform
    GlyphElement& child = pair.child;
    child.transform[0] = child.transform[4] = 0x20000;
    child.arguments[0] = 1, child.arguments[1] = 0;
    child.state = 2;
    ASSERT_EQ(finishElement(pair.global, child, pair.limits, 1000, false), 0u);
    EXPECT_EQ(pair.store.zone.currentX[4], 64);  // 2 * 256 moved onto the parent's point 1
    EXPECT_EQ(pair.store.zone.currentX[5], 64 + 2 * 64);
    EXPECT_EQ(pair.store.zone.currentX[7], 2 * 7 * 64);  // phantom points transformed, not moved
    EXPECT_EQ(pair.parent.zone.contourCount, 2);
    pair.limits.maxCompositeContours = 2;
    child.zone.contourCount = 1;
    EXPECT_EQ(finishElement(pair.global, child, pair.limits, 1000, true), uint32_t{kTtBadContours});
  }
}

TEST(TtGlyphElement, OutlineTranslationRounding) {
  struct Case {
    bool exactA, exactB, plain, hinting;
    int32_t dx, dy;
  } cases[] = {
      {false, false, true, true, 0x40000, 0x20000}, {true, false, true, false, 0x44CCC, 0x20000},
      {false, true, true, false, 0x40000, 0x1C000}, {true, true, true, true, 0x44CCC, 0x1C000},
      {true, false, true, true, 0x40000, 0x20000},  {false, false, false, false, 0x44CCC, 0x1C000},
  };
  for (const Case& c : cases) {
    ZoneArrays z(10, 1);
    z.zone.currentX[2] = 64, z.zone.currentY[2] = 32;
    translateOutline(z.zone, 2, 0x54CCC, 0x24000, c.exactA, c.exactB, c.plain, c.hinting);
    EXPECT_EQ(z.zone.currentX[0], c.dx) << c.exactA << c.exactB << c.plain << c.hinting;
    EXPECT_EQ(z.zone.currentY[9], c.dy) << c.exactA << c.exactB << c.plain << c.hinting;
  }
}

TEST(TtGlyphElement, DropoutDecision) {
  EXPECT_TRUE(dropoutEnabled(0x100 | 20, 12, 0));
  EXPECT_FALSE(dropoutEnabled(0x100 | 20, 24, 0));
  EXPECT_TRUE(dropoutEnabled(0x100 | 255, 400, 0));
  EXPECT_TRUE(dropoutEnabled(0x200, 12, 0x400));
  EXPECT_FALSE(dropoutEnabled(0x200, 12, 0x1000));
  EXPECT_TRUE(dropoutEnabled(0x400, 12, 0x1000));
}

// Real fonts: every glyph's record read here equals FreeType's unscaled, unrecursed load.

struct TtGlyphDataReal : TtGlyphData, ::testing::WithParamInterface<std::filesystem::path> {};

TEST_P(TtGlyphDataReal, GlyphRecordsMatchFreeType) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  {
    const std::filesystem::path& path = GetParam();
    std::ifstream in(path, std::ios::binary);
    ByteVector bytesOfFont{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(openBytes(bytesOfFont)) << std::hex << status;
    font = TtFontData{};
    ASSERT_EQ(provider.open(face, font), 0u);
    FT_Face peer = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &peer), 0);
    const uint32_t capacity = std::max(font.limits.maxPoints, font.limits.maxCompositePoints) + 8u;
    const uint32_t contourCapacity = std::max(font.limits.maxContours, font.limits.maxCompositeContours);
    flags.assign(capacity, 0), xs.assign(capacity, 0), ys.assign(capacity, 0);
    starts.assign(contourCapacity, 0), ends.assign(contourCapacity, 0);
    int simple = 0, composite = 0;
    for (uint32_t g = 0; g < font.limits.numGlyphs; ++g) {
      ASSERT_EQ(FT_Load_Glyph(peer, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE | FT_LOAD_NO_BITMAP), 0) << g;
      FT_GlyphSlot slot = peer->glyph;
      TtGlyphMetrics metrics;
      ASSERT_EQ(readGlyphMetrics(font, g, metrics), 0u) << g;
      EXPECT_EQ(metrics.advanceWidth, slot->metrics.horiAdvance) << g;
      if (FT_HAS_VERTICAL(peer)) EXPECT_EQ(metrics.advanceHeight, slot->metrics.vertAdvance) << g;
      TtGlyphBytes record;
      TtGlyphHeader header;
      ASSERT_EQ(openGlyph(font, g, record, header), 0u) << g;
      if (header.composite) {
        ++composite;
        ASSERT_EQ(slot->format, FT_GLYPH_FORMAT_COMPOSITE) << g;
        TtComponent component;
        FT_UInt i = 0;
        do {
          ASSERT_EQ(parseComponent(record, component), 0u) << g;
          FT_Int index, arg1, arg2;
          FT_UInt subFlags;
          FT_Matrix m;
          ASSERT_EQ(FT_Get_SubGlyph_Info(slot, i, &index, &subFlags, &arg1, &arg2, &m), 0) << g;
          EXPECT_EQ(component.glyph, index) << g;
          EXPECT_EQ(component.argsAreOffsets, (subFlags & FT_SUBGLYPH_FLAG_ARGS_ARE_XY_VALUES) != 0) << g;
          EXPECT_EQ(component.useMyMetrics, (subFlags & FT_SUBGLYPH_FLAG_USE_MY_METRICS) != 0) << g;
          EXPECT_EQ(component.argsAreOffsets ? component.dx : int32_t(component.parentPoint), arg1) << g;
          EXPECT_EQ(component.argsAreOffsets ? component.dy : int32_t(component.componentPoint), arg2) << g;
          EXPECT_EQ((std::array<int32_t, 4>{component.a, component.b, component.c, component.d}),
                    (std::array<int32_t, 4>{int32_t(m.xx), int32_t(m.yx), int32_t(m.xy), int32_t(m.yy)}))
              << g;
          ++i;
        } while (!component.isLast);
        EXPECT_EQ(i, slot->num_subglyphs) << g;
        if (component.hasInstructions) {
          const uint8_t* program;
          uint16_t length;
          EXPECT_EQ(readInstructions(record, program, length), 0u) << g;
        }
      } else if (header.simple) {
        ++simple;
        TtSimpleGlyphOut o = out();
        o.pointCapacity = capacity, o.contourCapacity = contourCapacity;
        ASSERT_EQ(parseSimpleGlyph(record, font.limits, header, o), 0u) << g;
        const FT_Outline& outline = slot->outline;
        ASSERT_EQ(o.pointCount, uint32_t(outline.n_points)) << g;
        ASSERT_EQ(header.contourCount, outline.n_contours) << g;
        for (int c = 0; c < outline.n_contours; ++c) EXPECT_EQ(ends[c], outline.contours[c]) << g;
        // The peer moves the outline so that the horizontal origin is at x = 0.
        const int32_t shift = header.xMin - metrics.leftSideBearing;
        int mismatches = 0;
        for (uint32_t p = 0; p < o.pointCount; ++p) {
          const bool same = xs[p] - shift == outline.points[p].x && ys[p] == outline.points[p].y &&
                            flags[p] == (outline.tags[p] & 1);
          mismatches += same ? 0 : 1;
        }
        EXPECT_EQ(mismatches, 0) << g;
      } else {
        EXPECT_EQ(slot->outline.n_points, 0) << g;
      }
      releaseGlyphData(font, record);
    }
    EXPECT_GT(simple, 0);
    if (path.filename().string().rfind("DejaVuSans", 0) == 0) EXPECT_GT(composite, 0);
    FT_Done_Face(peer);
    closeAll();
  }
  FT_Done_FreeType(library);
}

INSTANTIATE_TEST_SUITE_P(Fonts, TtGlyphDataReal, ::testing::ValuesIn(tttest::realTrueTypeFonts()),
                         [](const auto& info) {
                           std::string name = info.param.stem().string();
                           name.erase(std::remove_if(name.begin(), name.end(),
                                                     [](char ch) { return !std::isalnum(ch); }),
                                      name.end());
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TtGlyphDataReal);

}  // namespace
}  // namespace fontengine
