// Summaries of 3D programs and the linkage of a pair. Register numbers come from outside input and the
// internal form admits any index of its own types, so every index is bounded before it is written.
#include "render/stage3d/agal_summary.h"

#include <cstring>
#include <iterator>

#include "render/stage3d/agal_validator.h"

namespace coreplayer {

namespace {

template <size_t N>
void orMask(uint8_t (&masks)[N], uint32_t index, uint8_t mask) {
  if (index < N) masks[index] |= mask;
}

void markRegister(AgalProgramSummary& s, uint32_t type, uint32_t number, uint8_t mask) {
  switch (type) {
    case kAgalAttribute:
      orMask(s.attributeMasks, number, mask);
      break;
    case kAgalConstant:
      orMask(s.constantMasks, number, mask);
      break;
    case kAgalTemporary:
      orMask(s.temporaryMasks, number, mask);
      break;
    case kAgalVarying:
      orMask(s.varyingMasks, number, mask);
      break;
    case kAgalInlineConstant:
      orMask(s.inlineConstantMasks, number, mask);
      break;
    case kAgalIntermediate:
      orMask(s.intermediateMasks, number, mask);
      break;
    case kAgalScratch:
      s.scratchMask |= mask;
      break;
    case kAgalInstanceId:
      s.instanceId = 1;
      break;
    default:
      break;
  }
}

}  // namespace

void markAgalSourceReads(const uint8_t* operand, AgalProgramSummary& s, uint32_t registers) {
  const AgalSource src = AgalSource::read(operand);
  if (src.indirect() && src.type != kAgalSampler) {
    s.indirect = 1;
    markRegister(s, src.indexType, src.number, uint8_t(1u << (src.indexSelect & 3)));
    return;
  }
  const uint8_t mask = src.selectedMask();
  for (uint32_t k = 0; k < registers; k++) markRegister(s, src.type, uint32_t(src.number) + k, mask);
}

void summarizeAgalProgram(const uint8_t* bytes, size_t length, AgalProgramSummary& s) {
  if (length < kAgalHeaderSize) return;
  s.shaderType = bytes[6];
  s.version = readU32(bytes + 1);
  uint32_t depth = 0;
  const size_t tokens = agalTokenCount(length);
  for (size_t k = 0; k < tokens; k++) {
    const AgalToken t = AgalToken::read(bytes + kAgalHeaderSize + k * kAgalTokenSize);
    if (t.opcode >= kAgalOpcodeCount) continue;
    const AgalOpcodeInfo& op = kAgalOpcodes[t.opcode];
    if (t.opcode < kAgalEls || t.opcode > kAgalTed) {
      markAgalSourceReads(t.source1, s, 1);
      if (op.flags & kOpTwoSource) {
        const uint32_t rows = (t.opcode == kAgalM33 || t.opcode == kAgalM34) ? 3
                              : t.opcode == kAgalM44                         ? 4
                                                                             : 1;
        markAgalSourceReads(t.source2, s, rows);
      }
    }
    if (op.flags & kOpOpensBlock) depth++;
    if (t.opcode == kAgalEif && depth > 0) depth--;
    if (!(op.flags & kOpNoDestination)) {
      switch (t.destType) {
        case kAgalTemporary:
          orMask(s.temporaryMasks, t.destNumber, t.destMask);
          break;
        case kAgalOutput:
          orMask(s.outputMasks, t.destNumber, t.destMask);
          break;
        case kAgalVarying:
          if (depth) {
            orMask(s.conditionalVaryingMasks, t.destNumber, t.destMask);
          } else {
            orMask(s.varyingMasks, t.destNumber, t.destMask);
          }
          break;
        case kAgalDepthOutput:
          s.depthOutputMask |= t.destMask;
          break;
        case kAgalIntermediate:
          orMask(s.intermediateMasks, t.destNumber, t.destMask);
          break;
        case kAgalScratch:
          s.scratchMask |= t.destMask;
          break;
        default:
          break;
      }
    }
    switch (t.opcode) {
      case kAgalSin:
      case kAgalCos:
        s.trigonometry = 1;
        break;
      case kAgalDdx:
      case kAgalDdy:
        s.derivatives = 1;
        break;
      case kAgalTex:
      case kAgalTed: {
        s.textureCount++;
        const AgalSampler sampler = t.sampler();
        if (sampler.number() < 16) s.fragmentSamplers[sampler.number()] = sampler.word;
        break;
      }
      case kAgalKil:
        s.killCount++;
        s.comparison = 1;
        break;
      case kAgalSge:
      case kAgalSlt:
      case kAgalSgn:
      case kAgalSeq:
      case kAgalSne:
        s.comparison = 1;
        break;
      case kAgalTld: {
        const AgalSampler sampler = t.sampler();
        if (sampler.number() < 4) s.vertexSamplers[sampler.number()] = sampler.word;
        break;
      }
      default:
        break;
    }
    s.tokenCount++;
  }

  // A varying written only inside conditional blocks keeps its conditional mask (the rewrite initialises it).
  for (int32_t i = 0; i < 10; i++) {
    if (s.conditionalVaryingMasks[i] & ~s.varyingMasks[i]) {
      s.varyingMasks[i] |= s.conditionalVaryingMasks[i];
    } else {
      s.conditionalVaryingMasks[i] = 0;
    }
  }
  if (s.indirect) std::memset(s.constantMasks, 0x0F, sizeof s.constantMasks);
  const uint32_t scanned = s.shaderType == kAgalFragmentShader ? 200 : 250;
  s.constantRangeCount = 0;
  for (uint32_t i = 0; i < scanned;) {
    if (!s.constantMasks[i]) {
      i++;
      continue;
    }
    uint32_t end = i;
    while (end < scanned && s.constantMasks[end]) end++;
    if (s.constantRangeCount < 8) {
      s.constantRanges[s.constantRangeCount++] = {uint16_t(i), uint16_t(end - i)};
    } else {
      AgalConstantRange& last = s.constantRanges[7];
      last.count = uint16_t(end - last.first);
    }
    i = end;
  }
  s.varyingCount = 0;
  for (uint8_t m : s.varyingMasks) s.varyingCount += m ? 1 : 0;
}

bool checkAgalLinkage(const AgalProgramSummary& fragment, const AgalProgramSummary& vertex,
                      AgalErrorReport& r) {
  using Kind = AgalArgumentKind;
  auto fail = [&](int32_t id) {
    recordAgalError(r, id, Kind::kNoArgument);
    return false;
  };
  if (fragment.shaderType != kAgalFragmentShader) return fail(3630);
  if (vertex.shaderType != kAgalVertexShader) return fail(3631);
  for (int32_t i = 0; i < 10; i++) {
    if (fragment.varyingMasks[i] & ~vertex.varyingMasks[i]) {
      recordErrorWithText(r, 3632, std::to_string(i));
      return false;
    }
    if (vertex.varyingMasks[i] != 0 && vertex.varyingMasks[i] != 0x0F) {
      recordErrorWithText(r, 3633, std::to_string(i));
      return false;
    }
  }
  if (fragment.outputMasks[0] != 0x0F) return fail(3634);
  bool gap = false;
  for (int32_t i = 1; i < 4; i++) {
    const uint8_t m = fragment.outputMasks[i];
    if (m != 0 && m != 0x0F) return fail(3634);
    if (m && gap) return fail(3775);
    if (!m) gap = true;
  }
  if (vertex.outputMasks[0] != 0x0F) return fail(3635);
  if (fragment.version != vertex.version) return fail(3757);
  return true;
}

bool validateProgramPair(AgalProgramPair& pair, const uint8_t* fragmentBytes, size_t fragmentLength,
                         const uint8_t* vertexBytes, size_t vertexLength, uint32_t profile,
                         AgalErrorReport& r) {
  r.programName = kAgalNameFragment;
  if (!validateAgalProgram(fragmentBytes, fragmentLength, false, profile, &r)) return false;
  r.programName = kAgalNameVertex;
  if (!validateAgalProgram(vertexBytes, vertexLength, false, profile, &r)) return false;
  std::memset(&pair, 0, sizeof pair);
  summarizeAgalProgram(fragmentBytes, fragmentLength, pair.fragment);
  summarizeAgalProgram(vertexBytes, vertexLength, pair.vertex);
  r.programName = kAgalNameNone;
  r.operandName = kAgalNameNone;
  r.tokenNumber = 0;
  return checkAgalLinkage(pair.fragment, pair.vertex, r);
}

}  // namespace coreplayer
