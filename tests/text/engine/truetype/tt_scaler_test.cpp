// The TrueType scaler's stages over fonts written here (their codes and order, the plan's limits, the font
// and control-value programs with the snapshot that every glyph starts from), the glyph walk (contours of
// off-curve points, nesting and slot limits, empty glyphs, emboldening, the oversampled fit and its retry
// request), and the TrueType side of the font instance (hinting modes, sample counts, fallbacks to unhinted
// loading, maxp checks, darkening, the monochrome threshold, glyph range, curve formats and the orientation
// rerun under emboldening).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/instance_fixture.h"
#include "tests/text/engine/truetype/tt_assembler.h"
#include "tests/text/engine/truetype/tt_font_fixture.h"
#include "tests/text/engine/truetype/tt_real_fonts.h"
#include "text/engine/fontengine/instance/font_instance.h"
#include "text/engine/fontengine/truetype/tt_scaler.h"

namespace fontengine {
namespace {

using fonttest::Bytes;
using fonttest::ByteVector;
using fonttest::Tables;
using tttest::GlyphPoint;
using tttest::MaxpValues;
using tttest::outlineGlyph;

constexpr int32_t kOne = 0x10000;

struct Recorded {
  int32_t kind;
  int32_t x, y, x1, y1, x2, y2;
};

// A consumer that keeps every record.
struct Recorder {
  PathConsumer handlers;
  std::vector<Recorded> records;
  static void keep(PathConsumer* c, const PathRecord& r) {
    reinterpret_cast<Recorder*>(c)->records.push_back({r.kind, r.x, r.y, r.x1, r.y1, r.x2, r.y2});
  }
  Recorder() : handlers{keep, keep, keep, keep} {}
};

// A square from (100, 0) to (500, 400), counter-clockwise (the CFF way) or clockwise (the TrueType way).
std::vector<GlyphPoint> square(bool clockwise) {
  if (clockwise) return {{100, 0}, {100, 400}, {500, 400}, {500, 0}};
  return {{100, 0}, {500, 0}, {500, 400}, {100, 400}};
}

// A font of the glyphs, each with advance 600 and its own left side bearing, with optional programs.
Tables trueTypeFont(const std::vector<ByteVector>& glyphs, MaxpValues limits = {},
                    const ByteVector& fpgm = {}, const ByteVector& prep = {}, uint32_t unitsPerEm = 1000) {
  limits.numGlyphs = static_cast<uint16_t>(glyphs.size());
  Tables t = tttest::glyphFont(glyphs, {}, unitsPerEm, tttest::maxpTable(limits));
  std::vector<std::pair<uint32_t, int32_t>> metrics;
  for (const ByteVector& g : glyphs)
    metrics.push_back({600, g.size() >= 4 ? static_cast<int16_t>(g[2] << 8 | g[3]) : 0});
  t["hhea"] = fonttest::horizontalHeader(800, -200, 0, static_cast<uint32_t>(glyphs.size()));
  t["hmtx"] = fonttest::metricsTable(metrics);
  if (!fpgm.empty()) t["fpgm"] = fpgm;
  if (!prep.empty()) t["prep"] = prep;
  t["cvt "] = Bytes().s16(100).s16(200).data;
  return t;
}

// The scaler driven by hand: areas as the plan asks, a table provider over the face, a recording target.
struct ScalerRig {
  tttest::FaceTableProvider provider;
  std::vector<uint64_t> state, work, priv;
  ScalerInput in{};
  ScalerOutput out{};
  TtHintOptions options;
  TtOutlineTarget target;
  Recorder recorder;
  PathBounds bounds{};

