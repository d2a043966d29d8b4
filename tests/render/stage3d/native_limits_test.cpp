#include "render/stage3d/d3d9_limit_translator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/stage3d/shader_token_buffer.h"
#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/script_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

// The opcodes of the stream's instructions after the version token, without declarations and definitions.
std::vector<uint32_t> instructions(const ShaderTokenBuffer& b) {
  std::vector<uint32_t> out;
  for (uint32_t i = 1; i < b.count(); i += 1 + ((b[i] >> 24) & 0xF)) {
    const uint32_t op = b[i] & 0xFFFF;
    if (op != 31 && op != 81) out.push_back(op);
  }
  return out;
}

ShaderTokenBuffer stream(const std::vector<uint32_t>& tokens) {
  ShaderTokenBuffer b;
  for (uint32_t t : tokens) b.append(t);
  return b;
}

constexpr uint32_t kPixelShader2 = 0xFFFF0200;
uint32_t temp(uint32_t n, uint32_t swizzleOrMask = 0xF) {
  return 0x80000000u | (swizzleOrMask << 16) | n;
}
uint32_t sampler(uint32_t n) {
  return 0x80000000u | (2u << 28) | 0x800 | n;
}  // type 10

class NativeLimits : public ScriptWorld {
 protected:
  // The translation's check as the upload makes it, deferred: the failing id (0 when within the limits).
  int32_t checked(bool shaderModel2, bool fragment, const std::string& text, AgalErrorReport* out = nullptr) {
    const Bytes program = assembleText(fragment, 1, text);
    AgalProgramSummary s = summaryOf(program);
    D3d9LimitTranslator translator(shaderModel2, false);
    EXPECT_TRUE(translator.translate(fragment ? 1 : 0, program.data(), program.size(), s));
    AgalErrorReport report;
    report.context = toplevel;
    report.defer = true;
    EXPECT_EQ(translator.counts().check(report, !fragment), report.errorId == 0);
    if (out) *out = report;
    return report.errorId;
  }
};

TEST_F(NativeLimits, NinetySevenSlotsExceedTheConstrainedFragmentLimit) {
  std::string text = "mov ft0, v0\n";
  for (int i = 0; i < 95; i++) text += "add ft0, ft0, fc0\n";
  text += "mov oc, ft0";
  AgalErrorReport report;
  EXPECT_EQ(checked(true, true, text, &report), 3715);
  EXPECT_EQ(report.kind, AgalArgumentKind::kNativeLimit);
  EXPECT_EQ(report.programName, kAgalNameFragment);
  EXPECT_EQ(report.integer, 96);
  EXPECT_EQ(report.count, 97);
  EXPECT_EQ(checked(false, true, text), 0) << "baseline allows 2048";
  // One slot fewer fits the constrained profile's slots (its arithmetic limit of 64 is next).
  EXPECT_EQ(checked(true, true, "mov ft0, v0\nmov oc, ft0"), 0);
}

TEST_F(NativeLimits, RaisedThroughTheToplevel) {
  std::string text = "mov ft0, v0\n";
  for (int i = 0; i < 95; i++) text += "add ft0, ft0, fc0\n";
  text += "mov oc, ft0";
  const Bytes program = assembleText(true, 1, text);
  EXPECT_EQ(raising([&](AgalErrorReport& report) {
              AgalProgramSummary s = summaryOf(program);
              D3d9LimitTranslator translator(true, false);
              translator.translate(1, program.data(), program.size(), s);
              translator.counts().check(report, false);
            }),
            3715);
}

TEST(NativeTranslation, FragmentSinWithFourComponentsIsTwelveInstructions) {
  const Bytes program = assembleText(true, 1, "sin ft0, v0\nmov oc, ft0");
  AgalProgramSummary s = summaryOf(program);
  D3d9LimitTranslator translator(true, false);
  ASSERT_TRUE(translator.translate(1, program.data(), program.size(), s));
  const std::vector<uint32_t> ops = instructions(translator.tokens());
  // mov, mad, frc, mad, then sincos and mov per component; then the output's mov.
  const std::vector<uint32_t> expected = {1, 4, 19, 4, 37, 1, 37, 1, 37, 1, 37, 1, 1};
  EXPECT_EQ(ops, expected);
  EXPECT_EQ(translator.version(), 0x20000u);
  EXPECT_EQ(translator.tokens()[0], 0xFFFF0200u);
}

