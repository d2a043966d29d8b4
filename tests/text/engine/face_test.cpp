// Face opening and the font-wide values: defaults for missing tables, the line-metric choice, OS/2 versions,
// metrics tables, kerning, baselines with and without BASE, VORG, hdmx, synthesis and the face's lifecycle.
#include <gtest/gtest.h>

#include <array>

#include "tests/text/engine/face_fixture.h"

namespace fontengine {
namespace {

using fonttest::Bytes;
using fonttest::ByteVector;
using fonttest::Os2Values;
using fonttest::Tables;

using FaceValues = fonttest::FaceTest;

TEST_F(FaceValues, DefaultsWithoutOs2HheaAndPost) {
  ASSERT_TRUE(open(fonttest::minimalFont(1000)));
  int32_t ascender, descender, gap, position, thickness;
  FontFace::lineMetrics(&status, face, &ascender, &descender, &gap);
  FontFace::underlineMetrics(&status, face, &position, &thickness);
  EXPECT_EQ((std::vector<int32_t>{ascender, descender, gap}), (std::vector<int32_t>{723, -272, 200}));
  EXPECT_EQ(face->xHeight, 438);
  EXPECT_EQ(face->capHeight, 651);
  EXPECT_EQ(position, -75);
  EXPECT_EQ(thickness, 50);
  EXPECT_EQ(FontFace::weightClass(face), -1);
  EXPECT_EQ(FontFace::hheaDescender(face), -272);
  int32_t sub[4];
  FontFace::subscriptMetrics(&status, face, &sub[0], &sub[1], &sub[2], &sub[3]);
  EXPECT_EQ((std::vector<int32_t>(sub, sub + 4)), (std::vector<int32_t>{600, 650, 0, 75}));
  EXPECT_EQ(FontFace::advanceWidth(&status, face, 3), 0u);
  EXPECT_EQ(FontFace::advanceHeight(&status, face, 3), 1000u);
  EXPECT_EQ(status, 0u);
}

TEST_F(FaceValues, LineMetricsChoice) {
  struct Case {
    const char* name;
    int32_t typoAscender, typoDescender, hheaDescender;
    int32_t ascender, descender, gap;
  } cases[] = {
      {"typographic values", 800, -200, -250, 800, -200, 90},
      {"positive typographic descender", 800, 200, -250, 800, -200, 90},
      {"typographic values unusable", 0, 0, -250, 750, -250, 33},
  };
  for (const Case& c : cases) {
    Tables t = fonttest::minimalFont();
    Os2Values os2;
    os2.typoAscender = c.typoAscender;
    os2.typoDescender = c.typoDescender;
    t["OS/2"] = fonttest::os2Table(os2);
    t["hhea"] = fonttest::horizontalHeader(750, c.hheaDescender, 33, 0);
    ASSERT_TRUE(open(t)) << c.name;
    int32_t ascender, descender, gap;
    FontFace::lineMetrics(&status, face, &ascender, &descender, &gap);
    EXPECT_EQ((std::vector<int32_t>{ascender, descender, gap}),
              (std::vector<int32_t>{c.ascender, c.descender, c.gap}))
        << c.name;
    EXPECT_EQ(FontFace::hheaDescender(face), c.hheaDescender);
  }
}

TEST_F(FaceValues, Os2VersionsAndFields) {
  struct Case {
    uint32_t version;
    int32_t xHeight, capHeight;
  } cases[] = {{1, 438, 651}, {2, 500, 700}, {4, 500, 700}};
  for (const Case& c : cases) {
    Tables t = fonttest::minimalFont();
    Os2Values os2;
    os2.version = c.version;
    os2.contrast = 6;
    t["OS/2"] = fonttest::os2Table(os2);
    ASSERT_TRUE(open(t));
    EXPECT_EQ(face->xHeight, c.xHeight) << c.version;
    EXPECT_EQ(face->capHeight, c.capHeight) << c.version;
    EXPECT_EQ(FontFace::weightClass(face), 400);
    EXPECT_EQ(face->fsType, 8);
    EXPECT_EQ(face->serifStyle, 3u);
    EXPECT_EQ(face->highContrast, 1u);
    int32_t position, size;
    FontFace::strikeoutMetrics(&status, face, &position, &size);
    EXPECT_EQ(position, 32);
    EXPECT_EQ(size, 31);
  }
}

TEST_F(FaceValues, MetricsBeyondTheLongEntries) {
  Tables t = fonttest::minimalFont();
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 2);
  t["hmtx"] = fonttest::metricsTable({{500, 10}, {600, 20}}, {31, 32, 33, 34});
  ASSERT_TRUE(open(t));
  EXPECT_EQ(FontFace::advanceWidth(&status, face, 0), 500u);
  EXPECT_EQ(FontFace::advanceWidth(&status, face, 5), 600u);
  EXPECT_EQ(FontFace::leftSideBearing(&status, face, 1), 20);
  EXPECT_EQ(FontFace::leftSideBearing(&status, face, 5), 34);  // the 16-bit value at 2 × 5 + 2 × 2
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(FontFace::leftSideBearing(&status, face, 6), 0);
  EXPECT_EQ(status, 0x940206u);
}

TEST_F(FaceValues, KernPairs) {
  Tables t = fonttest::minimalFont();
  t["kern"] = fonttest::kernFormat0({{1, 2, -50}, {1, 3, 20}, {4, 1, 7}});
  ASSERT_TRUE(open(t));
  int32_t value = 1, second = 1;
  FontFace::kernPair(&status, face, 1, 3, &value, &second);
  EXPECT_EQ(value, 20);
  EXPECT_EQ(second, 0);
  FontFace::kernPair(&status, face, 4, 1, &value, &second);
  EXPECT_EQ(value, 7);
  FontFace::kernPair(&status, face, 2, 1, &value, &second);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(FontFace::hasKern(face), 1u);

  t["kern"] = fonttest::kernFormat2();
  ASSERT_TRUE(open(t));
  struct Case {
    uint32_t left, right;
    int32_t value;
  } cases[] = {{10, 20, -10}, {10, 21, -20}, {11, 20, -30}, {11, 21, -40}, {10, 22, 0}, {9, 20, 0}};
  for (const Case& c : cases) {
    FontFace::kernPair(&status, face, c.left, c.right, &value, &second);
    EXPECT_EQ(value, c.value) << c.left << "," << c.right;
  }
  EXPECT_EQ(status, 0u);
}

TEST_F(FaceValues, KernCountsThatCannotFitAreMalformed) {
  Tables t = fonttest::minimalFont();
  Bytes huge;
  huge.u32(0x00010000).u32(0x40000000).zeros(16);
  t["kern"] = huge.data;
  EXPECT_EQ(open(t), nullptr);
  EXPECT_EQ(status, 0x4B1307u);
  Bytes vertical;  // a usable count whose only subtable is vertical: no pairs, but the table is reported
  vertical.u16(0).u16(1).u16(0).u16(14).u16(0x0000).u16(0).zeros(6);
  t["kern"] = vertical.data;
  ASSERT_TRUE(open(t));
  EXPECT_EQ(FontFace::hasKern(face), 1u);
  EXPECT_EQ(face->kern, nullptr);
}

TEST_F(FaceValues, BaselinesWithoutBase) {
  Tables t = fonttest::minimalFont();
  t["OS/2"] = fonttest::os2Table({});
  ASSERT_TRUE(open(t));
  std::vector<int32_t> horizontal, vertical;
  for (uint32_t i = 0; i < 6; ++i) {
    horizontal.push_back(FontFace::baseline(&status, face, i, 0));
    vertical.push_back(FontFace::baseline(&status, face, i, 1));
  }
  EXPECT_EQ(horizontal, (std::vector<int32_t>{800, 300, -200, 0, 800, -200}));
  EXPECT_EQ(vertical[kBaselineRoman], 200);
  EXPECT_EQ(vertical[kBaselineAscent], 1000);
  EXPECT_EQ(vertical[kBaselineDescent], 0);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(FontFace::baseline(&status, face, 6, 0), 0);
  EXPECT_EQ(status, 0x5AC0603u);
}

TEST_F(FaceValues, BaseValuesOfTheFirstScriptServeDflt) {
  Tables t = fonttest::minimalFont();
  t["OS/2"] = fonttest::os2Table({});
  t["BASE"] = fonttest::baseTable("latn");
  ASSERT_TRUE(open(t)) << std::hex << status;
  EXPECT_EQ(FontFace::baseline(&status, face, kBaselineIdeographicBottom, 0), -120);
  EXPECT_EQ(FontFace::baseline(&status, face, kBaselineIdeographicTop, 0), -120 + 1000);
  EXPECT_EQ(FontFace::baseline(&status, face, kBaselineRoman, 0), 0);
  EXPECT_EQ(FontFace::baseline(&status, face, kBaselineRoman, 1), 200);  // no vertical axis
  int32_t value = 0;
  EXPECT_EQ(readBaseValue(a, &status, nullptr, fontTag('D', 'F', 'L', 'T'), 0, 0, &value), 0);
  EXPECT_EQ(status, 0x1A0403u);
}

TEST_F(FaceValues, VerticalOriginFromVorg) {
  Tables t = fonttest::minimalFont();
  Bytes vorg;
  vorg.u16(1).u16(0).s16(-10).u16(2).u16(3).s16(30).u16(9).s16(90);
  t["VORG"] = vorg.data;
  ASSERT_TRUE(open(t));
  EXPECT_EQ(FontFace::verticalOriginY(&status, face, 4), -10);
  EXPECT_EQ(FontFace::verticalOriginY(&status, face, 9), 90);
  EXPECT_EQ(status, 0u);
}

TEST_F(FaceValues, DeviceAdvanceFromHdmxOrScaled) {
  Tables t = fonttest::minimalFont(2048);
  t["hhea"] = fonttest::horizontalHeader(1600, -400, 0, 3);
  t["hmtx"] = fonttest::metricsTable({{1000, 0}, {1229, 0}, {0, 0}});
  Bytes hdmx;
  hdmx.u16(0).s16(2).u32(8);
  hdmx.u8(12).u8(9).u8(6).u8(8).u8(0).zeros(3);
  hdmx.u8(16).u8(9).u8(7).u8(9).u8(0).zeros(3);
  t["hdmx"] = hdmx.data;
  ASSERT_TRUE(open(t));
  EXPECT_EQ(FontFace::deviceAdvance(&status, face, 1, 16), 9);
  EXPECT_EQ(FontFace::deviceAdvance(&status, face, 0, 12), 6);
  EXPECT_EQ(FontFace::deviceAdvance(&status, face, 1, 20), 12);  // 1229 × 20 / 2048 = 12.0
  EXPECT_EQ(FontFace::deviceAdvance(&status, face, 0, 13), 6);   // 6.35
  EXPECT_EQ(FontFace::deviceAdvance(&status, face, 0, 15), 7);   // 7.32
  EXPECT_EQ(status, 0u);
}

TEST_F(FaceValues, AZeroEmScalesNothing) {
  Tables t = fonttest::minimalFont(0);
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 1);
  t["hmtx"] = fonttest::metricsTable({{500, 0}});
  ASSERT_TRUE(open(t));
  EXPECT_EQ(FontFace::deviceAdvance(&status, face, 0, 12), 0);
  EXPECT_EQ(status, 0u);
}