  int32_t plan(FontFace* face, EngineAllocator* allocator) {
    provider.face = face;
    in.provider = {tttest::FaceTableProvider::fetch, tttest::FaceTableProvider::release, &provider};
    in.allocator = allocator;
    in.face = face;
    in.request = &options;
    in.target = &target;
    target.consumer = &recorder.handlers;
    target.bounds = &bounds;
    state.assign(kTtStateBlockBytes / 8 + 1, 0);
    in.memory[kTtAreaState] = state.data();
    const int32_t result = TrueTypeScaler::planFont(in, out);
    if (result) return result;
    work.assign(out.sizes[kTtAreaWork] / 8 + 1, 0);
    priv.assign(out.sizes[kTtAreaPrivate] / 8 + 1, 0);
    in.memory[kTtAreaWork] = work.data();
    in.memory[kTtAreaPrivate] = priv.data();
    return 0;
  }
  int32_t size(int32_t ppem) {
    in.transform = FixedTransform{{{ppem * kOne, 0, 0}, {0, ppem * kOne, 0}, {0, 0, 0x40000000}}};
    in.pointSize = 72 * kOne;
    in.xResolution = in.yResolution = 1;
    in.compensation = 92682;
    return TrueTypeScaler::setTransform(in, out);
  }
  int32_t glyph(uint32_t g, bool hinted) {
    recorder.records.clear();
    in.pointSize = static_cast<int32_t>(g);
    if (int32_t r = TrueTypeScaler::selectGlyph(in, out)) return r;
    return TrueTypeScaler::buildContours(in, out, hinted);
  }
  TtScalerState* s() { return TrueTypeScaler::stateBlock(in); }
  ~ScalerRig() {
    if (in.memory[kTtAreaState]) TrueTypeScaler::releaseSnapshots(in);
  }
};

struct TtScaler : fonttest::FaceTest {
  ScalerRig rig;
  void TearDown() override {
    EXPECT_TRUE(rig.provider.held.empty()) << "fetched bytes not released";
    TrueTypeScaler::releaseSnapshots(rig.in);
    rig.in.memory[kTtAreaState] = nullptr;
    FaceTest::TearDown();
  }
};

TEST_F(TtScaler, StagesCheckTheirInputsAndOrder) {
  ASSERT_TRUE(open(trueTypeFont({outlineGlyph({square(true)})})));
  ScalerInput bare{};
  ScalerOutput out{};
  EXPECT_EQ(TrueTypeScaler::planFont(bare, out), 4097);
  std::vector<uint64_t> block(kTtStateBlockBytes / 8 + 1);
  bare.memory[kTtAreaState] = block.data();
  EXPECT_EQ(TrueTypeScaler::planFont(bare, out), 4104);
  bare.provider.fetch = tttest::FaceTableProvider::fetch;
  EXPECT_EQ(TrueTypeScaler::planFont(bare, out), 4109);

  ASSERT_EQ(rig.plan(face, a), 0);
  EXPECT_EQ(rig.out.sizes[kTtAreaState], kTtStateBlockBytes);
  // The third stage before the second: refused, nothing changed.
  rig.in.pointSize = 0;
  EXPECT_EQ(TrueTypeScaler::selectGlyph(rig.in, rig.out), 4101);
  EXPECT_EQ(rig.s()->stage, 2u);
  EXPECT_EQ(TrueTypeScaler::buildContours(rig.in, rig.out, false), 4101);
  void* work = rig.in.memory[kTtAreaWork];
  rig.in.memory[kTtAreaWork] = nullptr;
  EXPECT_EQ(rig.size(12), 4099);
  rig.in.memory[kTtAreaWork] = work;
  ASSERT_EQ(rig.size(12), 0);
  EXPECT_EQ(rig.s()->stage, 6u);
  EXPECT_EQ(rig.glyph(1, false), 4106);  // one glyph only
  EXPECT_EQ(rig.glyph(0, false), 0);
  EXPECT_EQ(rig.s()->stage, 30u);
  // 600 units at 12 pixels of 1000 units: 7.2 pixels, converted to 16.16.
  EXPECT_EQ(rig.out.advanceX, (461 << 10));
}

TEST_F(TtScaler, FontLimitsRefusedByTheirRangesAndTheWorkSpace) {
  struct Case {
    uint16_t points, contours, compositePoints, stack;
    int32_t expected;
  } cases[] = {
      {65528, 4, 64, 64, 5120},
      {32, 32768, 64, 64, 5120},
      {32, 4, 65528, 64, 5120},
      // In range, but 65 535 points' zone arrays alone pass the work space's 512 000 bytes (26 bytes a
      // point).
      {65527, 4, 64, 64, 5120},
      {32, 4, 64, 65535, 0},
      {20000, 4, 64, 64, 5120},
      {19000, 4, 64, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    MaxpValues limits;
    limits.maxPoints = c.points, limits.maxContours = c.contours,
    limits.maxCompositePoints = c.compositePoints;
    limits.maxStackElements = c.stack;
    ASSERT_TRUE(open(trueTypeFont({outlineGlyph({square(true)})}, limits)));
    ScalerRig r;
    EXPECT_EQ(r.plan(face, a), c.expected);
    if (c.expected == 0) {
      EXPECT_LE(workSpaceLayout(r.s()->font.limits, kTtPlanRecordSizes).size, 512000u);
    }
  }
}

TEST_F(TtScaler, FailingFontProgramDrawsEveryGlyphUnhinted) {
  const ByteVector fpgm = tttest::assemble("POP");  // a stack underflow
  const ByteVector hinted = outlineGlyph({square(true)}, tttest::assemble("SVTCA[y] PUSHB 1 MDAP[1]"));
  ASSERT_TRUE(open(trueTypeFont({hinted, outlineGlyph({square(false)})}, {}, fpgm)));
  ASSERT_EQ(rig.plan(face, a), 0);
  ASSERT_EQ(rig.size(12), 0);
  EXPECT_NE(rig.options.resultFlags & kTtFlagHintingOff, 0u);
  for (uint32_t g = 0; g < 2; ++g) {
    ASSERT_EQ(rig.glyph(g, true), 0);
    const auto hintedRecords = rig.recorder.records;
    ASSERT_EQ(rig.glyph(g, false), 0);
    EXPECT_EQ(hintedRecords.size(), rig.recorder.records.size());
    for (size_t i = 0; i < hintedRecords.size(); ++i)
      EXPECT_EQ(hintedRecords[i].x1, rig.recorder.records[i].x1);
  }
  EXPECT_EQ(rig.s()->controlValueRuns, 0u);
}

TEST_F(TtScaler, ControlValueProgramRunsOncePerSizeAndEveryGlyphStartsFromItsSnapshot) {
  const ByteVector prep = tttest::assemble("PUSHB 2 5 WS");
  const ByteVector writes = outlineGlyph({square(true)}, tttest::assemble("PUSHB 1 9 WS"));
  ASSERT_TRUE(open(trueTypeFont({writes, outlineGlyph({square(true)})}, {}, {}, prep)));
  ASSERT_EQ(rig.plan(face, a), 0);
  ASSERT_EQ(rig.size(12), 0);
  ASSERT_EQ(rig.glyph(0, true), 0);
  const int32_t* storage = rig.s()->global->storage;
  EXPECT_EQ(storage[1], 9);
  EXPECT_EQ(storage[2], 5);
  ASSERT_EQ(rig.glyph(1, true), 0);
  EXPECT_EQ(storage[1], 0) << "the first glyph's storage write stayed behind";
  EXPECT_EQ(storage[2], 5);
  EXPECT_EQ(rig.s()->controlValueRuns, 1u);
  ASSERT_EQ(rig.size(16), 0);
  ASSERT_EQ(rig.glyph(1, true), 0);
  ASSERT_EQ(rig.glyph(0, true), 0);
  EXPECT_EQ(rig.s()->controlValueRuns, 2u);
}

TEST_F(TtScaler, OffCurveContourStartsAtTheMidpointOfItsEnds) {
  const std::vector<GlyphPoint> diamond = {
      {300, 0, false}, {600, 300, false}, {300, 600, false}, {0, 300, false}};
  ASSERT_TRUE(open(trueTypeFont({outlineGlyph({diamond})})));
  ASSERT_EQ(rig.plan(face, a), 0);
  ASSERT_EQ(rig.size(10), 0);
  ASSERT_EQ(rig.glyph(0, false), 0);
  const auto& r = rig.recorder.records;
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, kPathMove);
  // 10 pixels of 1000 units: (0, 300) and (300, 0) meet at (1.5, 1.5) pixels.
  EXPECT_EQ(r[0].x1, 3 * kOne / 2);
  EXPECT_EQ(r[0].y1, 3 * kOne / 2);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].kind, kPathQuadratic) << i;
  EXPECT_EQ(r.back().x2, r[0].x1);
  EXPECT_EQ(r.back().y2, r[0].y1);
}

