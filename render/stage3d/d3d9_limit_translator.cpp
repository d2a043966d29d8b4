// Translation of 3D programs into Direct3D 9 shader tokens for the native limit check. Only the measured
// quantities matter (which instructions, which registers), so the stream follows the token format closely
// enough for the walk of shader_token_buffer.cpp and no further.
#include "render/stage3d/d3d9_limit_translator.h"

#include <cstring>
#include <vector>

#include "render/stage3d/agal_rewrite.h"

namespace coreplayer {

namespace {

// Direct3D 9 register types.
enum : uint32_t {
  kTemp = 0,
  kInput = 1,
  kConst = 2,
  kAddressOrTexture = 3,  // address register in vertex shaders, texture register in pixel shaders
  kRastOut = 4,
  kOutput = 6,  // texture-coordinate output below version 3, output at 3
  kColorOut = 8,
  kDepthOut = 9,
  kSamplerRegister = 10,
  kPredicate = 19,
  kUntracked = 17,
};

// Direct3D 9 opcodes.
enum : uint32_t {
  kOpMov = 1,
  kOpAdd = 2,
  kOpMad = 4,
  kOpMul = 5,
  kOpRcp = 6,
  kOpRsq = 7,
  kOpDp3 = 8,
  kOpDp4 = 9,
  kOpMin = 10,
  kOpMax = 11,
  kOpSlt = 12,
  kOpSge = 13,
  kOpExp = 14,
  kOpLog = 15,
  kOpFrc = 19,
  kOpM4x4 = 20,
  kOpM4x3 = 21,
  kOpM3x3 = 23,
  kOpDcl = 31,
  kOpPow = 32,
  kOpCrs = 33,
  kOpSgn = 34,
  kOpAbs = 35,
  kOpNrm = 36,
  kOpSinCos = 37,
  kOpIfc = 41,
  kOpElse = 42,
  kOpEndIf = 43,
  kOpMova = 46,
  kOpTexKill = 65,
  kOpTex = 66,
  kOpDef = 81,
  kOpCmp = 88,
  kOpDsx = 91,
  kOpDsy = 92,
  kOpSetp = 94,
  kOpTexLdl = 95,
};

// Comparison codes of ifc and setp.
enum : uint32_t { kGreater = 1, kEqual = 2, kGreaterEqual = 3, kLess = 4, kNotEqual = 5 };

constexpr uint32_t kFixupConstant = 254;
constexpr uint8_t kIdentity = 0xE4;

uint32_t typeBits(uint32_t type) {
  return ((type & 7) << 28) | ((type & 0x18) << 8);
}

uint32_t dest(uint32_t type, uint32_t number, uint8_t mask, uint32_t modifier = 0) {
  return 0x80000000u | typeBits(type) | (uint32_t(mask & 0xF) << 16) | (modifier << 20) | (number & 0x7FF);
}
uint32_t source(uint32_t type, uint32_t number, uint8_t swizzle, uint32_t modifier = 0) {
  return 0x80000000u | typeBits(type) | (uint32_t(swizzle) << 16) | (modifier << 24) | (number & 0x7FF);
}
uint8_t replicate(uint32_t component) {
  return uint8_t(component * 0x55);
}

// The generic entries: AGAL opcode → Direct3D 9 opcode and operand count (0: no entry).
struct Entry {
  uint32_t op;
  uint32_t operands;
};
Entry entryOf(uint32_t opcode) {
  switch (opcode) {
    case kAgalMov:
      return {kOpMov, 2};
    case kAgalAdd:
      return {kOpAdd, 3};
    case kAgalMul:
      return {kOpMul, 3};
    case kAgalRcp:
      return {kOpRcp, 2};
    case kAgalMin:
      return {kOpMin, 3};
    case kAgalMax:
      return {kOpMax, 3};
    case kAgalFrc:
      return {kOpFrc, 2};
    case kAgalRsq:
      return {kOpRsq, 2};
    case kAgalPow:
      return {kOpPow, 3};
    case kAgalLog:
      return {kOpLog, 2};
    case kAgalExp:
      return {kOpExp, 2};
    case kAgalNrm:
      return {kOpNrm, 2};
    case kAgalCrs:
      return {kOpCrs, 3};
    case kAgalDp3:
      return {kOpDp3, 3};
    case kAgalDp4:
      return {kOpDp4, 3};
    case kAgalAbs:
      return {kOpAbs, 2};
    case kAgalM33:
      return {kOpM3x3, 3};
    case kAgalM44:
      return {kOpM4x4, 3};
    case kAgalM34:
      return {kOpM4x3, 3};
    case kAgalDdx:
      return {kOpDsx, 2};
    case kAgalDdy:
      return {kOpDsy, 2};
    case kAgalEls:
      return {kOpElse, 0};
    case kAgalEif:
      return {kOpEndIf, 0};
    case kAgalTed:
      return {kOpTexLdl, 3};
    case kAgalTex:
      return {kOpTex, 3};
    case kAgalSge:
      return {kOpSge, 3};
    case kAgalSlt:
      return {kOpSlt, 3};
    case kAgalSgn:
      return {kOpSgn, 2};
    default:
      return {0, 0};
  }
}

// The limits row whose constant and temporary counts the program's own registers end at.
const AgalLimits& rowOf(uint32_t version, bool shaderModel2) {
  if (shaderModel2) return kAgalLimits[0];
  static constexpr int32_t kRows[5] = {1, 1, 3, 4, 5};
  return kAgalLimits[kRows[version < 5 ? version : 1]];
}

}  // namespace

struct D3d9LimitTranslator::Emitter {
  ShaderTokenBuffer& out;
  bool fragment;
  bool shaderModel2;
  uint32_t major;
  uint32_t constBase;
  uint32_t tempBase;
  uint32_t positionTemp;
  uint32_t attributeRegister[16] = {};
  uint32_t instanceIdAttribute = 0;

