#include "render/stage3d/agal_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/script_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

class AgalLinkage : public ScriptWorld {
 protected:
  // The id the pair fails with, deferred (0 when it links).
  int32_t pairError(const Bytes& fragmentProgram, const Bytes& vertexProgram, uint32_t profile) {
    AgalErrorReport report;
    report.context = toplevel;
    report.defer = true;
    bool ok = validateProgramPair(pair, fragmentProgram.data(), fragmentProgram.size(), vertexProgram.data(),
                                  vertexProgram.size(), profile, report);
    EXPECT_EQ(ok, report.errorId == 0);
    return report.errorId;
  }
  AgalProgramPair pair;
};

TEST_F(AgalLinkage, PairsLinkOrFailInOrder) {
  const Bytes vertexV0 = assembleText(false, 1, "mov op, va0\nmov v0, va1");
  const Bytes readsV0 = assembleText(true, 1, "mov oc, v0");
  struct Case {
    const char* name;
    Bytes fragment, vertex;
    uint32_t profile;
    int32_t id;
  } cases[] = {
      {"varying written and read", readsV0, vertexV0, 1, 0},
      {"varying written only inside an if", assembleText(true, 2, "mov oc, v0"),
       assembleText(false, 2, "mov vt0, va0\nmov op, vt0\nife vt0.x, va0.y\nmov v0, va1\neif"), 3, 0},
      {"varying read but not written", readsV0, assembleText(false, 1, "mov op, va0"), 1, 3632},
      {"varying written in part", assembleText(true, 1, "mov oc, v0.xxxx"),
       assembleText(false, 1, "mov op, va0\nmov v0.x, va1"), 1, 3633},
      {"outputs 0 and 2 without 1", assembleText(true, 2, "mov oc0, v0\nmov oc2, v0"),
       assembleText(false, 2, "mov op, va0\nmov v0, va1"), 3, 3775},
      {"outputs 0 and 1", assembleText(true, 2, "mov oc0, v0\nmov oc1, v0"),
       assembleText(false, 2, "mov op, va0\nmov v0, va1"), 3, 0},
      {"vertex op.xy", readsV0, assembleText(false, 1, "mov op.xy, va0\nmov v0, va1"), 1, 3635},
      {"different versions", assembleText(true, 2, "mov oc, v0"), vertexV0, 3, 3757},
      {"fragment program in the vertex place", readsV0, readsV0, 1, 3631},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pairError(c.fragment, c.vertex, c.profile), c.id);
  }
}

TEST_F(AgalLinkage, TheFailingVaryingIsNamed) {
  AgalErrorReport report;
  report.context = toplevel;
  report.defer = true;
  const Bytes f = assembleText(true, 1, "add ft0, v0, v3\nmov oc, ft0");
  const Bytes v = assembleText(false, 1, "mov op, va0\nmov v0, va1");
  EXPECT_FALSE(validateProgramPair(pair, f.data(), f.size(), v.data(), v.size(), 1, report));
  EXPECT_EQ(report.errorId, 3632);
  EXPECT_EQ(report.kind, AgalArgumentKind::kText);
  EXPECT_EQ(report.text, "3");
}

TEST(AgalSummary, ConditionalVaryingsKeepTheirMask) {
  AgalProgramSummary s =
      summaryOf(assembleText(false, 2, "mov vt0, va0\nmov op, vt0\nife vt0.x, va0.y\nmov v0, va1\neif"));
  EXPECT_EQ(s.varyingMasks[0], 0x0F);
  EXPECT_EQ(s.conditionalVaryingMasks[0], 0x0F);
  EXPECT_EQ(s.varyingCount, 1u);
  // Written outside the block as well: nothing to initialise.
  s = summaryOf(assembleText(false, 2, "mov v0, va1\nmov op, va0\nife va0.x, va0.y\nmov v0, va1\neif"));
  EXPECT_EQ(s.conditionalVaryingMasks[0], 0);
}

TEST(AgalSummary, ReadsWritesAndFeatures) {
  AgalProgramSummary s = summaryOf(assembleText(
      true, 1,
      "tex ft1, v0.xyyy, fs3 <filter=1>\nsin ft2, fc4.zzzz\nkil ft1.w\nmul ft1, ft1, ft2\nmov oc, ft1"));
  EXPECT_EQ(s.shaderType, 1);
  EXPECT_EQ(s.tokenCount, 5u);
  EXPECT_EQ(s.varyingMasks[0], 0x3);
  EXPECT_EQ(s.constantMasks[4], 0x4);
  EXPECT_EQ(s.temporaryMasks[1], 0x0F);
  EXPECT_EQ(s.temporaryMasks[2], 0x0F);
  EXPECT_EQ(s.outputMasks[0], 0x0F);
  EXPECT_EQ(s.fragmentSamplers[3] >> 32 & 0xFF, 5u);
  EXPECT_EQ(s.fragmentSamplers[0], 0u);
  EXPECT_EQ(s.textureCount, 1u);
  EXPECT_EQ(s.killCount, 1u);
  EXPECT_EQ(s.trigonometry, 1);
  EXPECT_EQ(s.comparison, 1);
  // m44 reads four consecutive constants.
  s = summaryOf(assembleText(false, 1, "m44 op, va2, vc10"));
  for (int i = 10; i < 14; i++) EXPECT_EQ(s.constantMasks[i], 0x0F) << i;
  EXPECT_EQ(s.constantMasks[14], 0);
  EXPECT_EQ(s.attributeMasks[2], 0x0F);
}

TEST(AgalSummary, AnIndirectReadUsesTheWholeConstantFile) {
  AgalProgramSummary s = summaryOf(assembleText(false, 1, "mov op, vc[va1.y+4]"));
  EXPECT_EQ(s.indirect, 1);
  EXPECT_EQ(s.attributeMasks[1], 0x2);
  for (int i = 0; i < 250; i++) ASSERT_EQ(s.constantMasks[i], 0x0F) << i;
  ASSERT_EQ(s.constantRangeCount, 1u);
  EXPECT_EQ(s.constantRanges[0].first, 0);
  EXPECT_EQ(s.constantRanges[0].count, 250);
}

TEST(AgalSummary, ANinthRunExtendsTheEighthRange) {
  // Runs at 0, 10, 20, … 80, each of two registers.
  std::string text;
  for (int i = 0; i < 9; i++) {
    text += "add vt0, va0, vc" + std::to_string(i * 10) + "\n";
    text += "add vt0, va0, vc" + std::to_string(i * 10 + 1) + "\n";
  }
  AgalProgramSummary s = summaryOf(assembleText(false, 1, text + "mov op, vt0"));
  ASSERT_EQ(s.constantRangeCount, 8u);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(s.constantRanges[i].first, i * 10);
    EXPECT_EQ(s.constantRanges[i].count, 2);
  }
  EXPECT_EQ(s.constantRanges[7].first, 70);
  EXPECT_EQ(s.constantRanges[7].count, 12);
}

TEST(AgalSummary, OutOfRangeRegisterNumbersAreNotWritten) {
  // The internal form admits any index of its own types; the summary keeps within its arrays.
  AgalProgramSummary s[2] = {};
  const Bytes b = assembleText(true, 1, "mov intt900, inl70.xxxx\nmov oc, intt900");
  summarizeAgalProgram(b.data(), b.size(), s[0]);
  for (uint8_t m : s[1].constantMasks) EXPECT_EQ(m, 0);
  for (uint8_t m : s[0].intermediateMasks) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace stage3d_testing