ByteVector compositeOf(const std::vector<uint16_t>& glyphs) {
  Bytes b;
  for (size_t i = 0; i < glyphs.size(); ++i)
    b.u16(0x0002 | (i + 1 < glyphs.size() ? 0x0020 : 0)).u16(glyphs[i]).u8(0).u8(0);
  return tttest::compositeGlyph(b.data);
}

TEST_F(TtScaler, CompositeNestingAndSlotLimits) {
  const ByteVector leaf = outlineGlyph({square(true)});
  struct Case {
    uint16_t depth, elements;
    std::vector<ByteVector> glyphs;
    int32_t expected;
  } cases[] = {
      // A composite of a composite: two levels.
      {2, 4, {compositeOf({1}), compositeOf({2}), leaf}, 0},
      {1, 4, {compositeOf({1}), compositeOf({2}), leaf}, 5131},
      // Four components where three are allowed.
      {2, 3, {compositeOf({1, 1, 1, 1}), leaf}, 5131},
      // Three composites of three leaves: 1 + 3 + 3 elements in 3 + 3 slots.
      {2, 3, {compositeOf({1, 1, 1}), compositeOf({2, 2, 2}), leaf}, 5132},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    MaxpValues limits;
    limits.maxComponentDepth = c.depth, limits.maxComponentElements = c.elements;
    limits.maxCompositeContours = 16;
    ASSERT_TRUE(open(trueTypeFont(c.glyphs, limits)));
    ScalerRig r;
    ASSERT_EQ(r.plan(face, a), 0);
    ASSERT_EQ(r.size(12), 0);
    EXPECT_EQ(r.glyph(0, false), c.expected);
    EXPECT_TRUE(r.provider.held.empty());
    if (c.expected == 0) EXPECT_EQ(r.recorder.records.size(), 5u);
  }
}