  void instruction(uint32_t op, uint32_t operands, uint32_t extra = 0) {
    out.append(op | (operands << 24) | extra);
  }

  // The register type and number of an AGAL register.
  void map(uint32_t agalType, uint32_t number, uint32_t& type, uint32_t& index) const {
    index = number;
    switch (agalType) {
      case kAgalAttribute:
        type = kInput;
        index = attributeRegister[number & 15];
        return;
      case kAgalConstant:
        type = kConst;
        return;
      case kAgalInlineConstant:
        type = kConst;
        index = number + constBase;
        return;
      case kAgalTemporary:
        type = kTemp;
        return;
      case kAgalIntermediate:
        type = kTemp;
        index = number + tempBase;
        return;
      case kAgalOutput:
        if (fragment) {
          type = kColorOut;
        } else {
          type = kTemp;
          index = positionTemp;
        }
        return;
      case kAgalVarying:
        type = major < 3 ? (fragment ? kAddressOrTexture : kOutput) : (fragment ? kInput : kOutput);
        return;
      case kAgalSampler:
        type = kSamplerRegister;
        return;
      case kAgalDepthOutput:
        type = fragment && major >= 3 ? kDepthOut : kUntracked;
        return;
      case kAgalInstanceId:
        type = fragment ? kUntracked : kInput;
        if (!fragment) index = attributeRegister[instanceIdAttribute & 15];
        return;
      case kAgalScratch:
        type = kAddressOrTexture;
        return;
      default:
        type = kUntracked;
        return;
    }
  }

  uint32_t destinationOf(const AgalToken& t, uint32_t modifier = 0) const {
    uint32_t type, index;
    map(t.destType, t.destNumber, type, index);
    uint8_t mask = t.destMask;
    if (t.destType == kAgalDepthOutput && type == kDepthOut) {
      mask = 0xF;
      modifier = 1;
    }
    return dest(type, index, mask, modifier);
  }
  uint32_t sourceOf(const uint8_t* operand, uint32_t modifier = 0) const {
    const AgalSource s = AgalSource::read(operand);
    if (s.type == kAgalSampler)
      return source(kSamplerRegister, AgalSampler{readU64(operand)}.number(), kIdentity);
    if (s.indirect()) {
      uint32_t type, index;
      map(s.type, s.number, type, index);
      return source(type, s.offset, s.swizzle, modifier) | 0x2000;
    }
    uint32_t type, index;
    map(s.type, s.number, type, index);
    return source(type, index, s.swizzle, modifier);
  }

