#include "render/soft/shader_interpreter.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace coreplayer {
namespace {

using I = ShaderInstruction;

int32_t fbits(float f) {
  return std::bit_cast<int32_t>(f);
}

ShaderProgram build(int32_t registers, std::vector<I> body) {
  body.insert(body.begin(), I{kShaderHeader, 0, 0, 0, int32_t(body.size() + 1), 0, registers, 0});
  std::vector<uint8_t> bytes = encodeShaderProgram(body);
  ShaderProgram p;
  EXPECT_EQ(loadShaderProgram(bytes.data(), bytes.size(), &p), ShaderLoadStatus::kOk);
  return p;
}

// Slot 0 needs a data pointer to be active; the output itself is not written in these tests.
struct Fixture {
  explicit Fixture(ShaderProgram p) {
    desc[0].data = buffer;
    desc[0].format = 2 | 4 << 4 | (64 << 8);
    shader = std::make_unique<ShaderInterpreter>(std::move(p), desc);
  }
  uint8_t buffer[64] = {};
  ShaderTextureDescriptor desc[16] = {};
  std::unique_ptr<ShaderInterpreter> shader;
};

// r0 = x; r3 = x < 2 ? (x == 1 ? 10x + 1 : 10x) : x - 10, with the inner test nested in the first branch.
std::vector<I> laneProgram() {
  return {
      {kShaderCoordX, 0, 0, 0, 0, 0, 0, 0},
      {kShaderConstant, 0, 0, 0, 1, 0, 0, fbits(2)},
      {kShaderConstant, 0, 0, 0, 4, 0, 0, fbits(10)},
      {kShaderConstant, 0, 0, 0, 5, 0, 0, fbits(1)},
      {31, 0, 0, 0, 2, 1, 0, 0},  // r2 = r0 < r1
      {kShaderIf, 0, 0, 0, 2, 2, 0, 0},
      {3, 0, 0, 0, 3, 4, 0, 0},   // r3 = r0 * r4
      {29, 0, 0, 0, 6, 5, 0, 0},  // r6 = r0 == r5
      {kShaderIf, 0, 0, 0, 6, 0, 0, 0},
      {1, 0, 0, 0, 3, 5, 3, 0},  // r3 = r3 + r5
      {kShaderEndIf},
      {kShaderElse},
      {2, 0, 0, 0, 3, 4, 0, 0},  // r3 = r0 - r4
      {kShaderEndIf},
      {kShaderNextGroup},
  };
}

TEST(ShaderConditionals, EachLaneTakesItsOwnBranchAsIfRunAlone) {
  Fixture four(build(7, laneProgram()));
  ShaderCoordinateSlot& s = four.shader->slot(0);
  for (int l = 0; l < 4; l++) s.x[l] = s.rowStartX[l] = float(l);
  four.shader->run(4, 1, 4);
  const float expected[4] = {0, 11, -8, -7};
  for (int l = 0; l < 4; l++) {
    EXPECT_EQ(four.shader->regFloat(3, l), expected[l]) << "lane " << l;
    Fixture alone(build(7, laneProgram()));
    alone.shader->slot(0).x[0] = float(l);
    alone.shader->run(1, 1, 1);
    EXPECT_EQ(alone.shader->regFloat(3, 0), four.shader->regFloat(3, l)) << "lane " << l;
  }
}

TEST(ShaderConditionals, NestingBeyondTheDeclaredDepthEndsTheRowAndTheNextRowStartsClean) {
  // Declared depth 1 but nested twice: every row ends at the inner begin, after counting once.
  Fixture f(build(3, {
                         {kShaderConstant, 0, 0, 0, 0, 0, 0, 1},
                         {kShaderConstant, 0, 0, 0, 2, 0, 0, 1},
                         {48, 0, 0, 0, 1, 2, 1, 0},  // r1 += 1
                         {kShaderIf, 0, 0, 0, 0, 1, 0, 0},
                         {kShaderIf, 0, 0, 0, 0, 1, 0, 0},
                         {kShaderEndIf},
                         {kShaderEndIf},
                         {kShaderNextGroup},
                     }));
  f.shader->run(8, 3, 4);
  EXPECT_EQ(f.shader->regInt(1, 0), 3);  // one body per row, all four lanes
  EXPECT_EQ(f.shader->regInt(1, 3), 3);
}

struct OpCase {
  uint8_t op;
  float a, b;
  float out;
};

TEST(ShaderOps, FloatTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const OpCase cases[] = {
      {1, 1.5f, 2, 3.5f}, {2, 1, 4, -3},      {4, 1, 0, inf},     {5, 1, 2, 1},      {6, 1, 2, 2},
      {7, -1, 3, 2},      {7, 5.5f, 2, 1.5f}, {8, 2, 10, 1024},   {8, 1, nan, nan},  {8, -1, inf, nan},
      {8, nan, 0, 1},     {9, 1, 2, 0},       {9, 2, 2, 1},       {11, 0, -3, 3},    {12, 0, 4, 0.25f},
      {19, 0, -0.5f, -1}, {19, 0, 0, 0},      {20, 0, 9, 3},      {21, 0, 4, 0.5f},  {23, 0, 3, 8},
      {23, 0, nan, nan},  {25, 0, 8, 3},      {26, 0, -1.5f, -2}, {27, 0, 1.25f, 2}, {28, 0, -1.25f, 0.75f},
      {14, 0, 0, 1},
  };
  for (const OpCase& c : cases) {
    Fixture f(build(3, {{kShaderConstant, 0, 0, 0, 0, 0, 0, fbits(c.a)},
                        {kShaderConstant, 0, 0, 0, 1, 0, 0, fbits(c.b)},
                        {c.op, 0, 0, 0, 2, 1, 0, 0},
                        {kShaderNextGroup}}));
    f.shader->run(4, 1, 4);
    float got = f.shader->regFloat(2, 2);
    if (std::isnan(c.out)) {
      EXPECT_TRUE(std::isnan(got)) << int(c.op);
    } else {
      EXPECT_FLOAT_EQ(got, c.out) << int(c.op) << " " << c.a << " " << c.b;
    }
  }
}

struct IntCase {
  uint8_t op;
  int32_t a, b;
  int32_t out;
};

TEST(ShaderOps, IntegerAndConversionTable) {
  const IntCase cases[] = {
      {51, INT_MIN, -1, INT_MIN},
      {51, 7, 0, 0},
      {51, 7, -2, -3},
      {51, -9, 2, -4},
      {48, INT_MAX, 1, INT_MIN},
      {50, 65536, 65536, 0},
      {49, INT_MIN, 1, INT_MAX},
      {52, 0, 0, -1},
      {55, 6, 3, 5},
      {58, -1, 0, 1},
      {59, 2, 1, 0},
      {57, 2, 1, 1},
      {33, 0, fbits(2.5f), 2},
      {33, 0, fbits(-3.5f), -4},
      {33, 0, fbits(NAN), INT_MIN},
      {33, 0, fbits(3e9f), INT_MIN},
      {60, 0, -3, fbits(-3.0f)},
      {31, fbits(1), fbits(2), 1},
      {61, 0, 0, 0},
      {61, 0, fbits(-0.0f), 77},  // -0.0 has bits: D keeps its value
      {40, 5, 5, 77},
      {100, 5, 5, 77},
      {128, 5, 5, 77},  // no meaning: D untouched
  };
  for (const IntCase& c : cases) {
    Fixture f(build(3, {{kShaderConstant, 0, 0, 0, 0, 0, 0, c.a},
                        {kShaderConstant, 0, 0, 0, 1, 0, 0, c.b},
                        {kShaderConstant, 0, 0, 0, 2, 0, 0, 77},
                        {c.op, 0, 0, 0, 2, 1, 0, 0},
                        {kShaderNextGroup}}));
    f.shader->run(4, 1, 4);
    EXPECT_EQ(f.shader->regInt(2, 1), c.out) << int(c.op) << " " << c.a << " " << c.b;
  }
}

TEST(ShaderOps, SelectPicksPerLane) {
  Fixture f(build(5, {{kShaderCoordX, 0, 0, 0, 0, 0, 0, 0},
                      {kShaderConstant, 0, 0, 0, 3, 0, 0, 100},
                      {kShaderConstant, 0, 0, 0, 4, 0, 0, 200},
                      {33, 0, 0, 0, 1, 0, 0, 0},             // r1 = int(x)
                      {kShaderSelect, 0, 0, 0, 2, 1, 3, 4},  // r2 = r1 == 1 ? r3 : r4
                      {kShaderNextGroup}}));
  for (int l = 0; l < 4; l++) f.shader->slot(0).x[l] = float(l);
  f.shader->run(4, 1, 4);
  EXPECT_EQ(f.shader->regInt(2, 0), 200);
  EXPECT_EQ(f.shader->regInt(2, 1), 100);
  EXPECT_EQ(f.shader->regInt(2, 2), 200);
}

TEST(ShaderRun, CoordinatesStepPerGroupAndPerRow) {
  // r1 accumulates x + y over the pixels each lane visits.
  Fixture f(build(3, {{kShaderCoordX, 0, 0, 0, 0, 0, 0, 0},
                      {kShaderCoordY, 0, 0, 0, 2, 0, 0, 0},
                      {1, 0, 0, 0, 1, 0, 1, 0},
                      {1, 0, 0, 0, 1, 2, 1, 0},
                      {kShaderNextGroup}}));
  ShaderCoordinateSlot& s = f.shader->slot(0);
  s.a = 1;
  s.d = 1;
  for (int l = 0; l < 4; l++) s.x[l] = s.rowStartX[l] = float(l);
  std::atomic<uint32_t> progress{0};
  f.shader->setProgressCounter(&progress);
  f.shader->run(8, 2, 4);  // x runs 0..7 per row; y is 0 then 1
  EXPECT_EQ(progress.load(), 2u);
  EXPECT_EQ(f.shader->regFloat(1, 0), 0 + 4 + 1 + 5);
  EXPECT_EQ(f.shader->regFloat(1, 3), 3 + 7 + 4 + 8);
  EXPECT_EQ(s.x[0], 0);  // restarted from the row start
  EXPECT_EQ(s.y[0], 2);
}

TEST(ShaderRun, CancelConstantsAndBodiesThatNeverAdvance) {
  Fixture f(build(2, {{kShaderConstant, 0, 0, 0, 0, 0, 0, 5}, {48, 0, 0, 0, 1, 0, 1, 0}}));
  f.shader->run(1000, 3, 4);  // no next-group instruction: one body per row, no hang
  EXPECT_EQ(f.shader->regInt(1, 0), 15);
  f.shader->reg(0).lane[0] = 0;  // constants are loaded again at every run
  std::atomic<uint8_t> cancel{1};
  f.shader->setCancelFlag(&cancel);
  f.shader->run(4, 3, 4);
  EXPECT_EQ(f.shader->regInt(0, 0), 5);
  EXPECT_EQ(f.shader->regInt(1, 0), 15);
  f.shader->run(4, 1, 5);  // lane count out of range
  EXPECT_EQ(f.shader->regInt(0, 0), 5);
}

TEST(ShaderRun, SampleFromAMissingSlotEndsTheRow) {
  Fixture f(build(6, {{kShaderSample, 0, 0xF, 3, 0, 0, 0, 0},
                      {kShaderConstant, 0, 0, 0, 5, 0, 0, 1},
                      {48, 0, 0, 0, 4, 5, 4, 0},
                      {kShaderNextGroup}}));
  f.shader->run(4, 2, 4);
  EXPECT_EQ(f.shader->activeSlots(), 1);
  EXPECT_EQ(f.shader->regInt(4, 0), 0);
}

TEST(ShaderRun, BandClonesTakeSlotsAndDescriptorsOfTheFirst) {
  Fixture a(build(1, {})), b(build(1, {}));
  a.shader->slot(3).a = 7;
  a.shader->descriptor(2).width = 9;
  ShaderInterpreter* set[2] = {a.shader.get(), b.shader.get()};
  EXPECT_EQ(ShaderInterpreter::cloneStateForBand(set, 0), a.shader.get());
  EXPECT_EQ(ShaderInterpreter::cloneStateForBand(set, 1), b.shader.get());
  EXPECT_EQ(b.shader->slot(3).a, 7);
  EXPECT_EQ(b.shader->descriptor(2).width, 9);
  EXPECT_EQ(ShaderInterpreter::cloneStateForBand(set, 16), nullptr);
}

TEST(ShaderLoad, RejectsWhatTheInterpreterWouldTrust) {
  auto load = [](int32_t registers, std::vector<I> body, int32_t count = -1) {
    body.insert(body.begin(),
                I{kShaderHeader, 0, 0, 0, count < 0 ? int32_t(body.size() + 1) : count, 0, registers, 0});
    std::vector<uint8_t> bytes = encodeShaderProgram(body);
    ShaderProgram p;
    ShaderLoadStatus s = loadShaderProgram(bytes.data(), bytes.size(), &p);
    EXPECT_EQ(p.valid(), s == ShaderLoadStatus::kOk);
    return s;
  };
  using S = ShaderLoadStatus;
  EXPECT_EQ(load(2, {{1, 0, 0, 0, 0, 1, 1, 0}}), S::kOk);
  EXPECT_EQ(load(2, {{1, 0, 0, 0, 0, 1, 2, 0}}), S::kBadRegister);
  EXPECT_EQ(load(2, {{1, 0, 0, 0, -1, 1, 1, 0}}), S::kBadRegister);
  EXPECT_EQ(load(4, {{kShaderOutput, 0, 0xF, 0, 1, 0, 0, 0}}), S::kBadRegister);  // D + 3 beyond
  EXPECT_EQ(load(4, {{kShaderSelect, 0, 0, 0, 0, 1, 2, 4}}), S::kBadRegister);
  EXPECT_EQ(load(4, {{11, 0, 0, 0, 0, 1, 999, 0}}), S::kOk);  // unary: A is not read
  EXPECT_EQ(load(4, {{kShaderCoordX, 0, 0, 16, 0, 0, 0, 0}}), S::kBadSlot);
  EXPECT_EQ(load(1, {{kShaderElse}}), S::kBadConditional);
  EXPECT_EQ(load(1, {{kShaderIf, 0, 0, 0, 0, 1, 0, 0}}), S::kBadConditional);
  EXPECT_EQ(load(1, {{kShaderIf, 0, 0, 0, 0, 0, 0, 0}, {kShaderEndIf}}), S::kBadConditional);
  EXPECT_EQ(load(1, {{kShaderIf, 0, 0, 0, 0, 5000, 0, 0}, {kShaderEndIf}}), S::kBadConditional);
  EXPECT_EQ(load(1, {{kShaderEndIf}, {kShaderIf, 0, 0, 0, 0, 1, 0, 0}}), S::kBadConditional);
  EXPECT_EQ(load(1, {}, 5), S::kTruncated);
  EXPECT_EQ(load(1, {}, 0), S::kNoProgram);
  EXPECT_EQ(load(-1, {}), S::kTooLarge);
  EXPECT_EQ(load(1, {}, -1 & 0x7FFFFFFF), S::kTooLarge);
  uint8_t notHeader[20] = {0x80};
  ShaderProgram p;
  EXPECT_EQ(loadShaderProgram(notHeader, 20, &p), S::kNoProgram);
  ShaderInterpreter none(std::move(p), nullptr);
  EXPECT_FALSE(none.hasProgram());
  none.run(4, 4, 4);  // does nothing
}

TEST(ShaderMemory, AlignedBlocks) {
  for (size_t align : {16u, 64u, 4096u}) {
    void* p = alignedAlloc(align, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    std::memset(p, 0xAB, 100);
    alignedFree(p);
  }
  alignedFree(nullptr);
}

}  // namespace
}  // namespace coreplayer