TEST(NativeTranslation, ConstrainedVertexSeqIsRewrittenBeforeTranslation) {
  // The estimate's vertex passes turn seq into two comparisons and a min before the translation sees it.
  const Bytes program = assembleText(false, 1, "seq vt0, va0, vc0\nmov op, vt0");
  AgalProgramSummary s = summaryOf(program);
  D3d9LimitTranslator translator(true, false);
  ASSERT_TRUE(translator.translate(0, program.data(), program.size(), s));
  EXPECT_EQ(instructions(translator.tokens()), (std::vector<uint32_t>{13, 13, 10, 1, 4}));
}

TEST(NativeTranslation, AnIndirectVertexReadCarriesTheAddressToken) {
  const Bytes program = assembleText(false, 1, "mov vt0, vc[va0.x+4]\nmov op, vt0");
  AgalProgramSummary s = summaryOf(program);
  D3d9LimitTranslator translator(false, false);
  ASSERT_TRUE(translator.translate(0, program.data(), program.size(), s));
  const ShaderTokenBuffer& b = translator.tokens();
  bool found = false;
  for (uint32_t i = 1; i < b.count(); i += 1 + ((b[i] >> 24) & 0xF)) {
    if ((b[i] & 0xFFFF) != 1 || !(b[i + 2] & 0x2000)) continue;
    found = true;
    EXPECT_EQ((b[i] >> 24) & 0xF, 3u) << "destination, source, address";
    EXPECT_EQ(b[i + 2] & 0x7FF, 4u) << "the offset is the register number";
    EXPECT_EQ(b[i + 3], 0xB0000000u) << "a0";
  }
  EXPECT_TRUE(found);
}

TEST(NativeTranslation, OpcodesWithoutATranslation) {
  // sgn in a fragment program has none; the check is then skipped.
  const Bytes program = assembleText(true, 1, "sgn ft0, v0\nmov oc, ft0");
  AgalProgramSummary s = summaryOf(program);
  D3d9LimitTranslator translator(true, false);
  EXPECT_FALSE(translator.translate(1, program.data(), program.size(), s));
}

