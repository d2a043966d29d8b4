// The byte format of 3D programs as scripts hand them in: the 7-byte header, the 24-byte tokens with their
// destination, source and sampler operands, the table of the 47 opcodes with the rules their operands obey,
// the six rows of register limits and the map from a device profile to its validation profile. Reading and
// writing the fields lives here; what is acceptable is the validator's (agal_validator.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace coreplayer {

inline constexpr size_t kAgalHeaderSize = 7;
inline constexpr size_t kAgalTokenSize = 24;
inline constexpr uint8_t kAgalMagic = 0xA0;
inline constexpr uint8_t kAgalProgramId = 0xA1;
inline constexpr uint8_t kAgalVertexShader = 0;
inline constexpr uint8_t kAgalFragmentShader = 1;
inline constexpr uint8_t kAgalIdentitySwizzle = 0xE4;

enum AgalOpcode : uint32_t {
  kAgalMov = 0,
  kAgalAdd,
  kAgalSub,
  kAgalMul,
  kAgalDiv,
  kAgalRcp,
  kAgalMin,
  kAgalMax,
  kAgalFrc,
  kAgalSqt,
  kAgalRsq,
  kAgalPow,
  kAgalLog,
  kAgalExp,
  kAgalNrm,
  kAgalSin,
  kAgalCos,
  kAgalCrs,
  kAgalDp3,
  kAgalDp4,
  kAgalAbs,
  kAgalNeg,
  kAgalSat,
  kAgalM33,
  kAgalM44,
  kAgalM34,
  kAgalDdx,
  kAgalDdy,
  kAgalIfe,
  kAgalIne,
  kAgalIfg,
  kAgalIfl,
  kAgalEls,
  kAgalEif,
  kAgalTed = 38,
  kAgalKil = 39,
  kAgalTex = 40,
  kAgalSge = 41,
  kAgalSlt = 42,
  kAgalSgn = 43,
  kAgalSeq = 44,
  kAgalSne = 45,
  kAgalTld = 46,
  kAgalOpcodeCount = 47
};

enum AgalRegisterType : uint8_t {
  kAgalAttribute = 0,
  kAgalConstant = 1,
  kAgalTemporary = 2,
  kAgalOutput = 3,
  kAgalVarying = 4,
  kAgalSampler = 5,
  kAgalDepthOutput = 6,
  kAgalInstanceId = 7,
  // Only in the internal form the rewriting passes write.
  kAgalInlineConstant = 17,
  kAgalIntermediate = 18,
  kAgalInlineTemporary = 19,
  kAgalScratch = 22,
};

inline bool isInternalRegisterType(uint32_t type) {
  return type >= 17 && type <= 22;
}

// Operand rule bits of the opcode table.
enum AgalOperandRule : uint8_t {
  kRuleScalar = 0x01,
  kRulePresent = 0x02,
  kRuleSampler = 0x08,
  kRuleMatrix3 = 0x10,
  kRuleMatrix4 = 0x20,
  kRuleNoIndirect = 0x40,
};

// Flag word of the opcode table.
enum AgalOpcodeFlag : uint16_t {
  kOpTwoSource = 0x0001,
  kOpNoDestination = 0x0002,
  kOpVersion2 = 0x0004,
  kOpFragmentOnly = 0x0008,
  kOpVertexOnly = 0x0010,
  kOpNotImplemented = 0x0020,
  kOpOpensBlock = 0x0040,
  kOpMaskXyz = 0x0080,
  kOpMatrix = 0x0100,
  kOpTexture = 0x0200,
  kOpComparison = 0x0400,
};

struct AgalOpcodeInfo {
  char mnemonic[4];
  uint16_t opcode;
  uint16_t flags;
  uint8_t source1Rule;
  uint8_t source2Rule;
};

extern const AgalOpcodeInfo kAgalOpcodes[kAgalOpcodeCount];

// One row of register limits.
struct AgalLimits {
  uint16_t attributes;
  uint16_t vertexConstants;
  uint16_t fragmentConstants;
  uint16_t temporaries;
  uint16_t varyings;
  uint16_t fragmentSamplers;
  uint16_t fragmentOutputs;
  uint16_t depthOutputs;
  uint32_t maxTokens;
  uint32_t maxNesting;
  uint16_t vertexSamplers;
};

inline constexpr int32_t kAgalLimitsRows = 6;
extern const AgalLimits kAgalLimits[kAgalLimitsRows];

// The validation profile (0 to 5) of a device profile (0 baselineConstrained … 6 enhanced); any other value
// gives 1.
uint32_t validationProfileOf(int32_t deviceProfile);

// Little-endian fields.
inline uint16_t readU16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t readU64(const uint8_t* p) {
  return uint64_t(readU32(p)) | (uint64_t(readU32(p + 4)) << 32);
}
inline void writeU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void writeU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
inline void writeU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = uint8_t(v >> (8 * i));
}

// A source operand (8 bytes). For indirect addressing `number` is the index register's and `offset` the
// first constant register.
struct AgalSource {
  uint16_t number = 0;
  uint8_t offset = 0;
  uint8_t swizzle = 0;
  uint8_t type = 0;
  uint8_t indexType = 0;
  uint8_t indexSelect = 0;
  uint8_t flags = 0;  // bit 7: indirect

  bool indirect() const { return (flags & 0x80) != 0; }
  // The selector (0 x … 3 w) of component c.
  uint32_t selector(uint32_t c) const { return (swizzle >> (2 * c)) & 3u; }
  // The components the four selectors name.
  uint8_t selectedMask() const {
    uint8_t m = 0;
    for (uint32_t c = 0; c < 4; c++) m |= uint8_t(1u << selector(c));
    return m;
  }
  static AgalSource read(const uint8_t* p);
  void write(uint8_t* p) const;
};

// A sampler operand: the same 8 bytes as one word.
struct AgalSampler {
  uint64_t word = 0;

  uint32_t number() const { return uint32_t(word & 0xFFFF); }
  int32_t bias() const { return int8_t(uint8_t(word >> 16)); }
  uint32_t type() const { return uint32_t(word >> 32) & 0xFF; }
  uint32_t readMode() const { return uint32_t(word >> 40) & 0xF; }
  uint32_t dimension() const { return uint32_t(word >> 44) & 0xF; }
  uint32_t special() const { return uint32_t(word >> 48) & 0xF; }
  uint32_t wrapping() const { return uint32_t(word >> 52) & 0xF; }
  uint32_t mipmap() const { return uint32_t(word >> 56) & 0xF; }
  uint32_t filter() const { return uint32_t(word >> 60) & 0xF; }
  static constexpr uint64_t kSpecialBits = uint64_t(0xF) << 48;
  static constexpr uint64_t kReadModeBits = uint64_t(0xF) << 40;
};

// A token's fields. The operands stay as bytes, read through AgalSource or AgalSampler.
struct AgalToken {
  uint32_t opcode = 0;
  uint16_t destNumber = 0;
  uint8_t destMask = 0;
  uint8_t destType = 0;
  uint8_t source1[8] = {};
  uint8_t source2[8] = {};

  static AgalToken read(const uint8_t* p);
  void write(uint8_t* p) const;
  AgalSource src1() const { return AgalSource::read(source1); }
  AgalSource src2() const { return AgalSource::read(source2); }
  AgalSampler sampler() const { return AgalSampler{readU64(source2)}; }
};

// The number of whole tokens after the header (0 for a buffer shorter than the header).
inline size_t agalTokenCount(size_t length) {
  return length < kAgalHeaderSize ? 0 : (length - kAgalHeaderSize) / kAgalTokenSize;
}

}  // namespace coreplayer