TEST_F(FaceValues, SyntheticStyles) {
  Tables t = fonttest::minimalFont(2048);
  t["head"] = fonttest::headTable(2048, /*macStyle=*/2);
  FaceOpenOptions both{nullptr, 0, 1, 1};
  ASSERT_TRUE(open(t, &both));
  EXPECT_EQ(FontFace::syntheticBold(face), 1u);
  EXPECT_EQ(FontFace::syntheticItalic(face), 0u);  // the font is italic already
  EXPECT_EQ(FontFace::boldExtraAdvance(face), 61);
  EXPECT_EQ(FontFace::boldStrokeWidth(face), 40);
  ASSERT_TRUE(open(t));
  EXPECT_EQ(FontFace::boldExtraAdvance(face), 0);
  EXPECT_EQ(FontFace::integerPpem(face), 1u);
}

TEST_F(FaceValues, UserDataReleaseAndClosingNone) {
  ASSERT_TRUE(open(fonttest::minimalFont()));
  static std::vector<intptr_t> released;
  released.clear();
  auto release = [](void* data) { released.push_back(reinterpret_cast<intptr_t>(data)); };
  FontFace::setUserData(face, reinterpret_cast<void*>(1), release);
  FontFace::setUserData(face, reinterpret_cast<void*>(2), release);
  EXPECT_EQ(released, (std::vector<intptr_t>{1}));
  EXPECT_EQ(FontFace::userData(face), reinterpret_cast<void*>(2));
  closeAll();
  EXPECT_EQ(released, (std::vector<intptr_t>{1, 2}));
  FontFace::close(nullptr);
  EXPECT_EQ(FontFace::unitsPerEm(&status, nullptr), 0u);
}