  static bool indirectSource(const AgalToken& t) {
    return AgalSource::read(t.source1).indirect() ||
           (AgalSource::read(t.source2).indirect() && AgalSource::read(t.source2).type != kAgalSampler);
  }

  // The instruction's operands, then in vertex programs the address token after an indirect read.
  void emit(uint32_t op, const std::vector<uint32_t>& operands, const AgalToken* relativeFrom = nullptr,
            uint32_t extra = 0) {
    const bool address = !fragment && relativeFrom && indirectSource(*relativeFrom);
    instruction(op, uint32_t(operands.size()) + (address ? 1 : 0), extra);
    for (uint32_t o : operands) out.append(o);
    if (address) out.append(source(kAddressOrTexture, 0, 0));
  }

  uint32_t constant(uint32_t i, uint8_t swizzle) const { return source(kConst, constBase + i, swizzle); }
  uint32_t tT(uint8_t mask) const { return dest(kTemp, tempBase, mask); }
  uint32_t tTs(uint8_t swizzle = kIdentity) const { return source(kTemp, tempBase, swizzle); }

  bool token(const AgalToken& t) {
    const uint32_t d = destinationOf(t);
    const uint32_t s1 = sourceOf(t.source1), s2 = sourceOf(t.source2);
    switch (t.opcode) {
      case kAgalSub:
        emit(kOpAdd, {d, s1, sourceOf(t.source2, 1)}, &t);
        return true;
      case kAgalNeg:
        emit(kOpMov, {d, sourceOf(t.source1, 1)}, &t);
        return true;
      case kAgalSat:
        emit(kOpMov, {destinationOf(t, 1), s1}, &t);
        return true;
      case kAgalSin:
      case kAgalCos: {
        const bool cosine = t.opcode == kAgalCos;
        emit(kOpMov, {tT(t.destMask), s1}, &t);
        emit(kOpMad, {tT(t.destMask), tTs(), constant(3, replicate(0)), constant(3, replicate(1))});
        emit(kOpFrc, {tT(t.destMask), tTs()});
        emit(kOpMad, {tT(t.destMask), tTs(), constant(3, replicate(2)), constant(3, replicate(3))});
        const uint32_t t1 = tempBase + 1;
        for (uint32_t c = 0; c < 4; c++) {
          if (!(t.destMask & (1u << c))) continue;
          const uint32_t sc = dest(kTemp, t1, cosine ? 0x1 : 0x2);
          if (major >= 3) {
            emit(kOpSinCos, {sc, tTs(replicate(c))});
          } else {
            emit(kOpSinCos, {sc, tTs(replicate(c)), constant(1, kIdentity), constant(2, kIdentity)});
          }
          AgalToken one = t;
          one.destMask = uint8_t(1u << c);
          emit(kOpMov, {destinationOf(one), source(kTemp, t1, replicate(cosine ? 0 : 1))});
        }
        return true;
      }
      case kAgalIfe:
      case kAgalIne:
      case kAgalIfg:
      case kAgalIfl: {
        static const uint32_t kCompare[] = {kEqual, kNotEqual, kGreater, kLess};
        emit(kOpIfc, {s1, s2}, &t, kCompare[t.opcode - kAgalIfe] << 16);
        return true;
      }
      case kAgalKil:
        emit(kOpTexKill, {dest(kTemp, tempBase + AgalSource::read(t.source1).number, 0xF)});
        return true;
      case kAgalSge:
      case kAgalSlt:
      case kAgalSeq:
      case kAgalSne: {
        const bool equality = t.opcode == kAgalSeq || t.opcode == kAgalSne;
        if (!equality && !fragment) break;  // generic
        if (shaderModel2) {
          if (!fragment) return true;  // seq and sne: nothing
          const uint32_t one = constant(0, replicate(1)), zero = constant(0, replicate(0));
          const bool greaterForm = t.opcode == kAgalSge || t.opcode == kAgalSeq;
          emit(kOpAdd, {tT(t.destMask), s1, sourceOf(t.source2, 1)});
          if (!equality) {
            emit(kOpCmp, {d, tTs(), greaterForm ? one : zero, greaterForm ? zero : one});
            return true;
          }
          const uint32_t t1 = tempBase + 1;
          emit(kOpCmp, {tT(t.destMask), tTs(), greaterForm ? one : zero, greaterForm ? zero : one});
          emit(kOpAdd, {dest(kTemp, t1, t.destMask), s2, sourceOf(t.source1, 1)});
          emit(kOpCmp, {dest(kTemp, t1, t.destMask), source(kTemp, t1, kIdentity), greaterForm ? one : zero,
                        greaterForm ? zero : one});
          if (t.opcode == kAgalSeq) {
            emit(kOpMul, {d, tTs(), source(kTemp, t1, kIdentity)});
          } else {
            emit(kOpAdd, {destinationOf(t, 1), tTs(), source(kTemp, t1, kIdentity)});
          }
          return true;
        }
        static const uint32_t kCompare[] = {kGreaterEqual, kLess, 0, kEqual, kNotEqual};
        const uint32_t p0 = dest(kPredicate, 0, 0xF);
        emit(kOpSetp, {p0, s1, s2}, &t, kCompare[t.opcode - kAgalSge] << 16);
        // (!p0) mov dst, c0.xxxx; (p0) mov dst, c0.yyyy: predicated, the predicate after the destination.
        emit(kOpMov, {d, source(kPredicate, 0, kIdentity, 13), constant(0, replicate(0))}, nullptr,
             0x10000000);
        emit(kOpMov, {d, source(kPredicate, 0, kIdentity), constant(0, replicate(1))}, nullptr, 0x10000000);
        return true;
      }
      default:
        break;
    }
    const Entry e = entryOf(t.opcode);
    if (!e.op) return false;
    if (fragment && t.opcode == kAgalSgn) return false;
    uint32_t op = e.op;
    if (t.opcode == kAgalMov && t.destType == kAgalScratch) op = kOpMova;
    std::vector<uint32_t> operands;
    if (e.operands >= 1) operands.push_back(d);
    if (e.operands >= 2) operands.push_back(s1);
    if (e.operands >= 3) operands.push_back(s2);
    emit(op, operands, &t);
    return true;
  }
};

D3d9LimitTranslator::D3d9LimitTranslator(bool shaderModel2, bool compactAttributes)
    : shaderModel2_(shaderModel2), compactAttributes_(compactAttributes) {}

bool D3d9LimitTranslator::translate(int32_t programType, const uint8_t* bytes, size_t length,
                                    AgalProgramSummary& summary) {
  tokens_ = ShaderTokenBuffer();
  const bool fragment = programType == 1;
  if (length < kAgalHeaderSize) return false;
  const uint32_t agalVersion = readU32(bytes + 1);
  const uint32_t major = agalVersion >= 2 ? 3 : 2;
  const uint32_t minor = agalVersion >= 2 || shaderModel2_ ? 0 : 1;
  version_ = (major << 16) | minor;

  uint64_t flags = fragment ? kFragmentPasses : kVertexPasses;
  if (shaderModel2_) flags |= fragment ? 0x08000000ull : 0x80000000ull;
  std::vector<uint8_t> rewritten;
  if (!rewriteForTranslation(bytes, length, flags, rewritten, summary)) return false;

  const AgalLimits& row = rowOf(agalVersion, shaderModel2_);
  Emitter e{tokens_, fragment, shaderModel2_, major, 0, 0, 0};
  e.constBase = fragment ? row.fragmentConstants : row.vertexConstants;
  e.tempBase = row.temporaries;
  e.positionTemp = e.tempBase + 4;

  uint8_t attributes[16];
  std::memcpy(attributes, summary.attributeMasks, sizeof attributes);
  if (summary.instanceId) {
    for (int32_t i = 15; i >= 0; i--)
      if (!attributes[i]) {
        e.instanceIdAttribute = uint32_t(i);
        attributes[i] = 0x0F;
        break;
      }
  }

  tokens_.append((fragment ? 0xFFFF0000u : 0xFFFE0000u) | (major << 8) | minor);
  if (fragment) {
    for (uint32_t i = 0; i < 10; i++) {
      if (!summary.varyingMasks[i]) continue;
      e.instruction(kOpDcl, 2);
      if (major < 3) {
        tokens_.append(0x80000000u);
        tokens_.append(dest(kAddressOrTexture, i, 0xF));
      } else {
        tokens_.append(0x80000000u | 5 | (i << 16));
        tokens_.append(dest(kInput, i, 0xF));
      }
    }
    for (uint32_t i = 0; i < 16; i++) {
      const AgalSampler sampler{summary.fragmentSamplers[i]};
      if (sampler.type() != kAgalSampler) continue;
      static const uint32_t kTextureType[] = {2, 3, 4, 2};  // 2D, cube, volume
      e.instruction(kOpDcl, 2);
      tokens_.append(0x80000000u | (kTextureType[sampler.dimension() & 3] << 27));
      tokens_.append(dest(kSamplerRegister, i, 0xF));
    }
  } else {
    uint32_t next = 0;
    for (uint32_t i = 0; i < 16; i++) {
      if (!attributes[i]) continue;
      e.attributeRegister[i] = compactAttributes_ ? next++ : i;
      e.instruction(kOpDcl, 2);
      tokens_.append(0x80000000u | 5 | (e.attributeRegister[i] << 16));
      tokens_.append(dest(kInput, e.attributeRegister[i], 0xF));
    }
    if (major >= 3) {
      for (uint32_t j = 0; j < 10; j++) {
        if (!summary.varyingMasks[j]) continue;
        e.instruction(kOpDcl, 2);
        tokens_.append(0x80000000u | 5 | (j << 16));
        tokens_.append(dest(kOutput, j, 0xF));
      }
      e.instruction(kOpDcl, 2);
      tokens_.append(0x80000000u);
      tokens_.append(dest(kOutput, 11, 0xF));
    }
  }

  // The translator's constants that the program needs.
  bool need[4] = {};
  for (int32_t i = 0; i < 4; i++) need[i] = summary.inlineConstantMasks[i] != 0;
  if (summary.comparison) need[0] = true;
  if (summary.trigonometry) {
    need[3] = true;
    if (major < 3) need[1] = need[2] = true;
  }
  for (uint32_t i = 0; i < 4; i++) {
    if (!need[i]) continue;
    e.instruction(kOpDef, 5);
    tokens_.append(dest(kConst, e.constBase + i, 0xF));
    for (int32_t c = 0; c < 4; c++) {
      uint32_t bits;
      std::memcpy(&bits, &kAgalInlineConstants[i][c], sizeof bits);
      tokens_.append(bits);
    }
  }

  const size_t count = agalTokenCount(length);
  for (size_t k = 0; k < count; k++)
    if (!e.token(AgalToken::read(bytes + kAgalHeaderSize + k * kAgalTokenSize))) return false;

  if (!fragment) {
    const uint32_t position = major < 3 ? dest(kRastOut, 0, 0xF) : dest(kOutput, 11, 0xF);
    e.emit(kOpMad, {position, source(kTemp, e.positionTemp, 0xFF), source(kConst, kFixupConstant, kIdentity),
                    source(kTemp, e.positionTemp, kIdentity)});
  }

  tokens_.countResources(counts_);
  const bool m2 = shaderModel2_;
  counts_.fragmentInstructionLimit = m2 ? 96 : 2048;
  counts_.vertexInstructionLimit = m2 ? 256 : 2048;
  counts_.arithmeticLimit = m2 ? 64 : 2048;
  counts_.textureLimit = m2 ? 32 : 2048;
  counts_.fragmentConstantLimit = m2 ? 32 : 1024;
  counts_.vertexConstantLimit = m2 ? 256 : 1024;
  counts_.temporaryLimit = 12;
  counts_.inputLimit = m2 ? 8 : 16;
  counts_.dependentReadLimit = m2 ? 4 : 2048;
  counts_.secondTextureLimit = 8;
  return true;
}

}  // namespace coreplayer
