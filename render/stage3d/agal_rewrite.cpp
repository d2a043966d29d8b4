// The rewriting passes over 3D program tokens. A pass writes a new program: the header, the start values
// of conditionally written varyings, then each token either replaced by the first rewrite that applies to it
// or copied. Register numbers come from outside input; the summary bounds every index it records.
#include "render/stage3d/agal_rewrite.h"

#include <cstring>

#include "render/stage3d/agal_validator.h"

namespace coreplayer {

const float kAgalInlineConstants[4][4] = {
    {0.0f, 1.0f, 0.0f, 0.0f},
    {-1.5500992e-6f, -2.1701389e-5f, 0.0026041667f, 0.00026041668f},
    {-0.020833334f, -0.125f, 1.0f, 0.5f},
    {0.15915494f, 0.5f, 6.2831855f, -3.1415927f},
};

namespace {

constexpr uint8_t kSwizzleXxxx = 0x00;
constexpr uint8_t kSwizzleYyyy = 0x55;
constexpr uint8_t kSwizzleXyzz = 0xA4;
// The largest program a pass writes (the byte size that 32-bit lengths still carry).
constexpr size_t kMaxRewriteBytes = size_t(0xFFFFFFFFu) - 1;

uint8_t replaceWByZ(uint8_t swizzle) {
  return uint8_t((swizzle & 0x3F) | (((swizzle >> 4) & 3) << 6));
}

struct Pass {
  uint64_t flags;
  uint32_t level;
  uint8_t shaderType;
  std::vector<uint8_t>& out;
  bool tooLarge = false;
  // The index value the scratch register holds (bit 8): register type, number and component.
  bool scratchHeld = false;
  uint32_t scratchType = 0, scratchNumber = 0, scratchSelect = 0;

  bool has(AgalRewriteBit bit) const { return (flags >> bit) & 1; }

  void emit(const AgalToken& t) {
    if (out.size() + kAgalTokenSize > kMaxRewriteBytes) {
      tooLarge = true;
      return;
    }
    size_t at = out.size();
    out.resize(at + kAgalTokenSize);
    t.write(out.data() + at);
  }

  // The intermediate register of this pass (or the one after it) as a source.
  AgalSource intermediate(uint8_t swizzle = kAgalIdentitySwizzle, uint32_t next = 0) const {
    AgalSource s;
    s.type = kAgalIntermediate;
    s.number = uint16_t(level + next);
    s.swizzle = swizzle;
    return s;
  }
  static AgalSource inlineConstant(uint8_t swizzle) {
    AgalSource s;
    s.type = kAgalInlineConstant;
    s.number = 0;
    s.swizzle = swizzle;
    return s;
  }
  void toIntermediate(AgalToken& t, uint8_t mask, uint32_t next = 0) const {
    t.destType = kAgalIntermediate;
    t.destNumber = uint16_t(level + next);
    t.destMask = mask;
  }

  static AgalToken op(uint32_t opcode, const AgalToken& destFrom, const AgalSource& a,
                      const AgalSource* b = nullptr) {
    AgalToken t;
    t.opcode = opcode;
    t.destType = destFrom.destType;
    t.destNumber = destFrom.destNumber;
    t.destMask = destFrom.destMask;
    a.write(t.source1);
    if (b) b->write(t.source2);
    return t;
  }

  // The instruction into the intermediate register (`mask`), then mov dest, I.
  void throughIntermediate(const AgalToken& t, uint8_t mask, uint8_t movSwizzle = kAgalIdentitySwizzle) {
    AgalToken into = t;
    toIntermediate(into, mask);
    emit(into);
    emit(op(kAgalMov, t, intermediate(movSwizzle)));
  }