TEST_F(FaceValues, FailedOpensLeaveNothingAllocated) {
  Tables t = fonttest::minimalFont();
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, 1);
  t["hmtx"] = fonttest::metricsTable({{500, 0}});
  t["kern"] = fonttest::kernFormat0({{1, 2, 3}});
  ByteVector font = fonttest::sfnt(t);
  for (int n = 0;; ++n) {
    allocator.failFrom = n;
    allocator.requests = 0;
    if (openBytes(font)) break;
    EXPECT_EQ(engineErrorKind(status), kKindOutOfMemory) << n;
    EXPECT_EQ(allocator.live, source ? 1 : 0) << n;
  }
  EXPECT_EQ(status, 0u);
}

TEST_F(FaceValues, BrokenRequiredTables) {
  Tables noCmap{{"head", fonttest::headTable(1000)}};
  Tables badHead = fonttest::minimalFont();
  badHead["head"] = fonttest::headTable(1000, 0, 0, 2);
  Tables badHhea = fonttest::minimalFont();
  badHhea["hhea"] = fonttest::horizontalHeader(1, 1, 1, 1);
  badHhea["hhea"][1] = 2;
  struct Case {
    const char* name;
    Tables tables;
    EngineError code;
  } cases[] = {{"no cmap", noCmap, 0x320503},
               {"head version 2", badHead, 0x2B1007},
               {"hhea version 2", badHhea, 0x211107}};
  for (const Case& c : cases) {
    EXPECT_EQ(open(c.tables), nullptr) << c.name;
    EXPECT_EQ(status, c.code) << c.name << std::hex << " " << status;
  }
}

}  // namespace
}  // namespace fontengine
