// Validation of 3D program bytecode, token by token, with the written components of every temporary kept per
// branch of the open conditional blocks.
#include "render/stage3d/agal_validator.h"

#include <cstring>

namespace coreplayer {

namespace {

using Kind = AgalArgumentKind;

bool isScalarSwizzle(uint8_t s) {
  return s == 0x00 || s == 0x55 || s == 0xAA || s == 0xFF;
}

int32_t fail(AgalErrorReport& r, int32_t id, Kind kind, int32_t integer = 0, const char* mnemonic = nullptr) {
  recordAgalError(r, id, kind, integer, mnemonic);
  return 0;
}

int32_t failOperand(AgalErrorReport& r, int32_t id, int32_t value) {
  return fail(r, id, Kind::kOperand, value);
}

// The written masks of the open blocks: the masks before the outermost block, then per block its if-branch
// and else-branch copies; `current` is the branch being read.
struct WrittenMasks {
  uint8_t base[kAgalTemporaryMaskCount] = {};
  uint8_t ifBranch[4][kAgalTemporaryMaskCount] = {};
  uint8_t elseBranch[4][kAgalTemporaryMaskCount] = {};
  bool elseSeen[4] = {};
  uint8_t* current = base;

  // The masks current outside block d.
  uint8_t* enclosing(uint32_t d) {
    if (d == 0) return base;
    return elseSeen[d - 1] ? elseBranch[d - 1] : ifBranch[d - 1];
  }
};

}  // namespace

int32_t checkAgalRegisterIndex(uint32_t type, uint32_t number, uint8_t shaderType, const AgalLimits& row,
                               AgalErrorReport& r) {
  const bool fragment = shaderType == kAgalFragmentShader;
  switch (type) {
    case kAgalAttribute:
      return number < row.attributes ? 1 : failOperand(r, 3658, int32_t(number));
    case kAgalConstant:
      return number < (fragment ? row.fragmentConstants : row.vertexConstants)
                 ? 1
                 : failOperand(r, 3659, int32_t(number));
    case kAgalTemporary:
      return number < row.temporaries ? 1 : failOperand(r, 3661, int32_t(number));
    case kAgalOutput:
      return (fragment ? number < row.fragmentOutputs : number == 0) ? 1
                                                                     : failOperand(r, 3660, int32_t(number));
    case kAgalVarying:
      return number < row.varyings ? 1 : failOperand(r, 3657, int32_t(number));
    case kAgalSampler:
      if (fragment) return number < row.fragmentSamplers ? 1 : failOperand(r, 3656, int32_t(number));
      return number <= uint16_t(row.vertexSamplers - 1) ? 1 : failOperand(r, 3656, int32_t(number));
    case kAgalDepthOutput:
      if (!fragment) return failOperand(r, 3750, int32_t(number));
      return number < row.depthOutputs ? 1 : failOperand(r, 3749, int32_t(number));
    case kAgalInstanceId:
      return 1;
    default:
      if (isInternalRegisterType(type)) return 1;
      return failOperand(r, 3655, int32_t(type));
  }
}

int32_t validateAgalSource(const uint8_t* operand, uint8_t rule, uint8_t shaderType, bool internalForm,
                           const uint8_t written[kAgalTemporaryMaskCount], const AgalLimits& row,
                           AgalErrorReport& r, uint8_t version) {
  static const uint8_t kZero[8] = {};
  if (rule == 0) return std::memcmp(operand, kZero, 8) == 0 ? 1 : failOperand(r, 3636, 0);
  const bool fragment = shaderType == kAgalFragmentShader;
  const AgalSource s = AgalSource::read(operand);
  if (s.type == kAgalSampler) {
    const AgalSampler sampler{readU64(operand)};
    if (!checkAgalRegisterIndex(kAgalSampler, sampler.number(), shaderType, row, r)) return 0;
    if (!fragment && row.vertexSamplers == 0) return failOperand(r, 3637, int32_t(sampler.number()));
    if (!(rule & kRuleSampler)) return failOperand(r, 3638, int32_t(sampler.number()));
    if (sampler.dimension() == 1 && sampler.wrapping() != 0)
      return failOperand(r, 3662, int32_t(sampler.wrapping()));
    if (sampler.dimension() >= 2) return failOperand(r, 3664, int32_t(sampler.dimension()));
    if (!fragment && sampler.filter() >= 2 && sampler.filter() <= 5 && !(sampler.special() & 4))
      return failOperand(r, 3804, int32_t(sampler.filter()));
    if (sampler.filter() >= 6) return failOperand(r, 3665, int32_t(sampler.filter()));
    if (sampler.mipmap() >= 3) return failOperand(r, 3666, int32_t(sampler.mipmap()));
    if (sampler.wrapping() >= 4) return failOperand(r, 3667, int32_t(sampler.wrapping()));
    const uint32_t allowed = internalForm ? 0xC : 0x4;
    if (sampler.special() & ~allowed) return failOperand(r, 3668, int32_t(sampler.special()));
    return 1;
  }
  if (rule & kRuleSampler) return failOperand(r, 3693, int32_t(s.type));
  const uint8_t reserved = internalForm ? 0xE0 : 0xF0;
  if ((s.flags & 0x7F) || s.indexSelect > 3 || (s.type & reserved) || (s.indexType & reserved))
    return failOperand(r, 3654, int32_t(s.flags));

  // A temporary read: written at all, and every selected component written.
  auto checkTemporaryRead = [&](uint32_t number, uint8_t selected) -> int32_t {
    const uint8_t w = number < kAgalTemporaryMaskCount ? written[number] : 0;
    if (w == 0) return failOperand(r, 3647, int32_t(number));
    if (w != 0x0F && (selected & ~w)) return failOperand(r, 3648, int32_t(number));
    return 1;
  };

  if (!s.indirect()) {
    if (s.indexType || s.indexSelect || s.offset) return failOperand(r, 3643, int32_t(s.number));
    if (!checkAgalRegisterIndex(s.type, s.number, shaderType, row, r)) return 0;
    const uint32_t rows = (rule & kRuleMatrix4) ? 3 : (rule & kRuleMatrix3) ? 2 : 0;
    for (uint32_t k = 1; k <= rows; k++)
      if (!checkAgalRegisterIndex(s.type, s.number + k, shaderType, row, r)) return 0;
    if ((rule & kRuleScalar) && !isScalarSwizzle(s.swizzle)) return failOperand(r, 3703, int32_t(s.swizzle));
    switch (s.type) {
      case kAgalAttribute:
        return fragment ? failOperand(r, 3645, int32_t(s.number)) : 1;
      case kAgalConstant:
        return 1;
      case kAgalOutput:
        return failOperand(r, 3646, int32_t(s.number));
      case kAgalVarying:
        return fragment ? 1 : failOperand(r, 3644, int32_t(s.number));
      case kAgalInstanceId:
        return fragment ? failOperand(r, 3788, int32_t(s.number)) : 1;
      case kAgalTemporary:
        if (fragment && internalForm) {
          const uint8_t w = s.number < kAgalTemporaryMaskCount ? written[s.number] : 0;
          return w ? 1 : failOperand(r, 3647, int32_t(s.number));
        }
        return checkTemporaryRead(s.number, s.selectedMask());
      default:
        if (isInternalRegisterType(s.type)) return internalForm ? 1 : 0;
        return failOperand(r, 3655, int32_t(s.type));
    }
  }

  if (fragment) return failOperand(r, 3639, int32_t(s.number));
  if (s.type != kAgalConstant) return failOperand(r, 3640, int32_t(s.type));
  if (rule & kRuleNoIndirect) return failOperand(r, 3641, int32_t(s.number));
  if (!checkAgalRegisterIndex(s.indexType, s.number, kAgalVertexShader, row, r)) return 0;
  switch (s.indexType) {
    case kAgalAttribute:
    case kAgalConstant:
      return 1;
    case kAgalTemporary:
      return checkTemporaryRead(s.number, uint8_t(1u << s.indexSelect));
    case kAgalInstanceId:
      return version >= 3 ? 1 : failOperand(r, 3789, int32_t(s.number));
    default:
      if (isInternalRegisterType(s.indexType)) return internalForm ? 1 : 0;
      return failOperand(r, 3642, int32_t(s.indexType));
  }
}

int32_t validateAgalProgram(const uint8_t* bytes, size_t length, bool internalForm, uint32_t profile,
                            AgalErrorReport* report) {
  AgalErrorReport silent;
  AgalErrorReport& r = report ? *report : silent;
  if (profile > 5) profile = 5;
  if (length <= 30) return fail(r, 3615, Kind::kProgram);
  if (bytes[0] != kAgalMagic) return fail(r, 3616, Kind::kProgram);
  const uint32_t version = readU32(bytes + 1);
  if (version >= 5) return fail(r, 3617, Kind::kProgramInteger, 4);
  if (bytes[5] != kAgalProgramId) return fail(r, 3618, Kind::kProgram);
  const uint8_t shaderType = bytes[6];
  if (shaderType >= 2) return fail(r, 3619, Kind::kProgram);
  if ((version == 2 && profile <= 1) || (version == 3 && profile <= 3) || (version == 4 && profile <= 4))
    return fail(r, 3725, Kind::kProgramInteger, int32_t(version));
  uint32_t rowIndex = profile;
  if (version == 1) rowIndex = profile ? 1 : 0;
  if (version == 2) rowIndex = profile > 3 ? 3 : profile;
  const AgalLimits& row = kAgalLimits[rowIndex];
  const bool fragment = shaderType == kAgalFragmentShader;
  const uint8_t versionByte = bytes[1];

  WrittenMasks masks;
  uint8_t outputs[4] = {};
  uint64_t samplers[16] = {};
  bool samplerSeen[16] = {};
  uint32_t depth = 0;
  uint32_t previousOpcode = kAgalOpcodeCount;

  const size_t tokens = agalTokenCount(length);
  for (size_t k = 0; k < tokens; k++) {
    const uint8_t* p = bytes + kAgalHeaderSize + k * kAgalTokenSize;
    const AgalToken t = AgalToken::read(p);
    const uint32_t counter = uint32_t(k + 1);
    r.tokenNumber = int32_t(counter);
    r.operandName = kAgalNameNone;

    // 1. The opcode.
    if (t.opcode >= kAgalOpcodeCount) return fail(r, 3620, Kind::kProgramInteger, int32_t(t.opcode));
    const AgalOpcodeInfo& op = kAgalOpcodes[t.opcode];
    const char* mnemonic = op.mnemonic;
    if (op.flags & kOpNotImplemented) return fail(r, 3621, Kind::kProgramOpcodeToken, 0, mnemonic);
    if (!fragment &&
        (t.opcode == kAgalDdx || t.opcode == kAgalDdy || t.opcode == kAgalKil || t.opcode == kAgalTex))
      return fail(r, 3622, Kind::kProgramOpcodeToken, 0, mnemonic);
    if ((op.flags & kOpVersion2) && rowIndex <= 1)
      return fail(r, 3726, Kind::kProgramOpcodeToken, 0, mnemonic);

    // 2. The sources.
    r.operandName = kAgalNameSource1;
    if (!validateAgalSource(t.source1, op.source1Rule, shaderType, internalForm, masks.current, row, r,
                            versionByte))
      return 0;
    r.operandName = kAgalNameSource2;
    if (!validateAgalSource(t.source2, op.source2Rule, shaderType, internalForm, masks.current, row, r,
                            versionByte))
      return 0;
    r.operandName = kAgalNameNone;

    // 3. Constant and indirect combinations.
    const AgalSource s1 = t.src1(), s2 = t.src2();
    const bool twoSource = (op.flags & kOpTwoSource) != 0;
    const bool opensBlock = (op.flags & kOpOpensBlock) != 0;
    if (t.opcode < kAgalEls || t.opcode > kAgalTed) {
      if (twoSource && !opensBlock && s1.type == kAgalConstant && s2.type == kAgalConstant)
        return fail(r, 3625, Kind::kProgramInteger, int32_t(counter));
      if (!twoSource && op.source1Rule && t.opcode != kAgalMov && s1.type == kAgalConstant && !internalForm)
        return fail(r, 3625, Kind::kProgramInteger, int32_t(counter));
      if ((op.flags & kOpMatrix) && s2.swizzle != kAgalIdentitySwizzle)
        return fail(r, 3689, Kind::kProgramOpcodeToken, 0, mnemonic);
      if (twoSource && t.opcode != kAgalTex && t.opcode != kAgalTld && t.source1[7] && t.source2[7])
        return fail(r, 3626, Kind::kProgramOpcodeToken, 0, mnemonic);
    }

    // 4. Comparisons of an operand with itself.
    if (rowIndex >= 2 && (opensBlock || (op.flags & kOpComparison)) &&
        std::memcmp(t.source1, t.source2, 8) == 0)
      return fail(r, 3758, Kind::kProgramOpcodeToken, 0, mnemonic);

    // 5.-7. Conditional blocks.
    if (opensBlock) {
      if (depth >= row.maxNesting) return fail(r, 3624, Kind::kProgramOpcodeToken, 0, mnemonic);
      masks.elseSeen[depth] = false;
      std::memcpy(masks.ifBranch[depth], masks.current, kAgalTemporaryMaskCount);
      masks.current = masks.ifBranch[depth];
      depth++;
    } else if (t.opcode == kAgalEls) {
      if (depth == 0 || masks.elseSeen[depth - 1])
        return fail(r, 3752, Kind::kProgramOpcodeToken, 0, mnemonic);
      const uint32_t d = depth - 1;
      masks.elseSeen[d] = true;
      // At the outermost level the else branch starts from the if branch's writes.
      std::memcpy(masks.elseBranch[d], depth == 1 ? masks.ifBranch[d] : masks.enclosing(d),
                  kAgalTemporaryMaskCount);
      masks.current = masks.elseBranch[d];
    } else if (t.opcode == kAgalEif) {
      if (depth == 0) return fail(r, 3623, Kind::kProgramOpcodeToken, 0, mnemonic);
      depth--;
      uint8_t* outer = masks.enclosing(depth);
      if (masks.elseSeen[depth])
        for (int32_t i = 0; i < kAgalTemporaryMaskCount; i++)
          outer[i] |= uint8_t(masks.ifBranch[depth][i] & masks.elseBranch[depth][i]);
      masks.current = outer;
      if (previousOpcode < kAgalOpcodeCount &&
          ((kAgalOpcodes[previousOpcode].flags & kOpOpensBlock) || previousOpcode == kAgalEls))
        return fail(r, 3748, Kind::kProgramOpcodeToken, 0, mnemonic);
    }

    // 8. The destination.
    if (op.flags & kOpNoDestination) {
      if (readU32(p + 4) != 0) return fail(r, 3627, Kind::kProgramOpcodeToken, 0, mnemonic);
    } else {
      r.operandName = kAgalNameDestination;
      if (!checkAgalRegisterIndex(t.destType, t.destNumber, shaderType, row, r)) return 0;
      const uint8_t reserved = internalForm ? 0xE0 : 0xF0;
      if (t.destMask > 15 || (t.destType & reserved)) return failOperand(r, 3654, int32_t(t.destMask));
      switch (t.destType) {
        case kAgalAttribute:
          return failOperand(r, 3651, int32_t(t.destNumber));
        case kAgalConstant:
          return failOperand(r, 3652, int32_t(t.destNumber));
        case kAgalSampler:
          return failOperand(r, 3649, int32_t(t.destNumber));
        case kAgalInstanceId:
          return failOperand(r, 3786, int32_t(t.destNumber));
        case kAgalVarying:
          if (fragment) return failOperand(r, 3650, int32_t(t.destNumber));
          break;
        case kAgalOutput:
          if (fragment && t.destMask != 15) return failOperand(r, 3701, int32_t(t.destMask));
          break;
        case kAgalDepthOutput:
          if (fragment && t.destMask != 1) return failOperand(r, 3756, int32_t(t.destMask));
          break;
        case kAgalTemporary:
          break;
        default:
          if (!isInternalRegisterType(t.destType)) return failOperand(r, 3655, int32_t(t.destType));
          if (!internalForm) return 0;
          break;
      }
      if (t.destMask == 0) return failOperand(r, 3653, int32_t(t.destNumber));
      if ((op.flags & kOpMaskXyz) && t.destMask != 7) return failOperand(r, 3628, int32_t(t.destMask));
      if ((t.destType == kAgalOutput || t.destType == kAgalDepthOutput) && depth != 0)
        return failOperand(r, 3751, int32_t(t.destNumber));
      if (fragment && t.destType == kAgalOutput) {
        uint8_t& written = outputs[t.destNumber & 3];
        if (written & t.destMask) return failOperand(r, 3744, int32_t(t.destNumber));
        written |= t.destMask;
      }
      if (t.destType == kAgalTemporary && t.destNumber < kAgalTemporaryMaskCount)
        masks.current[t.destNumber] |= t.destMask;
      r.operandName = kAgalNameNone;
    }

    // 9. Opcodes that conditionals or the program type restrict.
    if ((t.opcode == kAgalDdx || t.opcode == kAgalDdy) && depth != 0)
      return fail(r, 3742, Kind::kProgramOpcodeToken, 0, mnemonic);
    if (t.opcode == kAgalTex && fragment && depth != 0 && s1.type != kAgalVarying)
      return fail(r, 3741, Kind::kProgramOpcodeToken, 0, mnemonic);
    if (t.opcode == kAgalTld && fragment) return fail(r, 3803, Kind::kProgramOpcodeToken, 0, "tld");
    if (t.opcode == kAgalTld && version <= 3) return fail(r, 3805, Kind::kProgramOpcodeToken, 0, mnemonic);

    // 10. Every use of a sampler number agrees with its first, apart from the special flags.
    if (t.opcode == kAgalTex || t.opcode == kAgalTld) {
      const AgalSampler sampler = t.sampler();
      const uint32_t n = sampler.number() & 15;
      if (!samplerSeen[n]) {
        samplerSeen[n] = true;
        samplers[n] = sampler.word;
      } else {
        if ((samplers[n] & ~AgalSampler::kSpecialBits) != (sampler.word & ~AgalSampler::kSpecialBits))
          return fail(r, 3696, Kind::kProgramOpcodeToken, 0, mnemonic);
        samplers[n] |= sampler.word & AgalSampler::kSpecialBits;
      }
    }

    // 11. The token maximum.
    if (counter > row.maxTokens && !internalForm)
      return fail(r, 3629, Kind::kProgramInteger, int32_t(counter));
    previousOpcode = t.opcode;
  }
  r.tokenNumber = 0;
  if (depth != 0) return fail(r, 3739, Kind::kProgram);
  return 1;
}

}  // namespace coreplayer