  // mov I, src1; the instruction with source 1 = I.
  void source1ThroughIntermediate(const AgalToken& t) {
    AgalToken mov;
    mov.opcode = kAgalMov;
    toIntermediate(mov, 0x0F);
    std::memcpy(mov.source1, t.source1, 8);
    emit(mov);
    AgalToken use = t;
    const bool scalar = (kAgalOpcodes[t.opcode].flags & kOpOpensBlock) || t.opcode == kAgalKil;
    intermediate(scalar ? kSwizzleXxxx : kAgalIdentitySwizzle).write(use.source1);
    emit(use);
  }

  void expandMatrix(const AgalToken& t) {
    const uint32_t rows = t.opcode == kAgalM44 ? 4 : 3;
    const bool m33 = t.opcode == kAgalM33;
    for (uint32_t k = 0; k < rows; k++) {
      AgalToken dp;
      dp.opcode = m33 ? kAgalDp3 : kAgalDp4;
      toIntermediate(dp, uint8_t(1u << k));
      AgalSource a = t.src1(), b = t.src2();
      if (m33) {
        a.swizzle = replaceWByZ(a.swizzle);
        b.swizzle = replaceWByZ(b.swizzle);
      }
      if (b.indirect()) {
        b.offset = uint8_t(b.offset + k);
      } else {
        b.number = uint16_t(b.number + k);
      }
      a.write(dp.source1);
      b.write(dp.source2);
      emit(dp);
    }
    emit(op(kAgalMov, t, intermediate(t.opcode == kAgalM44 ? kAgalIdentitySwizzle : kSwizzleXyzz)));
  }