TEST_F(NativeLimits, TheFirstExceededLimitInOrderIsReported) {
  struct Case {
    const char* name;
    bool vertex;
    ShaderResourceCounts counts;
    int32_t id;
    int32_t limit, count;
  };
  ShaderResourceCounts within{};
  within.fragmentInstructionLimit = within.vertexInstructionLimit = within.arithmeticLimit =
      within.textureLimit = within.fragmentConstantLimit = within.vertexConstantLimit =
          within.temporaryLimit = within.inputLimit = within.dependentReadLimit = within.secondTextureLimit =
              10;
  auto with = [&](std::initializer_list<uint32_t ShaderResourceCounts::*> fields, uint32_t value) {
    ShaderResourceCounts c = within;
    for (auto f : fields) c.*f = value;
    return c;
  };
  using C = ShaderResourceCounts;
  const Case cases[] = {
      {"within", false, within, 0, 0, 0},
      {"slots and constants", false, with({&C::instructionSlots, &C::constants}, 11), 3715, 10, 11},
      {"arithmetic and constants", false, with({&C::arithmeticSlots, &C::constants}, 11), 3716, 10, 11},
      {"vertex arithmetic is not limited", true, with({&C::arithmeticSlots}, 11), 0, 0, 0},
      {"texture and temporaries", false, with({&C::textureSlots, &C::temporaries}, 12), 3717, 10, 12},
      {"constants and inputs", true, with({&C::constants, &C::inputs}, 11), 3718, 10, 11},
      {"inputs and temporaries", true, with({&C::inputs, &C::temporaries}, 11), 3720, 10, 11},
      {"temporaries", false, with({&C::temporaries}, 11), 3719, 10, 11},
      {"dependent reads reach the limit", false, with({&C::dependentReads}, 10), 3721, 9, 10},
      {"second texture count", false, with({&C::secondTextureCount}, 11), 3717, 10, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgalErrorReport report;
    report.context = toplevel;
    report.defer = true;
    EXPECT_EQ(c.counts.check(report, c.vertex), c.id == 0);
    EXPECT_EQ(report.errorId, c.id);
    if (!c.id) continue;
    EXPECT_EQ(report.integer, c.limit);
    EXPECT_EQ(report.count, c.count);
    EXPECT_EQ(report.programName, c.vertex ? kAgalNameVertex : kAgalNameFragment);
  }
}

TEST(ShaderTokens, ReservingGrowsInSteps) {
  ShaderTokenBuffer b;
  EXPECT_EQ(b.capacity(), 16u);
  for (uint32_t i = 0; i < 16; i++) b.append(i);
  EXPECT_EQ(b.capacity(), 16u);
  b.reserve(4);
  EXPECT_EQ(b.capacity(), 32u);
  for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(b[i], i);
  b.reserve(100);
  EXPECT_EQ(b.capacity(), 160u) << "(32 + 100 + 32) rounded down to 32";
}

TEST(ShaderTokens, SlotsRegistersAndDependentReads) {
  ShaderResourceCounts c{};
  stream({kPixelShader2}).countResources(c);
  EXPECT_EQ(c.instructionSlots + c.temporaries + c.constants + c.inputs + c.dependentReads, 0u);

  // sincos r1.x, r0.xxxx, c1, c2: 8 arithmetic slots; texldl r2, r3, s0: 5 texture slots.
  stream({kPixelShader2, 37u | (4u << 24), temp(1, 1), temp(0, 0), 0xA0E40001, 0xA0E40002, 95u | (3u << 24),
          temp(2), temp(3, 0xE4), sampler(0)})
      .countResources(c);
  EXPECT_EQ(c.arithmeticSlots, 8u);
  EXPECT_EQ(c.textureSlots, 5u);
  EXPECT_EQ(c.instructionSlots, 13u);
  EXPECT_EQ(c.constants, 2u);
  EXPECT_EQ(c.temporaries, 4u);
  EXPECT_EQ(c.dependentReads, 1u) << "the coordinate is a temporary";

  // Temporaries r0 and r3: two; r0 alone: one.
  stream({kPixelShader2, 1u | (2u << 24), temp(0), temp(3, 0xE4)}).countResources(c);
  EXPECT_EQ(c.temporaries, 2u);
  stream({kPixelShader2, 1u | (2u << 24), temp(0), temp(0, 0xE4)}).countResources(c);
  EXPECT_EQ(c.temporaries, 1u);
}

TEST_F(NativeLimits, FourDependentReadsAtLimitFourReportThree) {
  // Each texld reads its coordinate from a temporary: one dependent read each.
  std::vector<uint32_t> tokens = {kPixelShader2};
  for (uint32_t i = 0; i < 4; i++)
    tokens.insert(tokens.end(), {66u | (3u << 24), temp(4 + i), temp(i, 0xE4), sampler(0)});
  ShaderResourceCounts c{};
  stream(tokens).countResources(c);
  EXPECT_EQ(c.dependentReads, 4u);
  c.fragmentInstructionLimit = c.arithmeticLimit = c.textureLimit = c.fragmentConstantLimit =
      c.temporaryLimit = c.inputLimit = c.secondTextureLimit = 100;
  c.dependentReadLimit = 4;
  AgalErrorReport report;
  report.context = toplevel;
  report.defer = true;
  EXPECT_FALSE(c.check(report, false));
  EXPECT_EQ(report.errorId, 3721);
  EXPECT_EQ(report.integer, 3);
  EXPECT_EQ(report.count, 4);
}

}  // namespace
}  // namespace stage3d_testing
