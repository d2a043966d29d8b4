// The font instance over CFF faces the tests write: creation checks, transform limits and decomposition,
// curve formats, glyph-index fallback, per-request status, stem widths and darkening, blue zones and the
// rerun of a glyph whose contours run the other way under emboldening.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/text/engine/cff/charstring_fixture.h"
#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/instance_fixture.h"
#include "text/engine/fontengine/instance/font_instance.h"

namespace fontengine {
namespace font_instance_test {

using namespace cff_fixture;

// A square counter-clockwise from (100, 0) to (600, 500), one with a curve, one program that fails, and the
// same square clockwise.
CffBuilder squares() {
  CffBuilder b;
  b.charstrings = {
      program({op(100), op(0), {21}, op(500), op(500), op(-500), {6}, {14}}),
      program({op(100), op(0), {21}, op(0), op(200), op(300), op(300), op(200), op(0), {8}, {14}}),
      program({{11}}),
      program({op(100), op(0), {21}, op(500), op(500), op(-500), {7}, {14}}),
      program({op(100), op(0), {21}, {14}}),
  };
  return b;
}

struct Instance : fonttest::InstanceTest {
  FontInstance* make(const CffBuilder& font, int32_t mode = kRenderGrey, int32_t flags = 0,
                     fonttest::Tables tables = fonttest::minimalFont()) {
    tables["CFF "] = font.build();
    return openBytes(fonttest::sfnt(tables, 0x4F54544F)) ? createInstance(mode, flags) : nullptr;
  }
};

TEST_F(Instance, CreationRefusesBadModesAndFlagsLeavingNothing) {
  struct Case {
    int32_t mode, flags;
    EngineError code;
  };
  for (const Case& c : {Case{3, 0, 0x34E3103}, Case{1, 16, 0x3703103}, Case{-1, 0, 0x34E3103}}) {
    fonttest::Tables tables = fonttest::minimalFont();
    tables["CFF "] = squares().build();
    ASSERT_TRUE(openBytes(fonttest::sfnt(tables, 0x4F54544F)));
    const int live = allocator.live;
    EngineError caller = 0;
    EXPECT_EQ(FontInstance::create(a, &caller, face, a, c.mode, c.flags), nullptr);
    EXPECT_EQ(caller, c.code) << std::hex << caller;
    EXPECT_EQ(allocator.live, live);
  }
  // A face without CFF data is a TrueType face, which needs its maxp.
  ASSERT_TRUE(open(fonttest::minimalFont()));
  EngineError caller = 0;
  EXPECT_EQ(FontInstance::create(a, &caller, face, a, 1, 0), nullptr);
  EXPECT_EQ(caller, 0x32B3405u) << std::hex << caller;
  // A font whose CFF data does not parse reports the parser's code.
  fonttest::Tables broken = fonttest::minimalFont();
  broken["CFF "] = {2, 0, 4, 4};
  ASSERT_TRUE(openBytes(fonttest::sfnt(broken, 0x4F54544F)));
  caller = 0;
  EXPECT_EQ(FontInstance::create(a, &caller, face, a, 1, 0), nullptr);
  EXPECT_EQ(caller, 0xD02D07u) << std::hex << caller;
}

TEST_F(Instance, TransformsBeyondTheLimitsGiveAnEmptyOutline) {
  ASSERT_TRUE(make(squares())) << std::hex << status;
  struct Case {
    FontTransform t;
    EngineError code;
  };
  const int32_t limit = 2000 * kOne, far = 24000 * kOne;
  const Case cases[] = {
      {{limit, 0, 0, kOne, 3 * kOne, 4 * kOne}, 0},
      {{limit + 1, 0, 0, kOne, 3 * kOne, 4 * kOne}, 0x1203111},
      {{kOne, 0, -limit - 1, kOne, 3 * kOne, 4 * kOne}, 0x1203111},
      {{kOne, 0, 0, kOne, far, -far}, 0},
      {{kOne, 0, 0, kOne, far + 1, 0}, 0x1203111},
  };
  for (const Case& c : cases) {
    EngineError caller = 0;
    instance->glyphOutline(&caller, 0, c.t, &outline);
    EXPECT_EQ(caller, c.code) << std::hex << caller;
    if (c.code == 0) continue;
    EXPECT_EQ(outline.wordCount, 0u);
    EXPECT_EQ(outline.lineCount + outline.moveCount, 0u);
    EXPECT_EQ(outline.maxX, 0);
    EXPECT_EQ(outline.advanceX, c.t.tx);
    EXPECT_EQ(outline.advanceY, c.t.ty);
  }
}

TEST_F(Instance, TransformsDecomposeIntoScaleShearAndRotation) {
  ASSERT_TRUE(make(squares()));
  const int32_t s = 12 * kOne;
  struct Case {
    const char* what;
    FontTransform t;
    int32_t factor;
    int32_t sx, k, sy, r00, r10, r01, r11;
  };
  const Case cases[] = {
      {"a quarter turn", {0, s, -s, 0, 0, 0}, 1, s, 0, s, 0, kOne, -kOne, 0},
      {"a mirror", {-s, 0, 0, s, 0, 0}, 1, s, 0, s, -kOne, 0, 0, kOne},
      {"upside down", {s, 0, 0, -s, 0, 0}, 1, s, 0, s, kOne, 0, 0, -kOne},
      {"a shear", {s, 0, s / 4, s, 0, 0}, 1, s, s / 4, s, kOne, 0, 0, kOne},
      {"LCD subpixels", {s, 0, 0, s, 0, 0}, 3, s, 0, s, 3 * kOne, 0, 0, kOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    instance->transform = c.t;
    instance->factor = c.factor;
    instance->decomposeTransform();
    EXPECT_EQ(instance->sx, c.sx);
    EXPECT_EQ(instance->k, c.k);
    EXPECT_EQ(instance->sy, c.sy);
    EXPECT_EQ(instance->verticalSize, c.sy);
    EXPECT_EQ(instance->r00, c.r00);
    EXPECT_EQ(instance->r10, c.r10);
    EXPECT_EQ(instance->r01, c.r01);
    EXPECT_EQ(instance->r11, c.r11);
  }
  // A general rotation: 3-4-5.
  instance->transform = {3 * kOne, 4 * kOne, -4 * kOne, 3 * kOne, 0, 0};
  instance->factor = 1;
  instance->decomposeTransform();
  EXPECT_EQ(instance->sx, 5 * kOne);
  EXPECT_EQ(instance->sy, 5 * kOne);
  EXPECT_EQ(instance->k, 0);
  EXPECT_EQ(instance->r00, fixDiv(3, 5));
  EXPECT_EQ(instance->r10, fixDiv(4, 5));
}

TEST_F(Instance, CurveFormatsShapeTheRecords) {
  ASSERT_TRUE(make(squares()));
  struct Case {
    int32_t format;
    bool cubics, quadratics;
  };
  for (const Case& c : {Case{kCurveNative, true, false}, Case{kCurveCubic, true, false},
                        Case{kCurveQuadratic, false, true}, Case{kCurveLines, false, false}}) {
    SCOPED_TRACE(c.format);
    instance->setCurveFormat(&status, c.format);
    EngineError caller = 0;
    instance->glyphOutline(&caller, 1, scale(20), &outline);
    ASSERT_EQ(caller, 0u) << std::hex << caller;
    EXPECT_EQ(outline.cubicCount > 0, c.cubics);
    EXPECT_EQ(outline.quadraticCount > 0, c.quadratics);
    EXPECT_GT(outline.lineCount, 0u);
  }
  EngineError caller = 0;
  instance->setCurveFormat(&caller, 4);
  EXPECT_EQ(caller, 0x3613103u);
}

TEST_F(Instance, RequestsBoxAdvanceAndRecoverFromAFailedGlyph) {
  ASSERT_TRUE(make(squares()));
  EngineError caller = 0;
  // 20 px per em: the square spans (2, 0) to (12, 10) px; the default width is 0.
  instance->glyphOutline(&caller, 0, {20 * kOne, 0, 0, 20 * kOne, kOne / 2, 0}, &outline);
  ASSERT_EQ(caller, 0u);
  EXPECT_EQ(outline.minX, 2 * kOne + kOne / 2);
  EXPECT_EQ(outline.maxX, 12 * kOne + kOne / 2);
  EXPECT_EQ(outline.maxY, 10 * kOne);
  EXPECT_EQ(outline.advanceX, kOne / 2);
  instance->glyphOutline(&caller, 2, scale(20), &outline);
  EXPECT_EQ(caller, 0x3412C0Fu) << std::hex << caller;
  caller = 0;
  instance->glyphOutline(&caller, 4, scale(20), &outline);  // a move alone
  EXPECT_EQ(caller, 0u) << std::hex << caller;
  EXPECT_EQ(outline.minX | outline.minY | outline.maxX | outline.maxY, 0);
  instance->glyphOutline(&caller, 0, scale(20), &outline);
  EXPECT_EQ(caller, 0u) << std::hex << caller;
  EXPECT_EQ(outline.lineCount, 4u);
}

TEST_F(Instance, AGlyphIndexBeyondTheFontRendersGlyphZero) {
  ASSERT_TRUE(make(squares()));
  EngineError caller = 0;
  instance->renderGlyph(&caller, 0, scale(20), &bitmap);
  ASSERT_EQ(caller, 0u) << std::hex << caller;
  const std::vector<uint8_t> zero(bitmap.buffer, bitmap.buffer + bitmap.rowBytes * bitmap.rowCount);
  EXPECT_EQ(bitmap.width, 10);
  EXPECT_EQ(bitmap.height, 10);
  EXPECT_EQ(bitmap.left, 2);
  instance->renderGlyph(&caller, 70000, scale(20), &bitmap);
  ASSERT_EQ(caller, 0u) << std::hex << caller;
  EXPECT_EQ(std::vector<uint8_t>(bitmap.buffer, bitmap.buffer + bitmap.rowBytes * bitmap.rowCount), zero);
}

TEST_F(Instance, MonoAndLcdImagesKeepTheirRowLayouts) {
  ASSERT_TRUE(make(squares(), kRenderMono));
  EngineError caller = 0;
  instance->renderGlyph(&caller, 0, {20 * kOne, 0, 0, 20 * kOne, 5 * kOne, 7 * kOne}, &bitmap);
  ASSERT_EQ(caller, 0u) << std::hex << caller;
  EXPECT_EQ(bitmap.width, 10);
  EXPECT_EQ(bitmap.rowBytes, 2);  // ten bits padded to whole bytes
  EXPECT_EQ(bitmap.left, 7);
  EXPECT_EQ(bitmap.bottom, 7);
  EXPECT_EQ(bitmap.buffer[0], 0xFF);
  EXPECT_EQ(bitmap.buffer[1], 0xC0);
  instance->setRenderMode(&caller, kRenderLcd);
  instance->renderGlyph(&caller, 0, scale(20), &bitmap);
  ASSERT_EQ(caller, 0u) << std::hex << caller;
  EXPECT_EQ(bitmap.rowBytes, 3 * bitmap.width);
  EXPECT_EQ(bitmap.height, 10);
}

TEST_F(Instance, StemWidthsAndDarkeningFollowTheSize) {
  ASSERT_TRUE(make(squares(), kRenderGrey, kRenderStemDarkening));
  // At 2 pixels per em the darkening is computed as at 4.
  instance->prepareCffGlyph(0, scale(2), 1);
  EXPECT_EQ(instance->cff.horizontalStem, 75 * kOne);  // no StdVW
  int32_t expected = 0;
  cffStemDarkening(kOne, 4 * kOne, 75 * kOne, &expected, 0, true);
  EXPECT_EQ(instance->cff.boldX, expected);
  EXPECT_TRUE(instance->cff.darkening);
  // w = 75 × 10 = 750: d = 525 / 10 − 0.25 × 75 = 33.75, half on each side.
  int32_t out = 0;
  cffStemDarkening(kOne, 10 * kOne, 75 * kOne, &out, 0, true);
  EXPECT_NEAR(out, 16.875 * kOne, 2);
  cffStemDarkening(kOne, 10 * kOne, 75 * kOne, &out, 0, false);
  EXPECT_EQ(out, 0);
  cffStemDarkening(kOne, 10 * kOne, 75 * kOne, &out, 8 * kOne, false);
  EXPECT_EQ(out, 4 * kOne);
}

TEST_F(Instance, AGlyphRunningTheOtherWayIsRerunUnderDarkening) {
  ASSERT_TRUE(make(squares(), kRenderGrey, kRenderStemDarkening));
  EngineError caller = 0;
  instance->setCurveFormat(&caller, kCurveLines);
  instance->glyphOutline(&caller, 0, scale(10), &outline);
  ASSERT_EQ(caller, 0u);
  const GlyphOutline forward = outline;
  instance->glyphOutline(&caller, 3, scale(10), &outline);
  ASSERT_EQ(caller, 0u);
  // Both squares grow outwards by the same amounts; the first, inward run of the clockwise one is gone.
  EXPECT_GT(forward.maxY, 5 * kOne);
  EXPECT_EQ(outline.maxY, forward.maxY);
  EXPECT_EQ(outline.minY, forward.minY);
  EXPECT_EQ(outline.maxX - outline.minX, forward.maxX - forward.minX);
  EXPECT_EQ(outline.moveCount, 1u);
  EXPECT_TRUE(instance->cff.context.reversed);
}

TEST_F(Instance, BlueZonesSuppressOvershootAtSmallScales) {
  CffBuilder b = squares();
  // BlueValues −15 0 500 510 and BlueScale 0.039625.
  for (int32_t v : {-15, 15, 500, 10}) append(b.privateDict, num(v));
  b.privateDict.push_back(6);
  append(b.privateDict, {30, 0x0A, 0x03, 0x96, 0x25, 0xFF, 12, 9});
  ASSERT_TRUE(make(b, kRenderGrey, kRenderHinting)) << std::hex << status;
  instance->prepareCffGlyph(0, scale(20), 1);  // 0.02 px per unit
  const BlueZoneSet& z = instance->cff.zones;
  ASSERT_EQ(z.count, 2u);
  EXPECT_TRUE(z.suppressOvershoot);
  const double push = 0.6 - 0.6 * 0.02 / 0.039625;
  EXPECT_NEAR(z.overshootPush, push * kOne, 8);
  EXPECT_TRUE(z.zones[0].bottomZone);
  EXPECT_EQ(z.zones[0].flat, 0);
  EXPECT_FALSE(z.zones[1].bottomZone);
  EXPECT_EQ(z.zones[1].flat, 500 * kOne);
  EXPECT_EQ(z.zones[1].flatDevice, 10 * kOne);
}

TEST_F(Instance, AnIdeographicFontWithoutBluesUsesTheEmBox) {
  CffBuilder b = squares();
  append(b.privateDict, {140, 12, 17});  // LanguageGroup 1
  struct Case {
    const char* what;
    int32_t ascender, descender;  // typographic, in OS/2; 0 0: no OS/2 table
    int32_t top, bottom;
  };
  const Case cases[] = {
      {"metrics not spanning the em: the usual box", 0, 0, 880, -120},
      {"880 and -120 from OS/2", 880, -120, 880, -120},
      {"metrics spanning the em", 900, -100, 900, -100},
      {"metrics not spanning the em", 900, -200, 880, -120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fonttest::Tables tables = fonttest::minimalFont();
    if (c.ascender != 0) {
      fonttest::Os2Values v;
      v.typoAscender = c.ascender;
      v.typoDescender = c.descender;
      tables["OS/2"] = fonttest::os2Table(v);
    }
    FontInstance::destroy(instance);
    ASSERT_TRUE(make(b, kRenderGrey, kRenderHinting, tables)) << std::hex << status;
    instance->prepareCffGlyph(0, scale(20), 1);
    const BlueZoneSet& z = instance->cff.zones;
    EXPECT_TRUE(z.emBox);
    EXPECT_EQ(z.count, 0u);
    EXPECT_EQ(z.emBoxBottom.coordinate, c.bottom * kOne - 1);
    EXPECT_EQ(z.emBoxTop.coordinate, c.top * kOne + 1);
    EXPECT_EQ(z.emBoxBottom.flags, 0x31u);
    EXPECT_EQ(z.emBoxTop.flags, 0x32u);
  }
}

}  // namespace font_instance_test
}  // namespace fontengine