  bool rewrite(const AgalToken& t);
  bool rewriteToken(const AgalToken& t);
  bool scratchIndex(const AgalToken& t);
  bool swizzlePatterns(const AgalToken& t);
};

bool sameRegister(const AgalToken& t, const AgalSource& s) {
  return !s.indirect() && s.type == t.destType && s.number == t.destNumber;
}

bool isScalar(uint8_t swizzle) {
  return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
}

// Bit 8: an indirect source reads its index from the scratch register, loaded once while it holds the value.
bool Pass::scratchIndex(const AgalToken& t) {
  const bool texture = t.opcode == kAgalTex || t.opcode == kAgalTld;
  uint8_t operand[8];
  uint8_t* which = nullptr;
  AgalSource s = t.src1();
  if (s.indirect() && s.indexType != kAgalScratch) {
    which = const_cast<uint8_t*>(t.source1);
  } else {
    s = t.src2();
    if (!texture && s.type != kAgalSampler && s.indirect() && s.indexType != kAgalScratch)
      which = const_cast<uint8_t*>(t.source2);
  }
  if (!which) return false;
  if (!(scratchHeld && scratchType == s.indexType && scratchNumber == s.number &&
        scratchSelect == s.indexSelect)) {
    AgalToken load;
    load.opcode = kAgalMov;
    load.destType = kAgalScratch;
    load.destMask = 0x1;
    AgalSource index;
    index.type = s.indexType;
    index.number = s.number;
    index.swizzle = uint8_t(s.indexSelect * 0x55);
    index.write(load.source1);
    emit(load);
    scratchHeld = true;
    scratchType = s.indexType;
    scratchNumber = s.number;
    scratchSelect = s.indexSelect;
  }
  AgalToken use = t;
  s.indexType = kAgalScratch;
  s.number = 0;
  s.indexSelect = 0;
  s.write(operand);
  std::memcpy(which == t.source1 ? use.source1 : use.source2, operand, 8);
  emit(use);
  return true;
}

// Bit 27: every source swizzle one of eight patterns, choosing the selectors the instruction does not read.
bool Pass::swizzlePatterns(const AgalToken& t) {
  static const uint8_t kPatterns[8] = {0x00, 0x55, 0xAA, 0xFF, 0xE4, 0xC9, 0xD2, 0x1B};
  const AgalOpcodeInfo& info = kAgalOpcodes[t.opcode];
  uint8_t used = (info.flags & kOpNoDestination) ? 0x1 : t.destMask;
  if (t.opcode == kAgalCrs || t.opcode == kAgalDp3 || t.opcode == kAgalM33) used = 0x7;
  if (t.opcode == kAgalDp4 || t.opcode == kAgalM44 || t.opcode == kAgalM34) used = 0xF;
  if (t.opcode == kAgalTex || t.opcode == kAgalTed || t.opcode == kAgalTld)
    used = t.sampler().dimension() == 0 ? 0x3 : 0x7;
  AgalToken out = t;
  bool changed = false;
  for (int32_t which = 0; which < 2; which++) {
    uint8_t* bytes = which ? out.source2 : out.source1;
    const uint8_t rule = which ? info.source2Rule : info.source1Rule;
    AgalSource s = AgalSource::read(bytes);
    if (rule == 0 || s.type == kAgalSampler) continue;
    bool legal = false;
    for (uint8_t p : kPatterns) legal = legal || p == s.swizzle;
    if (legal) continue;
    int32_t fit = -1;
    for (int32_t k = 0; k < 8 && fit < 0; k++) {
      bool ok = true;
      for (uint32_t c = 0; c < 4; c++)
        if ((used & (1u << c)) && ((kPatterns[k] >> (2 * c)) & 3) != s.selector(c)) ok = false;
      if (ok) fit = k;
    }
    if (fit >= 0) {
      s.swizzle = kPatterns[fit];
      s.write(bytes);
      changed = true;
      continue;
    }
    // No pattern fits: the needed components go into the intermediate one by one.
    for (uint32_t c = 0; c < 4; c++) {
      if (!(used & (1u << c))) continue;
      AgalToken mov;
      mov.opcode = kAgalMov;
      toIntermediate(mov, uint8_t(1u << c));
      AgalSource one = s;
      one.swizzle = uint8_t(s.selector(c) * 0x55);
      one.write(mov.source1);
      emit(mov);
    }
    intermediate().write(bytes);
    emit(out);
    return true;
  }
  if (!changed) return false;
  emit(out);
  return true;
}

bool Pass::rewrite(const AgalToken& t) {
  if (t.opcode >= kAgalOpcodeCount) return false;
  // The scratch register's value lasts until its source register is written or control flow joins.
  const bool applied = rewriteToken(t);
  const AgalOpcodeInfo& info = kAgalOpcodes[t.opcode];
  if ((info.flags & kOpOpensBlock) || t.opcode == kAgalEls || t.opcode == kAgalEif) scratchHeld = false;
  if (!(info.flags & kOpNoDestination) && t.destType == scratchType && t.destNumber == scratchNumber)
    scratchHeld = false;
  return applied;
}

bool Pass::rewriteToken(const AgalToken& t) {
  const AgalOpcodeInfo& info = kAgalOpcodes[t.opcode];
  const bool twoSource = (info.flags & kOpTwoSource) != 0;
  const AgalSource s1 = t.src1(), s2 = t.src2();
  const bool destIsTempOrIntermediate = t.destType == kAgalTemporary || t.destType == kAgalIntermediate;
  const bool hasDestination = !(info.flags & kOpNoDestination);

  // Rewrites tried before the opcode's own, in this order.
  if (has(kRewriteScratchIndex) && scratchIndex(t)) return true;
  if (has(kRewriteSwizzlePatterns) && swizzlePatterns(t)) return true;
  if (has(kRewriteIndirectSource1) && twoSource && (t.opcode < kAgalEls || t.opcode > kAgalTed) &&
      s1.indirect()) {
    source1ThroughIntermediate(t);
    return true;
  }
  if (has(kRewriteTwoAttributes) && twoSource && s1.type == kAgalAttribute && s2.type == kAgalAttribute) {
    source1ThroughIntermediate(t);
    return true;
  }
  if (has(kRewriteSeqSne) && (t.opcode == kAgalSeq || t.opcode == kAgalSne)) {
    const uint32_t compare = t.opcode == kAgalSeq ? kAgalSge : kAgalSlt;
    AgalToken first = op(compare, t, s1, &s2);
    toIntermediate(first, t.destMask);
    emit(first);
    AgalToken second = op(compare, t, s2, &s1);
    toIntermediate(second, t.destMask, 1);
    emit(second);
    AgalSource a = intermediate(), b = intermediate(kAgalIdentitySwizzle, 1);
    emit(op(t.opcode == kAgalSeq ? kAgalMin : kAgalMax, t, a, &b));
    return true;
  }
  if (has(kRewriteTwoVaryings) && twoSource && s1.type == kAgalVarying && s2.type == kAgalVarying) {
    source1ThroughIntermediate(t);
    return true;
  }
  if (has(kRewriteTwoConstants) && twoSource && s1.type == kAgalConstant && s2.type == kAgalConstant) {
    source1ThroughIntermediate(t);
    return true;
  }
  if (has(kRewriteOutput) && hasDestination && t.destType == kAgalOutput &&
      !(t.opcode == kAgalMov && s1.swizzle == kAgalIdentitySwizzle && !s1.indirect())) {
    throughIntermediate(t, t.destMask);
    return true;
  }
  if (has(kRewriteDepthOutput) && hasDestination && t.destType == kAgalDepthOutput &&
      (s1.swizzle != kSwizzleXxxx && s1.swizzle != 0x55 && s1.swizzle != 0xAA && s1.swizzle != 0xFF)) {
    AgalToken into = t;
    toIntermediate(into, 0x1);
    emit(into);
    emit(op(kAgalMov, t, intermediate(kSwizzleXxxx)));
    return true;
  }

  if (has(kRewritePerComponent) &&
      (t.opcode == kAgalRcp || t.opcode == kAgalSqt || t.opcode == kAgalRsq || t.opcode == kAgalPow ||
       t.opcode == kAgalLog || t.opcode == kAgalExp) &&
      !(isScalar(s1.swizzle) && (!twoSource || isScalar(s2.swizzle)))) {
    for (uint32_t c = 0; c < 4; c++) {
      if (!(t.destMask & (1u << c))) continue;
      AgalToken one = t;
      one.destMask = uint8_t(1u << c);
      AgalSource a = s1;
      a.swizzle = uint8_t(s1.selector(c) * 0x55);
      a.write(one.source1);
      if (twoSource) {
        AgalSource b = s2;
        b.swizzle = uint8_t(s2.selector(c) * 0x55);
        b.write(one.source2);
      }
      emit(one);
    }
    return true;
  }

  switch (t.opcode) {
    case kAgalDiv:
      if (!has(kRewriteDiv)) return false;
      {
        AgalToken rcp = op(kAgalRcp, t, s2);
        toIntermediate(rcp, t.destMask);
        emit(rcp);
        AgalSource i = intermediate();
        emit(op(kAgalMul, t, s1, &i));
      }
      return true;
    case kAgalSqt:
      if (!has(kRewriteSqt)) return false;
      {
        AgalToken rcp = op(kAgalRcp, t, s1);
        toIntermediate(rcp, t.destMask);
        emit(rcp);
        emit(op(kAgalRsq, t, intermediate()));
      }
      return true;
    case kAgalPow:
      if ((has(kRewritePowCrsDestination) && !destIsTempOrIntermediate) ||
          (has(kRewritePowDestination) && sameRegister(t, s2))) {
        throughIntermediate(t, t.destMask);
        return true;
      }
      return false;
    case kAgalNrm:
      if (has(kRewriteNrmSplit)) {
        AgalSource a = s1;
        a.swizzle = replaceWByZ(a.swizzle);
        AgalToken dp = op(kAgalDp3, t, a, &a);
        toIntermediate(dp, 0x1);
        emit(dp);
        AgalToken rsq = op(kAgalRsq, t, intermediate(kSwizzleXxxx));
        toIntermediate(rsq, 0x1);
        emit(rsq);
        AgalSource i = intermediate(kSwizzleXxxx);
        emit(op(kAgalMul, t, i, &s1));
        return true;
      }
      // An nrm that already writes an intermediate is the one this rewrite wrote.
      if (has(kRewriteNrmDestination) && t.destType != kAgalIntermediate) {
        throughIntermediate(t, 0x7, kSwizzleXyzz);
        return true;
      }
      if (has(kRewriteNrmNarrow) && t.destMask <= 6) {
        AgalToken into = t;
        toIntermediate(into, 0x7);
        AgalSource a = s1;
        a.swizzle = kSwizzleXyzz;
        a.write(into.source1);
        emit(into);
        emit(op(kAgalMov, t, intermediate(s1.swizzle)));
        return true;
      }
      return false;
    case kAgalCrs:
      if ((has(kRewritePowCrsDestination) && !destIsTempOrIntermediate) ||
          (has(kRewriteCrsDestination) && (sameRegister(t, s1) || sameRegister(t, s2)))) {
        throughIntermediate(t, t.destMask);
        return true;
      }
      if (has(kRewriteCrsSwizzle) &&
          (s1.swizzle != kAgalIdentitySwizzle || s2.swizzle != kAgalIdentitySwizzle)) {
        const bool first = s1.swizzle != kAgalIdentitySwizzle;
        AgalToken mov;
        mov.opcode = kAgalMov;
        toIntermediate(mov, 0x0F);
        std::memcpy(mov.source1, first ? t.source1 : t.source2, 8);
        emit(mov);
        AgalToken use = t;
        intermediate().write(first ? use.source1 : use.source2);
        emit(use);
        return true;
      }
      return false;
    case kAgalNeg:
      if (!has(kRewriteNeg)) return false;
      emit(op(kAgalSub, t, inlineConstant(kSwizzleXxxx), &s1));
      return true;
    case kAgalSat:
      if (!has(kRewriteSat)) return false;
      {
        AgalToken one = op(kAgalMov, t, inlineConstant(kSwizzleYyyy));
        toIntermediate(one, 0x0F);
        emit(one);
        AgalSource i = intermediate();
        AgalToken low = op(kAgalMin, t, s1, &i);
        toIntermediate(low, 0x0F);
        emit(low);
        AgalSource zero = inlineConstant(kSwizzleXxxx);
        emit(op(kAgalMax, t, i, &zero));
      }
      return true;
    case kAgalM33:
    case kAgalM44:
    case kAgalM34: {
      const uint8_t rows = t.opcode == kAgalM44 ? 0x0F : 0x07;
      if (has(kRewriteMatrices) || (has(kRewriteMatricesUnlessRows) && t.destMask != rows)) {
        expandMatrix(t);
        return true;
      }
      const uint32_t count = t.opcode == kAgalM44 ? 4 : 3;
      bool overlaps = sameRegister(t, s1);
      for (uint32_t k = 0; k < count && !s2.indirect(); k++)
        overlaps = overlaps || (s2.type == t.destType && s2.number + k == t.destNumber);
      if (has(kRewriteMatrixDestination) && overlaps) {
        throughIntermediate(t, t.destMask);
        return true;
      }
      return false;
    }
    case kAgalTex:
    case kAgalTed:
    case kAgalTld: {
      const AgalSampler sampler = t.sampler();
      if (has(kRewriteTextureReadMode45) && (sampler.readMode() == 4 || sampler.readMode() == 5) &&
          !(sampler.special() & 8)) {
        AgalToken read = t;
        writeU64(read.source2, sampler.word | (uint64_t(8) << 48));
        emit(read);
        // The components the format lacks: z for mode 5, y and z for mode 4.
        const uint8_t lacking = uint8_t((sampler.readMode() == 4 ? 0x6 : 0x4) & t.destMask);
        if (lacking) {
          AgalToken fill = op(kAgalMov, t, inlineConstant(kSwizzleXxxx));
          fill.destMask = lacking;
          emit(fill);
        }
        return true;
      }
      if (has(kRewriteTwoPlaneAlpha) && sampler.readMode() == 2 && !(sampler.special() & 8)) {
        AgalToken alpha = t;
        toIntermediate(alpha, 0x0F);
        writeU64(alpha.source2,
                 (sampler.word & ~AgalSampler::kReadModeBits) | (uint64_t(2) << 40) | (uint64_t(8) << 48));
        emit(alpha);
        AgalToken moveAlpha = op(kAgalMov, t, intermediate(kSwizzleYyyy));
        toIntermediate(moveAlpha, 0x8);
        emit(moveAlpha);
        AgalToken colour = alpha;
        colour.destMask = 0x7;
        emit(colour);
        // The destination keeps its own write mask.
        emit(op(kAgalMov, t, intermediate()));
        return true;
      }
      if (has(kRewriteTextureReadMode1) && sampler.readMode() == 1 && !(sampler.special() & 8)) {
        AgalToken into = t;
        toIntermediate(into, 0x0F);
        writeU64(into.source2, sampler.word | (uint64_t(8) << 48));
        emit(into);
        AgalToken one = op(kAgalMov, t, inlineConstant(kSwizzleYyyy));
        toIntermediate(one, 0x8);
        emit(one);
        emit(op(kAgalMov, t, intermediate()));
        return true;
      }
      if (has(kRewriteTextureMask) && t.destMask != 0x0F) {
        throughIntermediate(t, 0x0F);
        return true;
      }
      if ((has(kRewriteTextureSwizzle) && s1.swizzle != kAgalIdentitySwizzle) ||
          (has(kRewriteTextureConstant) && s1.type == kAgalConstant)) {
        source1ThroughIntermediate(t);
        return true;
      }
      return false;
    }
    case kAgalKil:
      if (!has(kRewriteKil) || s1.type == kAgalIntermediate) return false;
      source1ThroughIntermediate(t);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool rewriteAgalProgram(const uint8_t* bytes, size_t length, uint64_t flags, std::vector<uint8_t>& out,
                        AgalProgramSummary& summary, uint32_t level) {
  out.clear();
  if (level > 25) return false;
  if (length < kAgalHeaderSize) return true;
  std::vector<uint8_t> pass(bytes, bytes + kAgalHeaderSize);
  Pass p{flags, level, bytes[6], pass};
  for (uint32_t i = 0; i < 10; i++) {
    if (!summary.conditionalVaryingMasks[i]) continue;
    AgalToken init;
    init.opcode = kAgalMov;
    init.destType = kAgalVarying;
    init.destNumber = uint16_t(i);
    init.destMask = 0x0F;
    Pass::inlineConstant(kSwizzleXxxx).write(init.source1);
    p.emit(init);
    summary.conditionalVaryingMasks[i] = 0;
  }
  const size_t tokens = agalTokenCount(length);
  for (size_t k = 0; k < tokens && !p.tooLarge; k++) {
    const uint8_t* at = bytes + kAgalHeaderSize + k * kAgalTokenSize;
    if (!p.rewrite(AgalToken::read(at))) pass.insert(pass.end(), at, at + kAgalTokenSize);
  }
  if (p.tooLarge) return false;
  if (pass.size() == length && std::memcmp(pass.data(), bytes, length) == 0) return true;
  if (!validateAgalProgram(pass.data(), pass.size(), true, 5, nullptr)) return false;
  std::vector<uint8_t> next;
  if (!rewriteAgalProgram(pass.data(), pass.size(), flags, next, summary, level + 1)) return false;
  out = next.empty() ? std::move(pass) : std::move(next);
  return true;
}

bool rewriteForTranslation(const uint8_t*& bytes, size_t& length, uint64_t flags,
                           std::vector<uint8_t>& storage, AgalProgramSummary& summary) {
  if (!rewriteAgalProgram(bytes, length, flags, storage, summary)) return false;
  if (storage.empty()) return true;
  summary = AgalProgramSummary{};
  summarizeAgalProgram(storage.data(), storage.size(), summary);
  bytes = storage.data();
  length = storage.size();
  return true;
}

}  // namespace coreplayer
