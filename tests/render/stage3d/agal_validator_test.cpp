#include "render/stage3d/agal_validator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/render/stage3d/support/agal_assembler.h"
#include "tests/render/stage3d/support/script_world.h"

namespace stage3d_testing {
namespace {

using namespace coreplayer;

struct Case {
  const char* name;
  Bytes program;
  uint32_t profile;
  int32_t id;  // 0: accepted
  AgalArgumentKind kind = AgalArgumentKind::kNone;
  int32_t integer = 0;
  int32_t operand = kAgalNameNone;
  int32_t token = 0;
};

Bytes fragment(uint32_t version, const std::string& text) {
  return assembleText(true, version, text);
}
Bytes vertex(uint32_t version, const std::string& text) {
  return assembleText(false, version, text);
}

Bytes repeated(bool isFragment, const std::string& line, int32_t count, const std::string& tail = "") {
  std::string text;
  for (int32_t i = 0; i < count; i++) text += line + "\n";
  return assembleText(isFragment, 1, text + tail);
}

Bytes patched(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

std::vector<Case> cases() {
  const Bytes oneToken = fragment(1, "mov oc, fc0");
  Bytes thirty = oneToken;
  thirty.resize(30);
  using K = AgalArgumentKind;
  return {
      // The header.
      {"thirty bytes", thirty, 1, 3615, K::kProgram},
      {"one token", oneToken, 1, 0},
      {"wrong magic", patched(oneToken, 0, 0xA1), 1, 3616, K::kProgram},
      {"version 5", fragment(5, "mov oc, fc0"), 5, 3617, K::kProgramInteger, 4},
      {"program id", patched(oneToken, 5, 0xA0), 1, 3618, K::kProgram},
      {"shader type", patched(oneToken, 6, 2), 1, 3619, K::kProgram},
      {"version 2 at profile 1", fragment(2, "mov oc, fc0"), 1, 3725, K::kProgramInteger, 2},
      {"version 3 at profile 3", fragment(3, "mov oc, fc0"), 3, 3725, K::kProgramInteger, 3},
      {"version 0 takes the profile's row", fragment(0, "mov ft20, fc60\nmov oc, ft20"), 2, 0},
      {"version 0 at profile 1 has 8 temporaries", fragment(0, "mov ft20, fc0\nmov oc, ft20"), 1, 3661,
       K::kOperand, 20, kAgalNameDestination, 1},
      // Opcodes.
      {"opcode 47", fragment(1, "op47 ft0, fc0"), 1, 3620, K::kProgramInteger, 47},
      {"opcode 34", fragment(1, "op34"), 1, 3621, K::kProgramOpcodeToken, 0, kAgalNameNone, 1},
      {"tex in a vertex program", vertex(1, "tex vt0, va0, fs0"), 1, 3622, K::kProgramOpcodeToken, 0,
       kAgalNameNone, 1},
      {"version-2 opcode on row 1", fragment(1, "mov ft0, fc0\nife ft0.x, fc0.y\neif\nmov oc, ft0"), 1, 3726,
       K::kProgramOpcodeToken, 0, kAgalNameNone, 2},
      // Operands.
      {"rcp of a constant", fragment(1, "rcp ft0, fc0\nmov oc, ft0"), 1, 3625, K::kProgramInteger, 1},
      {"mov of a constant", fragment(1, "mov ft0, fc0\nmov oc, ft0"), 1, 0},
      {"add of two constants", fragment(1, "add ft0, fc0, fc1\nmov oc, ft0"), 1, 3625, K::kProgramInteger, 1},
      {"ife of two constants", fragment(2, "mov ft0, fc2\nife fc0.x, fc1.x\nmov ft0, fc3\neif\nmov oc, ft0"),
       3, 0},
      {"nrm with mask xy", fragment(1, "mov ft0, fc0\nnrm ft1.xy, ft0\nmov oc, ft0"), 1, 3628, K::kOperand, 3,
       kAgalNameDestination, 2},
      {"scalar rule with swizzle xyzw", fragment(1, "mov ft0, fc0\nkil ft0.xyzw\nmov oc, ft0"), 1, 3703,
       K::kOperand, 0xE4, kAgalNameSource1, 2},
      {"register where tex expects a sampler", fragment(1, "tex ft0, v0, fc0\nmov oc, ft0"), 1, 3693,
       K::kOperand, kAgalConstant, kAgalNameSource2, 1},
      {"sampler where a register is expected", fragment(1, "mov ft0, fs0\nmov oc, ft0"), 1, 3638, K::kOperand,
       0, kAgalNameSource1, 1},
      {"unused operand not zero", patched(oneToken, 7 + 16 + 4, 1), 1, 3636, K::kOperand, 0, kAgalNameSource2,
       1},
      {"temporary never written", fragment(1, "mov oc, ft3"), 1, 3647, K::kOperand, 3, kAgalNameSource1, 1},
      {"component never written", fragment(1, "mov ft0.xy, fc0\nmov oc, ft0.xyzz"), 1, 3648, K::kOperand, 0,
       kAgalNameSource1, 2},
      {"written components read", fragment(1, "mov ft0.xy, fc0\nmov oc, ft0.xyxy"), 1, 0},
      {"attribute in a fragment program", fragment(1, "mov oc, va0"), 1, 3645, K::kOperand, 0,
       kAgalNameSource1, 1},
      {"varying in a vertex program", vertex(1, "mov op, v0"), 1, 3644, K::kOperand, 0, kAgalNameSource1, 1},
      {"fragment indirect", fragment(1, "mov ft0, fc0\nmov oc, fc[ft0.x+1]"), 1, 3639, K::kOperand, 0,
       kAgalNameSource1, 2},
      {"vertex indirect through an attribute", vertex(1, "mov op, vc[va0.x+4]"), 1, 0},
      {"indirect through an unwritten temporary", vertex(1, "mov op, vc[vt2.y+4]"), 1, 3647, K::kOperand, 2,
       kAgalNameSource1, 1},
      {"indirect through the instance id at version 1", vertex(1, "mov op, vc[iid.x+4]"), 1, 3789,
       K::kOperand, 0, kAgalNameSource1, 1},
      {"attribute beyond the row", vertex(1, "mov op, va8"), 1, 3658, K::kOperand, 8, kAgalNameSource1, 1},
      {"m44 rows beyond the constants", vertex(1, "m44 op, va0, vc125"), 1, 3659, K::kOperand, 128,
       kAgalNameSource2, 1},
      {"swizzled matrix", vertex(1, "m44 op, va0, vc0.yzwx"), 1, 3689, K::kProgramOpcodeToken, 0,
       kAgalNameNone, 1},
      {"write to a constant", vertex(1, "mov vc0, va0"), 1, 3652, K::kOperand, 0, kAgalNameDestination, 1},
      {"fragment output with mask xy", fragment(1, "mov oc.xy, fc0"), 1, 3701, K::kOperand, 3,
       kAgalNameDestination, 1},
      {"fragment output written twice", fragment(1, "mov oc, fc0\nmov oc, fc1"), 1, 3744, K::kOperand, 0,
       kAgalNameDestination, 2},
      {"vertex op.xy", vertex(1, "mov op.xy, va0"), 1, 0},
      {"zero mask", patched(fragment(1, "mov ft0, fc0\nmov oc, ft0"), 7 + 6, 0), 1, 3653, K::kOperand, 0,
       kAgalNameDestination, 1},
      // Conditionals.
      {"else reads the if branch at depth 1",
       fragment(2, "mov ft0, fc0\nife ft0.x, fc0.y\nmov ft1, fc1\nels\nmov ft2, ft1\neif\nmov oc, ft0"), 3,
       0},
      {"else reads the if branch at depth 2",
       fragment(
           2,
           "mov ft0, fc0\nife ft0.x, fc0.y\nife ft0.y, fc0.z\nmov ft1, fc1\nels\nmov ft2, ft1\neif\neif\n"
           "mov oc, ft0"),
       3, 3647, K::kOperand, 1, kAgalNameSource1, 6},
      {"a lone if block's writes do not count",
       fragment(2, "mov ft0, fc0\nife ft0.x, fc0.y\nmov ft1, fc1\neif\nmov oc, ft1"), 3, 3647, K::kOperand, 1,
       kAgalNameSource1, 5},
      {"writes of both branches count",
       fragment(2, "mov ft0, fc0\nife ft0.x, fc0.y\nmov ft1, fc1\nels\nmov ft1, fc2\neif\nmov oc, ft1"), 3,
       0},
      {"eif at depth 0", fragment(2, "mov ft0, fc0\neif\nmov oc, ft0"), 3, 3623, K::kProgramOpcodeToken, 0,
       kAgalNameNone, 2},
      {"empty branch", fragment(2, "mov ft0, fc0\nife ft0.x, fc0.y\neif\nmov oc, ft0"), 3, 3748,
       K::kProgramOpcodeToken, 0, kAgalNameNone, 3},
      {"unclosed block", fragment(2, "mov ft0, fc0\nife ft0.x, fc0.y\nmov ft1, fc1"), 3, 3739, K::kProgram},
      {"ddx inside an if", fragment(2, "mov ft0, fc0\nife ft0.x, fc0.y\nddx ft1, ft0\neif\nmov oc, ft0"), 3,
       3742, K::kProgramOpcodeToken, 0, kAgalNameNone, 3},
      {"nesting beyond the row",
       fragment(2,
                "mov ft0, fc0\nife ft0.x, fc0.y\nife ft0.x, fc0.y\nife ft0.x, fc0.y\nife ft0.x, fc0.y\n"
                "ife ft0.x, fc0.y\nmov ft1, fc0\neif\neif\neif\neif\neif\nmov oc, ft0"),
       3, 3624, K::kProgramOpcodeToken, 0, kAgalNameNone, 6},
      {"a comparison with itself", fragment(2, "mov ft0, fc0\nsge ft1, ft0, ft0\nmov oc, ft1"), 3, 3758,
       K::kProgramOpcodeToken, 0, kAgalNameNone, 2},
      {"output inside a block", fragment(2, "mov ft0, fc0\nife ft0.x, fc0.y\nmov oc, ft0\neif"), 3, 3751,
       K::kOperand, 0, kAgalNameDestination, 3},
      // Samplers.
      {"special flags differ",
       fragment(1,
                "tex ft0, v0, fs0 <filter=1>\ntex ft1, v0, fs0 <filter=1,special=4>\n"
                "add ft0, ft0, ft1\nmov oc, ft0"),
       1, 0},
      {"filter differs",
       fragment(1,
                "tex ft0, v0, fs0 <filter=1>\ntex ft1, v0, fs0 <filter=0>\n"
                "add ft0, ft0, ft1\nmov oc, ft0"),
       1, 3696, K::kProgramOpcodeToken, 0, kAgalNameNone, 2},
      {"cube with wrapping", fragment(1, "tex ft0, v0, fs0 <dim=1,wrap=1>\nmov oc, ft0"), 1, 3662,
       K::kOperand, 1, kAgalNameSource2, 1},
      {"3D dimension", fragment(1, "tex ft0, v0, fs0 <dim=2>\nmov oc, ft0"), 1, 3664, K::kOperand, 2,
       kAgalNameSource2, 1},
      {"special flag 3 outside the internal form", fragment(1, "tex ft0, v0, fs0 <special=8>\nmov oc, ft0"),
       1, 3668, K::kOperand, 8, kAgalNameSource2, 1},
      {"tld at version 3", vertex(3, "tld vt0, va0, fs0\nmov op, vt0"), 5, 3805, K::kProgramOpcodeToken, 0,
       kAgalNameNone, 1},
      {"tld at version 4", vertex(4, "tld vt0, va0, fs0 <special=4,filter=2>\nmov op, vt0"), 5, 0},
      {"vertex sampler without vertex samplers", vertex(3, "tld vt0, va0, fs0\nmov op, vt0"), 4, 3637,
       K::kOperand, 0, kAgalNameSource2, 1},
      // The token maximum.
      {"200 tokens on row 1", repeated(true, "mov ft0, fc0", 199, "mov oc, ft0"), 1, 0},
      {"201 tokens on row 1", repeated(true, "mov ft0, fc0", 200, "mov oc, ft0"), 1, 3629, K::kProgramInteger,
       201},
  };
}

class AgalValidation : public ScriptWorld {};

TEST_F(AgalValidation, DeferredReportsRecordTheIdAndArguments) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.program.empty());
    AgalErrorReport report;
    report.context = toplevel;
    report.defer = true;
    report.programName = kAgalNameFragment;
    int32_t ok = validateAgalProgram(c.program.data(), c.program.size(), false, c.profile, &report);
    EXPECT_EQ(ok, c.id == 0 ? 1 : 0);
    EXPECT_EQ(report.errorId, c.id);
    if (c.id == 0) continue;
    EXPECT_EQ(report.kind, c.kind);
    if (c.kind == AgalArgumentKind::kProgramInteger || c.kind == AgalArgumentKind::kOperand)
      EXPECT_EQ(report.integer, c.integer);
    if (c.kind == AgalArgumentKind::kOperand) EXPECT_EQ(report.operandName, c.operand);
    if (c.kind == AgalArgumentKind::kOperand || c.kind == AgalArgumentKind::kProgramOpcodeToken)
      EXPECT_EQ(report.tokenNumber, c.token);
  }
}

