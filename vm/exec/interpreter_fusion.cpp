// Writes verified methods' combined instructions into their pool's run copy (interpreter_fusion.h): one
// pass over the instructions the verifier accepted, each sequence's first opcode byte replaced, sequences
// never overlapping (the bytes after a combined first one are what its handler reads).
#include "vm/exec/interpreter_fusion.h"

#include <algorithm>
#include <cstring>

#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"

namespace korvex {

static_assert(kOpcodeTable[kFusedFirst].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedLast].operandCount == kInvalidOpcode,
              "combined instructions take bytes no verified code holds");
static_assert(kFusedCompareBranch + kFusedCompareLocal + 3 < kFusedAddLocals &&
              kFusedAddLocals + 3 < kFusedByteAdd && kFusedIntAnd < OP_debug &&
              OP_timestamp < kFusedLocalStep);
static_assert(kFusedElement + 3 < kFusedStepJump && kFusedStepJump + 1 < kFusedTopCompare &&
              kFusedTopCompareWide < kFusedCompareBranch);
static_assert(kOpcodeTable[kFusedElement].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedElement + 3].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedStepJump].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedStepJump + 1].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedTopCompare].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedTopCompareWide].operandCount == kInvalidOpcode,
              "combined instructions take bytes no verified code holds");
static_assert(kOpcodeTable[kFusedElementStoreWide].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedElementStore].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedElementStore + 3].operandCount == kInvalidOpcode &&
                  kFusedElementStore + 3 < kFusedElement,
              "combined instructions take bytes no verified code holds");
static_assert(kOpcodeTable[kFusedWideCompareBranch].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedWideCompareBranch + 1].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedWideCompareBranch + 2].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedWideAddLocals].operandCount == kInvalidOpcode &&
                  kFusedLocalStepStore + 3 < kFusedWideCompareBranch,
              "combined instructions take bytes no verified code holds");
static_assert(kOpcodeTable[kFusedStepCompare].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedStepCompare + 5].operandCount == kInvalidOpcode &&
                  OP_coerce_o < kFusedStepCompare && kFusedStepCompare + 5 < OP_negate,
              "combined instructions take bytes no verified code holds");
static_assert(kOpcodeTable[kFusedIntAnd].operandCount == kInvalidOpcode &&
                  kOpcodeTable[kFusedLocalStep].operandCount == kInvalidOpcode,
              "combined instructions take bytes no verified code holds");