TEST_F(TtScaler, GlyphWithoutContoursEmitsNothingAndKeepsItsAdvance) {
  ASSERT_TRUE(open(trueTypeFont({ByteVector{}, outlineGlyph({square(true)})})));
  ASSERT_EQ(rig.plan(face, a), 0);
  ASSERT_EQ(rig.size(20), 0);
  ASSERT_EQ(rig.glyph(0, true), 0);
  EXPECT_TRUE(rig.recorder.records.empty());
  EXPECT_EQ(rig.out.pointCount, 0u);
  EXPECT_EQ(rig.out.advanceX, 12 * kOne);
}

TEST(TtEmboldening, ClockwiseRectangleGrowsSidewaysAndAtItsTop) {
  // (0, 0) up to (0, 10), across to (20, 10) and down: clockwise in y-up space, 16.16 pixels.
  int32_t x[4] = {0, 0, 20 * kOne, 20 * kOne}, y[4] = {0, 10 * kOne, 10 * kOne, 0};
  int32_t ox[4], oy[4];
  uint8_t on[4] = {1, 1, 1, 1};
  uint16_t starts[1] = {0}, ends[1] = {3};
  TtZone z;
  z.currentX = x, z.currentY = y, z.originalX = ox, z.originalY = oy, z.onCurve = on;
  z.contourStarts = starts, z.contourEnds = ends, z.contourCount = 1, z.pointCount = 4;
  TtOutlineTarget target;
  PathBounds bounds{};
  target.bounds = &bounds;
  target.boldX = -kOne / 2;  // the instance negates the horizontal amount
  target.boldY = kOne / 4;
  emboldenOutline(z, target);
  EXPECT_EQ(x[2] - x[0], 21 * kOne) << "2|X| wider";
  EXPECT_EQ(x[3] - x[1], 21 * kOne);
  EXPECT_EQ(y[1], 10 * kOne + kOne / 2) << "2Y higher at the top";
  EXPECT_EQ(y[2], 10 * kOne + kOne / 2);
  EXPECT_EQ(y[0], 0) << "the bottom stays";
  EXPECT_EQ(y[3], 0);
  EXPECT_LT(bounds.area, 0) << "clockwise";
}

