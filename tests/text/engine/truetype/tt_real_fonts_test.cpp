// The font and control-value programs of real fonts (every DejaVu face and Droid Sans Fallback) run at 8 to
// 48 ppem in plain hinting and in mode 7 with the grey-scale and LCD factors, without an error and within the
// budgets; running the control-value program twice from the same defaults gives the same results.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/text/engine/face_fixture.h"
#include "tests/text/engine/truetype/tt_harness.h"
#include "tests/text/engine/truetype/tt_real_fonts.h"
#include "text/engine/fontengine/face/byte_source.h"
#include "text/engine/fontengine/truetype/tt_scale.h"
#include "text/engine/fontengine/truetype/tt_state.h"

namespace fontengine {
namespace {

using fonttest::ByteVector;

// A table's bytes copied out of its reader (empty when the face has none).
ByteVector tableBytes(ByteSource* table) {
  if (!table) return {};
  EngineError status = 0;
  ByteSpan span{nullptr, -1, 0, nullptr};
  table->lockSpan(table, &status, &span);
  ByteVector bytes(span.bytes, span.bytes + (span.bytes ? span.length : 0));
  if (span.holder) table->unlockSpan(table, &span);
  return bytes;
}

uint16_t u16(const ByteVector& b, size_t at) {
  return at + 1 < b.size() ? static_cast<uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

struct Instance {
  TtMaxp maxp;
  std::vector<int32_t> stack, storage, cvt;
  std::vector<int16_t> fwords;
  std::vector<TtDefinition> functions, idefs;
  tttest::ZoneStore twilightStore, glyphStore;
  TtZone twilight, glyph;
  TtGlobalState global;
  ByteVector fpgm, prep;

  void resetTwilight() {
    twilightStore.make(twilight, maxp.maxTwilightPoints, 1);
    twilightStore.ends[0] = maxp.maxTwilightPoints ? maxp.maxTwilightPoints - 1 : 0;
  }
  void make(const ByteVector& maxpBytes, const ByteVector& cvtBytes) {
    maxp.maxPoints = u16(maxpBytes, 6);
    maxp.maxContours = u16(maxpBytes, 8);
    maxp.maxCompositePoints = u16(maxpBytes, 10);
    maxp.maxTwilightPoints = u16(maxpBytes, 16);
    maxp.maxStorage = u16(maxpBytes, 18);
    maxp.maxFunctionDefs = u16(maxpBytes, 20);
    maxp.maxInstructionDefs = u16(maxpBytes, 22);
    maxp.maxStackElements = u16(maxpBytes, 24);
    stack.assign(std::max<uint16_t>(1, maxp.maxStackElements), 0);
    storage.assign(maxp.maxStorage, 0);
    for (size_t i = 0; i + 1 < cvtBytes.size(); i += 2)
      fwords.push_back(static_cast<int16_t>(u16(cvtBytes, i)));
    cvt.assign(fwords.size(), 0);
    functions.assign(maxp.maxFunctionDefs, {});
    idefs.assign(maxp.maxInstructionDefs, {});
    resetTwilight();
    glyphStore.make(glyph, 4, 0);
    TtHintAreas areas{stack.data(),     storage.data(), cvt.data(), static_cast<uint32_t>(cvt.size()),
                      functions.data(), idefs.data()};
    initHintGlobals(global, maxp, areas, fpgm.data(), static_cast<uint32_t>(fpgm.size()), prep.data(),
                    static_cast<uint32_t>(prep.size()));
  }
  // The size set-up and the control-value program, from fresh defaults.
  TtError prepare(uint32_t unitsPerEm, int ppem, TtHintOptions& options) {
    const FixedTransform identity{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x10000}}};
    setupSize(global, false, identity, unitsPerEm, ppem << 16, 72, 72, nullptr);
    initGraphicsDefaults(global, 93194);
    scaleCvt(global, fwords.data(), static_cast<uint32_t>(fwords.size()));
    resetTwilight();
    return runControlValueProgram(twilight, glyph, global, options);
  }
};

struct TtRealFonts : fonttest::FaceTest {};

TEST_F(TtRealFonts, FontAndControlValueProgramsRunCleanly) {
  const auto fonts = tttest::realTrueTypeFonts();
  if (fonts.empty()) GTEST_SKIP() << "no real fonts installed";
  struct Mode {
    int mode;
    int32_t x;
  };
  const Mode modes[] = {{0, 1}, {kTtOversampledHinting, 8}, {kTtOversampledHinting, 6}};
  for (const auto& path : fonts) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    ByteVector font{std::istreambuf_iterator<char>(in), {}};
    ASSERT_TRUE(openBytes(font)) << std::hex << status;
    Instance instance;
    instance.fpgm = tableBytes(FontFace::fpgmTable(face));
    instance.prep = tableBytes(FontFace::prepTable(face));
    instance.make(tableBytes(FontFace::maxpTable(face)), tableBytes(FontFace::cvtTable(face)));
    const uint32_t units = FontFace::unitsPerEm(&status, face);
    TtHintOptions fontOptions;
    EXPECT_EQ(runFontProgram(instance.twilight, instance.glyph, instance.global, fontOptions), kTtOk);
    EXPECT_EQ(fontOptions.resultFlags & kTtFlagSetupProgramError, 0u);
    for (const Mode& m : modes) {
      for (int ppem = 8; ppem <= 48; ++ppem) {
        SCOPED_TRACE("mode " + std::to_string(m.mode) + " x " + std::to_string(m.x) + " ppem " +
                     std::to_string(ppem));
        TtHintOptions options{m.mode, 0, m.x, 1, instance.maxp.maxStorage};
        ASSERT_EQ(instance.prepare(units, ppem, options), kTtOk);
        EXPECT_EQ(options.resultFlags & (kTtFlagSetupProgramError | kTtFlagHintingOff), 0u);
        const auto cvt = instance.cvt;
        const auto storage = instance.storage;
        const auto twilightX = instance.twilightStore.cx;
        const auto twilightY = instance.twilightStore.cy;
        const TtGraphicsState defaults = instance.global.defaults;
        TtHintOptions again{m.mode, 0, m.x, 1, instance.maxp.maxStorage};
        ASSERT_EQ(instance.prepare(units, ppem, again), kTtOk);
        EXPECT_EQ(instance.cvt, cvt);
        EXPECT_EQ(instance.storage, storage);
        EXPECT_EQ(instance.twilightStore.cx, twilightX);
        EXPECT_EQ(instance.twilightStore.cy, twilightY);
        EXPECT_EQ(instance.global.defaults.controlValueCutIn, defaults.controlValueCutIn);
        EXPECT_EQ(instance.global.defaults.scanWord, defaults.scanWord);
        // An empty glyph program after the control-value program runs within the budgets too.
        EXPECT_EQ(runGlyphProgram(instance.twilight, instance.glyph, nullptr, nullptr, instance.global, again,
                                  nullptr),
                  kTtOk);
      }
    }
  }
}

}  // namespace
}  // namespace fontengine
