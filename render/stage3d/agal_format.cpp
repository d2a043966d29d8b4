// The opcode table, the register limits and the operand fields of 3D program bytecode.
#include "render/stage3d/agal_format.h"

namespace coreplayer {

namespace {

constexpr uint16_t T = kOpTwoSource;
constexpr uint16_t N = kOpNoDestination;
constexpr uint16_t V2 = kOpVersion2;
constexpr uint16_t F = kOpFragmentOnly;
constexpr uint16_t X = kOpNotImplemented;

}  // namespace

const AgalOpcodeInfo kAgalOpcodes[kAgalOpcodeCount] = {
    {"mov", 0, 0, 0x02, 0},
    {"add", 1, T, 0x02, 0x02},
    {"sub", 2, T, 0x02, 0x02},
    {"mul", 3, T, 0x02, 0x02},
    {"div", 4, T, 0x02, 0x02},
    {"rcp", 5, 0, 0x02, 0},
    {"min", 6, T, 0x02, 0x02},
    {"max", 7, T, 0x02, 0x02},
    {"frc", 8, 0, 0x02, 0},
    {"sqt", 9, 0, 0x02, 0},
    {"rsq", 10, 0, 0x02, 0},
    {"pow", 11, T, 0x02, 0x02},
    {"log", 12, 0, 0x02, 0},
    {"exp", 13, 0, 0x02, 0},
    {"nrm", 14, kOpMaskXyz, 0x02, 0},
    {"sin", 15, 0, 0x02, 0},
    {"cos", 16, 0, 0x02, 0},
    {"crs", 17, T | kOpMaskXyz, 0x02, 0x02},
    {"dp3", 18, T, 0x02, 0x02},
    {"dp4", 19, T, 0x02, 0x02},
    {"abs", 20, 0, 0x02, 0},
    {"neg", 21, 0, 0x02, 0},
    {"sat", 22, 0, 0x02, 0},
    {"m33", 23, T | kOpMatrix | kOpMaskXyz, 0x02, 0x10},
    {"m44", 24, T | kOpMatrix, 0x02, 0x20},
    {"m34", 25, T | kOpMatrix | kOpMaskXyz, 0x02, 0x10},
    {"ddx", 26, V2 | F, 0x02, 0},
    {"ddy", 27, V2 | F, 0x02, 0},
    {"ife", 28, T | N | V2 | kOpOpensBlock, 0x01, 0x01},
    {"ine", 29, T | N | V2 | kOpOpensBlock, 0x01, 0x01},
    {"ifg", 30, T | N | V2 | kOpOpensBlock, 0x01, 0x01},
    {"ifl", 31, T | N | V2 | kOpOpensBlock, 0x01, 0x01},
    {"els", 32, N | V2, 0, 0},
    {"eif", 33, N | V2, 0, 0},
    {"___", 34, N | X, 0, 0},
    {"___", 35, N | X, 0, 0},
    {"___", 36, N | X, 0, 0},
    {"___", 37, N | X, 0, 0},
    {"ted", 38, N | X | kOpTexture, 0, 0},
    {"kil", 39, N | F, 0x01, 0},
    {"tex", 40, T | F | kOpTexture, 0x42, 0x48},
    {"sge", 41, T | kOpComparison, 0x02, 0x02},
    {"slt", 42, T | kOpComparison, 0x02, 0x02},
    {"sgn", 43, X, 0x02, 0},
    {"seq", 44, T | kOpComparison, 0x02, 0x02},
    {"sne", 45, T | kOpComparison, 0x02, 0x02},
    {"tld", 46, T | kOpVertexOnly | kOpTexture, 0x42, 0x48},
};

const AgalLimits kAgalLimits[kAgalLimitsRows] = {
    {8, 128, 28, 7, 8, 8, 1, 0, 200, 0, 0},       {8, 128, 28, 8, 8, 8, 1, 0, 200, 0, 0},
    {8, 250, 64, 26, 8, 8, 1, 0, 1024, 4, 0},     {8, 250, 64, 26, 10, 16, 4, 1, 1024, 4, 0},
    {16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 0}, {16, 250, 200, 26, 10, 16, 4, 1, 2048, 4, 4},
};

uint32_t validationProfileOf(int32_t deviceProfile) {
  static constexpr uint32_t kMap[7] = {0, 1, 1, 2, 3, 4, 5};
  return deviceProfile >= 0 && deviceProfile <= 6 ? kMap[deviceProfile] : 1;
}

AgalSource AgalSource::read(const uint8_t* p) {
  AgalSource s;
  s.number = readU16(p);
  s.offset = p[2];
  s.swizzle = p[3];
  s.type = p[4];
  s.indexType = p[5];
  s.indexSelect = p[6];
  s.flags = p[7];
  return s;
}

void AgalSource::write(uint8_t* p) const {
  writeU16(p, number);
  p[2] = offset;
  p[3] = swizzle;
  p[4] = type;
  p[5] = indexType;
  p[6] = indexSelect;
  p[7] = flags;
}

AgalToken AgalToken::read(const uint8_t* p) {
  AgalToken t;
  t.opcode = readU32(p);
  t.destNumber = readU16(p + 4);
  t.destMask = p[6];
  t.destType = p[7];
  for (int i = 0; i < 8; i++) {
    t.source1[i] = p[8 + i];
    t.source2[i] = p[16 + i];
  }
  return t;
}

void AgalToken::write(uint8_t* p) const {
  writeU32(p, opcode);
  writeU16(p + 4, destNumber);
  p[6] = destMask;
  p[7] = destType;
  for (int i = 0; i < 8; i++) {
    p[8 + i] = source1[i];
    p[16 + i] = source2[i];
  }
}

}  // namespace coreplayer
