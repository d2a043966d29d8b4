#include "render/stage3d/agal_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/stage3d/agal_validator.h"
#include "tests/render/stage3d/support/agal_assembler.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

constexpr uint64_t kGlslFragment = 0x9;
constexpr uint64_t kGlslVertex = 0x20009;

// The program rewritten under flags; `changed` says whether a new program came back.
Bytes rewritten(const Bytes& in, uint64_t flags, bool* changed = nullptr) {
  AgalProgramSummary s = summaryOf(in);
  std::vector<uint8_t> out;
  EXPECT_TRUE(rewriteAgalProgram(in.data(), in.size(), flags, out, s));
  if (changed) *changed = !out.empty();
  if (!out.empty()) EXPECT_EQ(validateAgalProgram(out.data(), out.size(), true, 5, nullptr), 1);
  return out.empty() ? in : out;
}

// The program's tokens after the header, as assembled lines of the same program type would give them.
void expectTokens(const Bytes& program, bool fragment, const std::vector<std::string>& lines) {
  Bytes expected = assemble(fragment, program.size() > 1 ? program[1] : 1, lines);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(program.size(), expected.size()) << "token count";
  for (size_t k = 0; k < agalTokenCount(program.size()); k++) {
    size_t at = kAgalHeaderSize + k * kAgalTokenSize;
    EXPECT_TRUE(std::equal(program.begin() + long(at), program.begin() + long(at + kAgalTokenSize),
                           expected.begin() + long(at)))
        << "token " << k << " should be: " << lines[k];
  }
}

TEST(AgalRewrite, M44BecomesFourDotProductsIntoIntermediate0) {
  const Bytes out = rewritten(assembleText(false, 1, "m44 op, va0, vc4"), kGlslVertex);
  expectTokens(out, false,
               {"dp4 intt0.x, va0, vc4", "dp4 intt0.y, va0, vc5", "dp4 intt0.z, va0, vc6",
                "dp4 intt0.w, va0, vc7", "mov op, intt0"});
}

TEST(AgalRewrite, M33ReplacesWSelectorsByZ) {
  const Bytes out = rewritten(assembleText(false, 1, "m33 vt0.xyz, va0, vc0\nmov op, vt0.xyzz"), kGlslVertex);
  expectTokens(out, false,
               {"dp3 intt0.x, va0.xyzz, vc0.xyzz", "dp3 intt0.y, va0.xyzz, vc1.xyzz",
                "dp3 intt0.z, va0.xyzz, vc2.xyzz", "mov vt0.xyz, intt0.xyzz", "mov op, vt0.xyzz"});
}

TEST(AgalRewrite, M34UsesDp4AndIndirectMatricesAdvanceTheOffset) {
  const Bytes out =
      rewritten(assembleText(false, 1, "m34 vt0.xyz, va0, vc[va1.x+8]\nmov op, vt0.xyzz"), kGlslVertex);
  expectTokens(out, false,
               {"dp4 intt0.x, va0, vc[va1.x+8]", "dp4 intt0.y, va0, vc[va1.x+9]",
                "dp4 intt0.z, va0, vc[va1.x+10]", "mov vt0.xyz, intt0.xyzz", "mov op, vt0.xyzz"});
}

TEST(AgalRewrite, TwoM44InARowBothUseIntermediate0) {
  const Bytes out = rewritten(assembleText(false, 1, "m44 vt0, va0, vc0\nm44 op, vt0, vc4"), kGlslVertex);
  ASSERT_EQ(agalTokenCount(out.size()), 10u);
  for (size_t k = 0; k < 10; k++) {
    const AgalToken t = AgalToken::read(out.data() + kAgalHeaderSize + k * kAgalTokenSize);
    if (t.opcode == kAgalDp4) {
      EXPECT_EQ(t.destType, kAgalIntermediate);
      EXPECT_EQ(t.destNumber, 0);
    }
  }
}

TEST(AgalRewrite, AProgramThatNeedsNothingComesBackUnchanged) {
  bool changed = true;
  const Bytes in = assembleText(true, 1, "tex ft0, v0, fs0\nmul ft0, ft0, fc0\nmov oc, ft0");
  EXPECT_EQ(rewritten(in, kGlslFragment, &changed), in);
  EXPECT_FALSE(changed);
}