TEST_F(AgalValidation, RaisingReportsThrowTheError) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    int32_t ok = -1;
    int32_t id = raising([&](AgalErrorReport& report) {
      report.programName = kAgalNameVertex;
      ok = validateAgalProgram(c.program.data(), c.program.size(), false, c.profile, &report);
    });
    EXPECT_EQ(id, c.id == 0 ? -1 : c.id);
    if (c.id == 0) EXPECT_EQ(ok, 1);
  }
}

TEST_F(AgalValidation, RaisedTextsNameTheProgramOperandAndToken) {
  // The program and operand names of the texts are the player's constant strings.
  player->enter([&] {
    AgalErrorReport report;
    report.context = toplevel;
    report.programName = kAgalNameFragment;
    report.operandName = kAgalNameSource2;
    report.tokenNumber = 3;
    EXPECT_EQ(errorOf([&] { recordAgalError(report, 3659, AgalArgumentKind::kOperand, 130); }), 3659);
    EXPECT_EQ(text(core->constantString(kAgalNameFragment)->toAtom()), "fragment");
    EXPECT_EQ(text(core->constantString(kAgalNameSource2)->toAtom()), "source operand 2");
    EXPECT_EQ(text(core->constantString(kAgalNameDestination)->toAtom()), "destination operand");
  });
}