TEST(TtOversampledFit, StretchIsBoundedByTheHintedExtent) {
  // Hinted points spread over 8 pixels where the unhinted ones lie over 16: the fit may grow the outline by
  // at most 72/64.
  std::vector<int32_t> c, u;
  for (int i = 0; i <= 8; ++i) {
    c.push_back(64 * i);
    u.push_back(128 * i);
  }
  fitOversampledAxis(c.data(), u.data(), static_cast<uint32_t>(c.size()));
  EXPECT_LE(c.back() - c.front(), 8 * 72);
  EXPECT_GT(c.back() - c.front(), 8 * 64);
  // Equal coordinates stay as they are.
  std::vector<int32_t> same = u;
  fitOversampledAxis(same.data(), u.data(), static_cast<uint32_t>(u.size()));
  EXPECT_EQ(same, u);
}

TEST_F(TtScaler, OversampledGlyphWithoutPhantomReportAsksForAnUnhintedLoad) {
  const ByteVector alongX = outlineGlyph({square(true)}, tttest::assemble("SVTCA[x] PUSHB 1 MDAP[1]"));
  const ByteVector alongY = outlineGlyph({square(true)}, tttest::assemble("SVTCA[y] PUSHB 1 MDAP[1]"));
  ASSERT_TRUE(open(trueTypeFont({alongX, alongY})));
  ASSERT_EQ(rig.plan(face, a), 0);
  rig.options = {kTtOversampledHinting, 0, 8, 1, 8};
  ASSERT_EQ(rig.size(12), 0);
  rig.in.requestFlags = 0x180 | kTtRequestPhantomCheck;
  EXPECT_EQ(rig.glyph(0, true), kTtRetryUnhinted);
  rig.options.resultFlags = 0;
  EXPECT_EQ(rig.glyph(1, true), 0);
  EXPECT_NE(rig.options.resultFlags & kTtFlagPhantomReport, 0u);
  EXPECT_EQ(rig.glyph(0, false), 0) << "unhinted it loads";
}

// The instance over written fonts.
struct TtInstance : fonttest::InstanceTest {
  FontInstance* make(const Tables& tables, int32_t mode = kRenderGrey, int32_t flags = 0) {
    return open(tables) ? createInstance(mode, flags) : nullptr;
  }
  EngineError outlineOf(uint32_t g, int32_t pixels = 12) {
    EngineError caller = 0;
    instance->glyphOutline(&caller, g, scale(pixels), &outline);
    return caller;
  }
};