TEST(AgalRewrite, ConditionalVaryingsStartAtZero) {
  const Bytes in = assembleText(false, 2, "mov vt0, va0\nmov op, vt0\nife vt0.x, va0.y\nmov v0, va1\neif");
  AgalProgramSummary s = summaryOf(in);
  ASSERT_EQ(s.conditionalVaryingMasks[0], 0x0F);
  std::vector<uint8_t> out;
  ASSERT_TRUE(rewriteAgalProgram(in.data(), in.size(), kGlslVertex, out, s));
  EXPECT_EQ(s.conditionalVaryingMasks[0], 0) << "consumed by the first pass";
  ASSERT_FALSE(out.empty());
  expectTokens(
      out, false,
      {"mov v0, inl0.xxxx", "mov vt0, va0", "mov op, vt0", "ife vt0.x, va0.y", "mov v0, va1", "eif"});
}

TEST(AgalRewrite, TwoPlaneAlphaKeepsTheDestinationMask) {
  // The device never sets this bit; the rewrite is called with it directly.
  const Bytes in = assembleText(true, 1, "mov ft0, fc0\ntex ft0.xy, v0, fs0 <mode=2>\nmov oc, ft0");
  const Bytes out = rewritten(in, kGlslFragment | rewriteFlag(kRewriteTwoPlaneAlpha));
  expectTokens(out, true,
               {"mov ft0, fc0", "tex intt0, v0, fs0 <mode=2,special=8>", "mov intt0.w, intt0.yyyy",
                "tex intt0.xyz, v0, fs0 <mode=2,special=8>", "mov ft0.xy, intt0", "mov oc, ft0"});
}