TEST_F(AgalValidation, WithoutAContextNothingIsRecorded) {
  for (const Case& c : cases()) {
    if (c.id == 0) continue;
    SCOPED_TRACE(c.name);
    AgalErrorReport report;
    EXPECT_EQ(validateAgalProgram(c.program.data(), c.program.size(), false, c.profile, &report), 0);
    EXPECT_EQ(report.errorId, 0);
    EXPECT_EQ(validateAgalProgram(c.program.data(), c.program.size(), false, c.profile, nullptr), 0);
  }
}

// The fuzz target's seeds (fuzz/agal_program/corpus) are these cases, each paired with a plain program of the
// other kind: `AGAL_SEED_DIR=fuzz/agal_program/corpus test_render_stage3d --gtest_filter='*WritesSeeds'`.
TEST(AgalValidationSeeds, WritesSeeds) {
  const char* dir = std::getenv("AGAL_SEED_DIR");
  if (!dir) GTEST_SKIP() << "AGAL_SEED_DIR not set";
  const Bytes plainVertex = vertex(1, "mov op, va0\nmov v0, va1");
  const Bytes plainFragment = fragment(1, "mov oc, v0");
  int32_t n = 0;
  for (const Case& c : cases()) {
    const bool isFragment = c.program.size() > 6 && c.program[6] == 1;
    const Bytes& v = isFragment ? plainVertex : c.program;
    const Bytes& f = isFragment ? c.program : plainFragment;
    Bytes seed = {uint8_t(v.size()), uint8_t(v.size() >> 8)};
    seed.insert(seed.end(), v.begin(), v.end());
    seed.insert(seed.end(), f.begin(), f.end());
    std::ofstream(std::string(dir) + "/case" + std::to_string(n++), std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
  }
}

TEST(AgalProfiles, DeviceProfilesMapToValidationProfiles) {
  const std::pair<int32_t, uint32_t> table[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3},
                                                {5, 4}, {6, 5}, {7, 1}, {-1, 1}};
  for (auto [device, expected] : table) EXPECT_EQ(validationProfileOf(device), expected) << device;
}

TEST(AgalInternalForm, AdmitsInternalRegistersOnlyThere) {
  const Bytes program = fragment(1, "mov intt0, inl0.xxxx\nmov oc, intt0");
  EXPECT_EQ(validateAgalProgram(program.data(), program.size(), true, 5, nullptr), 1);
  EXPECT_EQ(validateAgalProgram(program.data(), program.size(), false, 5, nullptr), 0);
  const Bytes special = fragment(1, "tex ft0, v0, fs0 <special=12>\nmov oc, ft0");
  EXPECT_EQ(validateAgalProgram(special.data(), special.size(), true, 5, nullptr), 1);
}

}  // namespace
}  // namespace stage3d_testing