TEST_F(TtInstance, RenderModesChooseHintingModeAndFactors) {
  struct Case {
    int32_t mode, hinting, x, y;
  } cases[] = {{kRenderMono, 0, 1, 1}, {kRenderGrey, kTtOversampledHinting, 8, 1}, {kRenderLcd, 7, 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(make(trueTypeFont({outlineGlyph({square(true)})}), c.mode, kRenderHinting))
        << std::hex << status;
    EXPECT_EQ(instance->kind, FontInstance::kKindTrueType);
    EXPECT_EQ(instance->glyphCount(), 1u);
    EngineError caller = 0;
    instance->renderGlyph(&caller, 0, scale(12), &bitmap);
    EXPECT_EQ(caller, 0u) << std::hex << caller;
    const TtHintOptions& o = instance->tt->options;
    EXPECT_EQ((std::array<int32_t, 3>{o.hintingMode, o.xOversampling, o.yOversampling}),
              (std::array<int32_t, 3>{c.hinting, c.x, c.y}));
    FontInstance::destroy(instance);
    instance = nullptr;
  }
}

TEST_F(TtInstance, PresetSampleCountsAreChecked) {
  ASSERT_TRUE(make(trueTypeFont({outlineGlyph({square(true)})})));
  instance->renderMode = 3;  // a mode beyond the three takes the preset values
  struct Case {
    int32_t mode, samples, b, d, expected;
  } cases[] = {{7, 5, 1, 1, -13}, {7, 12, 1, 1, -13}, {7, 16, 1, 4, 0}, {3, 4, 1, 1, -13},
               {7, 4, 5, 1, -13}, {7, 4, 1, 0, -13},  {0, 9, 3, 9, 0}};
  for (const Case& c : cases) {
    TrueTypeBlock& t = *instance->tt;
    t.presetMode = c.mode, t.presetSamples = c.samples, t.presetB = c.b, t.presetD = c.d;
    EXPECT_EQ(instance->setupTrueTypeTransform(), c.expected) << c.samples;
  }
  EXPECT_EQ(checkDefaultTransform(12 * kOne, -12 * kOne), 0);
  EXPECT_EQ(checkDefaultTransform(kFixedMin, -12 * kOne), -10);
  EXPECT_EQ(checkDefaultTransform(12 * kOne, kFixedMin), -10);
  EXPECT_EQ(checkDefaultTransform(7660 * kOne, 12 * kOne), 0);
  EXPECT_EQ(checkDefaultTransform(7670 * kOne, 12 * kOne), -10);  // 15 << 9 = 7680 pixels together
}

TEST_F(TtInstance, FailingGlyphProgramFallsBackToAnUnhintedGlyph) {
  const ByteVector underflow = outlineGlyph({square(true)}, tttest::assemble("POP"));
  ASSERT_TRUE(make(trueTypeFont({underflow}), kRenderMono, kRenderHinting));
  ASSERT_EQ(outlineOf(0), 0u);
  EXPECT_NE(instance->tt->options.resultFlags & kTtFlagGlyphProgramError, 0u);
  EXPECT_EQ(outline.minX, 77 << 10) << "the unhinted edge at 1.2 pixels (in 26.6)";
}

TEST_F(TtInstance, FailingControlValueProgramFailsTheSizesFirstGlyphOnly) {
  ASSERT_TRUE(make(trueTypeFont({outlineGlyph({square(true)}), outlineGlyph({square(false)})}, {}, {},
                                tttest::assemble("POP")),
                   kRenderMono, kRenderHinting));
  ASSERT_EQ(instance->setupTrueTypeSize(scale(12), 1, 0), 0u);
  EXPECT_EQ(instance->stepTrueTypeGlyph(0, true), -12);
  EXPECT_EQ(outlineOf(1), 0u) << "the next glyph loads unhinted";
  EXPECT_EQ(outlineOf(1, 16), 0u);
  FontInstance::destroy(instance);
  instance = nullptr;
  ASSERT_TRUE(make(trueTypeFont({outlineGlyph({square(true)})}, {}, {}, tttest::assemble("POP")), kRenderMono,
                   kRenderHinting));
  EXPECT_EQ(outlineOf(0), 0x2083403u);
  EXPECT_EQ(outline.wordCount, 0u);
  EXPECT_EQ(outlineOf(0), 0u);
}

TEST_F(TtInstance, MaxpMustBeVersionOneOfThirtyTwoBytes) {
  Tables t = trueTypeFont({outlineGlyph({square(true)})});
  t["maxp"] = Bytes().u32(0x00005000).u16(1).data;  // version 0.5, as CFF fonts have
  EXPECT_FALSE(make(t));
  EXPECT_EQ(status, 0x3323407u) << std::hex << status;
  t.erase("maxp");
  EXPECT_FALSE(make(t));
  EXPECT_EQ(status, 0x32B3405u) << std::hex << status;
}

TEST(TtDarkening, BaseByWeightAndAmountBySize) {
  EXPECT_EQ(darkeningBaseOf(700), 110 * kOne);
  EXPECT_EQ(darkeningBaseOf(0), 75 * kOne);
  EXPECT_EQ(darkeningBaseOf(300), 50 * kOne);
  EXPECT_EQ(darkeningBaseOf(400), 75 * kOne);
  // Size 8, base 75: x = 600, 350/8 − 7.5 = 36.25.
  EXPECT_NEAR(darkeningAmount(8 * kOne, 75 * kOne), 36.25 * kOne, 4);
  // The joints are continuous: 0.6, 0.25, 0.15 and 0 times the base.
  for (int32_t x : {500, 1000, 1667, 2333}) {
    const int32_t size = static_cast<int32_t>(int64_t{x} * kOne / 100);
    const double below = darkeningAmount(size - 64, 100 * kOne) / double(kOne);
    const double above = darkeningAmount(size, 100 * kOne) / double(kOne);
    EXPECT_NEAR(below, above, 0.2) << x;
  }
  EXPECT_EQ(darkeningAmount(40 * kOne, 75 * kOne), 0);
}

TEST_F(TtInstance, MonochromeThresholdIsAtMost128) {
  ASSERT_TRUE(make(trueTypeFont({outlineGlyph({square(true)})}), kRenderMono, kRenderStemDarkening));
  int32_t last = 0;
  for (int32_t pixels : {4, 8, 12, 16, 24, 48, 200}) {
    ASSERT_EQ(instance->setupTrueTypeSize(scale(pixels), 1, 0), 0u);
    EXPECT_LE(instance->tt->monoThreshold, 128);
    EXPECT_GE(instance->tt->monoThreshold, last);
    last = instance->tt->monoThreshold;
  }
  EXPECT_EQ(last, 128);
}

TEST_F(TtInstance, GlyphBeyondTheCountFailsAndTheNextRenders) {
  ASSERT_TRUE(make(trueTypeFont({outlineGlyph({square(true)})})));
  EngineError caller = 0;
  instance->renderGlyph(&caller, 1, scale(12), &bitmap);
  EXPECT_EQ(caller, 0x913403u) << std::hex << caller;
  EXPECT_EQ(bitmap.width, 0);
  EXPECT_EQ(outlineOf(1), 0x913403u);
  EXPECT_EQ(outline.wordCount, 0u);
  caller = 0;
  instance->renderGlyph(&caller, 0, scale(12), &bitmap);
  EXPECT_EQ(caller, 0u);
  EXPECT_EQ(bitmap.width, 5);
}

TEST_F(TtInstance, NativeCurveFormatIsQuadratic) {
  const std::vector<GlyphPoint> round = {{0, 0}, {300, 0, false}, {300, 300}, {0, 300, false}};
  ASSERT_TRUE(make(trueTypeFont({outlineGlyph({round})})));
  instance->setCurveFormat(&status, kCurveNative);
  ASSERT_EQ(outlineOf(0), 0u);
  EXPECT_EQ(outline.quadraticCount, 2u);
  EXPECT_EQ(outline.cubicCount, 0u);
  instance->setCurveFormat(&status, kCurveCubic);
  ASSERT_EQ(outlineOf(0), 0u);
  EXPECT_EQ(outline.cubicCount, 2u);
}

TEST_F(TtInstance, DarkeningGrowsContoursOfEitherOrientation) {
  for (bool clockwise : {true, false}) {
    SCOPED_TRACE(clockwise);
    ASSERT_TRUE(make(trueTypeFont({outlineGlyph({square(clockwise)})})));
    ASSERT_EQ(outlineOf(0), 0u);
    const int32_t width = outline.maxX - outline.minX;
    instance->setRenderFlags(&status, kRenderStemDarkening);
    ASSERT_EQ(outlineOf(0), 0u);
    EXPECT_GT(outline.maxX - outline.minX, width);
    FontInstance::destroy(instance);
    instance = nullptr;
  }
}

// A contour zigzagging `teeth` times across the em: its length along x decides the density check.
ByteVector zigzag(int teeth) {
  std::vector<GlyphPoint> points;
  for (int i = 0; i < teeth; ++i) {
    points.push_back({0, 40 * i});
    points.push_back({1000, 40 * i + 20});
  }
  points.push_back({0, 40 * teeth});
  return outlineGlyph({points}, tttest::assemble("SVTCA[y] PUSHB 0 MDAP[1]"));
}

TEST_F(TtInstance, DenseGlyphsRetryOnceAtTheDoubledScaleThenLoadUnhinted) {
  // At 12 pixels the density limit of 128 is passed above 72 (contour length along x over ppem over 4); at
  // the retry's 24 pixels above 288. Five teeth (120 pixels of travel) pass at 24, eleven (264) do not.
  ASSERT_TRUE(
      make(trueTypeFont({zigzag(5), zigzag(11), outlineGlyph({square(true)})}), kRenderGrey, kRenderHinting));
  struct Case {
    uint32_t glyph, loads;
  } cases[] = {{0, 2}, {1, 3}, {2, 1}};
  for (const Case& c : cases) {
    EngineError caller = 0;
    instance->renderGlyph(&caller, c.glyph, scale(12), &bitmap);
    EXPECT_EQ(caller, 0u) << c.glyph;
    EXPECT_EQ(instance->tt->loads, c.loads) << c.glyph;
    EXPECT_EQ(instance->tt->oversampling, 1) << "the retry factor is for one glyph";
    EXPECT_GT(bitmap.width, 0);
  }
}

}  // namespace
}  // namespace fontengine