TEST(AgalRewrite, EstimatorRewrites) {
  struct Case {
    const char* name;
    bool fragment;
    AgalRewriteBit bit;
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"div",
       true,
       kRewriteDiv,
       "div ft0, fc0, fc1\nmov oc, ft0",
       {"rcp intt0, fc1", "mul ft0, fc0, intt0", "mov oc, ft0"}},
      {"sqt",
       true,
       kRewriteSqt,
       "sqt ft0.xy, v0\nmov oc, ft0.xyxy",
       {"rcp intt0.xy, v0", "rsq ft0.xy, intt0", "mov oc, ft0.xyxy"}},
      {"neg", true, kRewriteNeg, "neg ft0, v0\nmov oc, ft0", {"sub ft0, inl0.xxxx, v0", "mov oc, ft0"}},
      {"sat",
       true,
       kRewriteSat,
       "sat ft0, v0\nmov oc, ft0",
       {"mov intt0, inl0.yyyy", "min intt0, v0, intt0", "max ft0, intt0, inl0.xxxx", "mov oc, ft0"}},
      {"nrm",
       true,
       kRewriteNrmSplit,
       "nrm ft0.xyz, v0\nmov oc, v0",
       {"dp3 intt0.x, v0.xyzz, v0.xyzz", "rsq intt0.x, intt0.xxxx", "mul ft0.xyz, intt0.xxxx, v0",
        "mov oc, v0"}},
      {"kil",
       true,
       kRewriteKil,
       "kil v0.y\nmov oc, v0",
       {"mov intt0, v0.yyyy", "kil intt0.xxxx", "mov oc, v0"}},
      {"seq",
       true,
       kRewriteSeqSne,
       "seq ft0, v0, fc0\nmov oc, ft0",
       {"sge intt0, v0, fc0", "sge intt1, fc0, v0", "min ft0, intt0, intt1", "mov oc, ft0"}},
      {"sne",
       true,
       kRewriteSeqSne,
       "sne ft0, v0, fc0\nmov oc, ft0",
       {"slt intt0, v0, fc0", "slt intt1, fc0, v0", "max ft0, intt0, intt1", "mov oc, ft0"}},
      {"two attributes",
       false,
       kRewriteTwoAttributes,
       "add op, va0, va1",
       {"mov intt0, va0", "add op, intt0, va1"}},
      {"output", true, kRewriteOutput, "add oc, v0, fc0", {"add intt0, v0, fc0", "mov oc, intt0"}},
      {"per component",
       true,
       kRewritePerComponent,
       "rcp ft0.xy, v0.zwxy\nmov oc, ft0.xyxy",
       {"rcp ft0.x, v0.zzzz", "rcp ft0.y, v0.wwww", "mov oc, ft0.xyxy"}},
      {"per component scalar",
       true,
       kRewritePerComponent,
       "rcp ft0.xy, v0.zzzz\nmov oc, ft0.xyxy",
       {"rcp ft0.xy, v0.zzzz", "mov oc, ft0.xyxy"}},
      {"crs swizzle",
       true,
       kRewriteCrsSwizzle,
       "crs ft0.xyz, v0.yzxw, fc0\nmov oc, v0",
       {"mov intt0, v0.yzxw", "crs ft0.xyz, intt0, fc0", "mov oc, v0"}},
      {"read mode 1",
       true,
       kRewriteTextureReadMode1,
       "tex ft0, v0, fs0 <mode=1>\nmov oc, ft0",
       {"tex intt0, v0, fs0 <mode=1,special=8>", "mov intt0.w, inl0.yyyy", "mov ft0, intt0", "mov oc, ft0"}},
      {"read mode 4",
       true,
       kRewriteTextureReadMode45,
       "tex ft0, v0, fs0 <mode=4>\nmov oc, ft0",
       {"tex ft0, v0, fs0 <mode=4,special=8>", "mov ft0.yz, inl0.xxxx", "mov oc, ft0"}},
      {"read mode 5 without z",
       true,
       kRewriteTextureReadMode45,
       "mov ft0, v0\ntex ft0.xy, v0, fs0 <mode=5>\nmov oc, ft0",
       {"mov ft0, v0", "tex ft0.xy, v0, fs0 <mode=5,special=8>", "mov oc, ft0"}},
      {"scratch index loaded once",
       false,
       kRewriteScratchIndex,
       "mov vt0, vc[va0.x+1]\nadd vt0, vt0, vc[va0.x+2]\nmov vt1, va1\nadd vt0, vt0, vc[vt1.y+3]\nmov vt1, "
       "va0\n"
       "add vt0, vt0, vc[vt1.y+3]\nmov op, vt0",
       {"mov scr.x, va0.xxxx", "mov vt0, vc[scr.x+1]", "add vt0, vt0, vc[scr.x+2]", "mov vt1, va1",
        "mov scr.x, vt1.yyyy", "add vt0, vt0, vc[scr.x+3]", "mov vt1, va0", "mov scr.x, vt1.yyyy",
        "add vt0, vt0, vc[scr.x+3]", "mov op, vt0"}},
      {"swizzle pattern chosen",
       true,
       kRewriteSwizzlePatterns,
       "mov ft0, fc0\nadd ft0.xy, v0.yzzz, fc0\nmov oc, ft0",
       {"mov ft0, fc0", "add ft0.xy, v0.yzxw, fc0", "mov oc, ft0"}},
      {"swizzle moved component by component",
       true,
       kRewriteSwizzlePatterns,
       "add ft0, v0.xzyw, fc0\nmov oc, ft0",
       {"mov intt0.x, v0.xxxx", "mov intt0.y, v0.zzzz", "mov intt0.z, v0.yyyy", "mov intt0.w, v0.wwww",
        "add ft0, intt0, fc0", "mov oc, ft0"}},
      {"texture mask",
       true,
       kRewriteTextureMask,
       "tex ft0.xy, v0, fs0\nmov oc, ft0.xyxy",
       {"tex intt0, v0, fs0", "mov ft0.xy, intt0", "mov oc, ft0.xyxy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out = rewritten(assembleText(c.fragment, 1, c.in), rewriteFlag(c.bit));
    expectTokens(out, c.fragment, c.out);
  }
}

TEST(AgalRewrite, PassesEndBeforeTheLastIntermediate) {
  const Bytes in = assembleText(false, 1, "mov op, va0");
  AgalProgramSummary s = summaryOf(in);
  std::vector<uint8_t> out;
  EXPECT_FALSE(rewriteAgalProgram(in.data(), in.size(), kGlslVertex, out, s, 26));
  EXPECT_TRUE(rewriteAgalProgram(in.data(), in.size(), kGlslVertex, out, s, 25));
}

}  // namespace
}  // namespace stage3d_testing