namespace {

bool isShortGetLocal(uint8_t op) {
  return op >= OP_getlocal0 && op <= OP_getlocal3;
}

// Whether the multiname operand at operand (of verified code, whose names the verifier parsed) has its name,
// and nothing else, given at run time.
bool lateNameOnly(PoolObject* pool, const uint8_t* operand) {
  Multiname m;
  pool->parseMultinameAt(readOperandU30(operand), m);
  return (m.flags() & (Multiname::kRuntimeName | Multiname::kRuntimeNamespace)) == Multiname::kRuntimeName;
}

// The combined byte for the instructions at code + s[0] .. s[3] (n of them are given, consecutive), and
// how many instructions it takes, whose later bytes no other combined byte may replace; 0 when none starts
// there.
int32_t combination(PoolObject* pool, const uint8_t* code, const int32_t* s, size_t n, uint8_t& fused) {
  uint8_t op0 = code[s[0]];
  uint8_t op1 = n > 1 ? code[s[1]] : 0;
  uint8_t op2 = n > 2 ? code[s[2]] : 0;
  uint8_t op3 = n > 3 ? code[s[3]] : 0;
  // The step's handler takes the getlocal's register from its own operand byte and reads of the three
  // instructions after it only the bytes that the getlocal's own compare and branch (always combined next)
  // leaves as they are: it takes one instruction.
  if ((op0 == OP_inclocal_i || op0 == OP_declocal_i) && n > 3 && s[1] == s[0] + 2 && code[s[0] + 1] < 4 &&
      op1 == OP_getlocal0 + code[s[0] + 1] && isCompareBranch(op3)) {
    const uint8_t down = op0 == OP_declocal_i ? 3 : 0;
    if (op2 == OP_pushbyte) return fused = kFusedStepCompare + down, 1;
    if (op2 == OP_pushint) return fused = kFusedStepCompare + 1 + down, 1;
    if (isShortGetLocal(op2)) return fused = kFusedStepCompare + 2 + down, 1;
  }
  if ((isShortGetLocal(op0) || op0 == OP_getlocal) && n > 2 && op2 == OP_setproperty &&
      (op1 == OP_pushtrue || op1 == OP_pushfalse || isShortGetLocal(op1) || op1 == OP_getlocal) &&
      lateNameOnly(pool, code + s[2] + 1))
    return fused = op0 == OP_getlocal ? kFusedElementStoreWide : kFusedElementStore + (op0 - OP_getlocal0), 3;
  if (isShortGetLocal(op0) && n > 2) {
    uint8_t r = uint8_t(op0 - OP_getlocal0);
    if (isCompareBranch(op2)) {
      if (op1 == OP_pushbyte) return fused = kFusedCompareBranch + kFusedCompareByte + r, 3;
      if (op1 == OP_pushint) return fused = kFusedCompareBranch + kFusedCompareInt + r, 3;
      if (isShortGetLocal(op1)) return fused = kFusedCompareBranch + kFusedCompareLocal + r, 3;
    }
    if (isShortGetLocal(op1) && op2 == OP_add) return fused = kFusedAddLocals + r, 3;
    if ((isShortGetLocal(op1) || op1 == OP_getlocal) && op2 == OP_getproperty &&
        lateNameOnly(pool, code + s[2] + 1))
      return fused = kFusedElement + r, 3;
    if (isStep(op1) && op2 == OP_setlocal0 + r) return fused = kFusedLocalStepStore + r, 3;
  }
  if (op0 == OP_getlocal && n > 2) {
    if (isCompareBranch(op2)) {
      if (op1 == OP_pushbyte) return fused = kFusedWideCompareBranch + kFusedCompareByte / 4, 3;
      if (op1 == OP_pushint) return fused = kFusedWideCompareBranch + kFusedCompareInt / 4, 3;
      if (isShortGetLocal(op1)) return fused = kFusedWideCompareBranch + kFusedCompareLocal / 4, 3;
    }
    if (isShortGetLocal(op1) && op2 == OP_add) return fused = kFusedWideAddLocals, 3;
  }
  if (isShortGetLocal(op0) && n > 1 && isStep(op1)) return fused = kFusedLocalStep + (op0 - OP_getlocal0), 2;
  if (n > 1 && isCompareBranch(op1)) {
    if (isShortGetLocal(op0)) return fused = kFusedTopCompare + (op0 - OP_getlocal0), 2;
    if (op0 == OP_getlocal) return fused = kFusedTopCompareWide, 2;
  }
  if (n > 1 && (op0 == OP_inclocal_i || op0 == OP_declocal_i) && op1 == OP_jump)
    return fused = kFusedStepJump + (op0 == OP_declocal_i), 2;
  if ((op0 == OP_pushbyte || op0 == OP_pushint) && n > 1) {
    const bool byte = op0 == OP_pushbyte;
    if (op1 == OP_add) return fused = byte ? kFusedByteAdd : kFusedIntAdd, 2;
    if (op1 == OP_subtract) return fused = byte ? kFusedByteSubtract : kFusedIntSubtract, 2;
    if (op1 == OP_bitand) return fused = byte ? kFusedByteAnd : kFusedIntAnd, 2;
  }
  return 0;
}

}  // namespace

void InstructionStartsWriter::writeInstructionDone(BlockState* state, int32_t pc, uint8_t opcode) {
  starts_.push_back(pc);
  VerifyWriter::writeInstructionDone(state, pc, opcode);
}

void fuseForInterpreter(MethodInfo* method, MethodSignature* signature,
                        const std::vector<int32_t>& verifiedStarts) {
  PoolObject* pool = method->pool();
  const uint8_t* block = pool->blockStart();
  const uint8_t* end = block + pool->blockLength();
  const size_t codeOffset = signature->codePosition();
  if (verifiedStarts.empty() || codeOffset >= pool->blockLength()) return;
  const uint8_t* code = block + codeOffset;
  // The verifier checked that each instruction ends within the method's code, so within the block.
  const uint32_t room = uint32_t(end - code);

  std::vector<int32_t> starts(verifiedStarts);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // Consecutive instructions: each start's instruction ends where the next one starts.
  std::vector<int32_t> nexts(starts.size());
  for (size_t i = 0; i < starts.size(); i++) {
    DecodedInstruction ins;
    if (starts[i] < 0 || uint32_t(starts[i]) >= room || !decodeInstruction(code + starts[i], end, ins))
      return;
    nexts[i] = int32_t(ins.next - code);
  }

  std::vector<uint8_t>& copy = pool->runCopy();
  bool written = false;
  for (size_t i = 0; i < starts.size();) {
    size_t run = 1;
    while (run < 4 && i + run < starts.size() && starts[i + run] == nexts[i + run - 1]) run++;
    uint8_t fused = 0;
    int32_t taken = combination(pool, code, &starts[i], run, fused);
    // The step's handler reads bytes of the compare after it that only that compare's own combination
    // leaves as they are: without it, the step stays plain.
    uint8_t next = 0;
    if (!taken || (fused >= kFusedStepCompare && fused <= kFusedStepCompare + 5 &&
                   combination(pool, code, &starts[i + 1], run - 1, next) != 3)) {
      i++;
      continue;
    }
    if (copy.empty()) copy.assign(block, end);
    if (!written) std::memcpy(copy.data() + codeOffset, code, size_t(nexts.back()));  // a verification before
    written = true;
    copy[codeOffset + size_t(starts[i])] = fused;
    i += size_t(taken);
  }
}

}  // namespace korvex
