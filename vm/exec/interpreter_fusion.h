// The interpreter's combined instructions. Once a method is verified, the pool's run copy of its block gets
// the method's code with the first opcode byte of some common sequences (a local, by either form of getlocal,
// compared with a constant or a local and a conditional branch; the same local added to a local; the value on
// the stack compared with a local and a conditional branch; an element read by a local index from a local; an
// element stored at a local index, of a constant truth value or a local; two locals added; a small constant
// added, subtracted or masked; a local stepped by one, and stored back; an int local stepped by one and a
// jump; an int local stepped by one, then compared with a constant or a local and branched on) replaced by
// one of these bytes, which no verified code contains. Every other byte stays as it was, so
// offsets, branch targets and handler ranges are the same in both copies, a branch into the middle of a
// sequence runs the original instructions, and a combined instruction whose values are not the plain int case
// runs just its first instruction the ordinary way. The trace and the debugger run the original code.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/exec/opcode_table.h"
#include "vm/exec/verifier.h"

namespace korvex {

class MethodInfo;
class MethodSignature;

// getlocal<r> then (pushbyte | pushint | getlocal<s>) then a two-operand conditional branch: r in the
// low two bits, the second instruction's kind above them.
constexpr uint8_t kFusedCompareBranch = 0xD8;  // 0xD8 .. 0xE3
constexpr uint8_t kFusedCompareByte = 0;
constexpr uint8_t kFusedCompareInt = 4;
constexpr uint8_t kFusedCompareLocal = 8;
// getlocal<r> getlocal<s> add.
constexpr uint8_t kFusedAddLocals = 0xE4;  // 0xE4 .. 0xE7
// The same two families with getlocal r first: kFusedWideCompareBranch + the second instruction's kind
// (byte, int or local, in that order), and getlocal r getlocal<s> add.
constexpr uint8_t kFusedWideCompareBranch = 0xFC;  // 0xFC .. 0xFE
constexpr uint8_t kFusedWideAddLocals = 0xFF;
// pushbyte or pushint, then add, subtract or bitand.
constexpr uint8_t kFusedByteAdd = 0xE8;
constexpr uint8_t kFusedByteSubtract = 0xE9;
constexpr uint8_t kFusedByteAnd = 0xEA;
constexpr uint8_t kFusedIntAdd = 0xEB;
constexpr uint8_t kFusedIntSubtract = 0xEC;
constexpr uint8_t kFusedIntAnd = 0xED;
// getlocal<r> then increment, decrement, increment_i or decrement_i; the same with setlocal<r> after it.
constexpr uint8_t kFusedLocalStep = 0xF4;       // 0xF4 .. 0xF7
constexpr uint8_t kFusedLocalStepStore = 0xF8;  // 0xF8 .. 0xFB
// getlocal<r> then getlocal<s> or getlocal s then getproperty of a name whose one run-time part is its name:
// the element of local r at the index in local s, r in the low two bits.
constexpr uint8_t kFusedElement = 0xB8;  // 0xB8 .. 0xBB
// getlocal<r> (kFusedElementStore + r) or getlocal s (kFusedElementStoreWide), then pushtrue, pushfalse,
// getlocal<t> or getlocal t, then setproperty of a name whose one run-time part is its name: the element of
// the object on the stack at the index in the first local stored.
constexpr uint8_t kFusedElementStore = 0x7C;  // 0x7C .. 0x7F
constexpr uint8_t kFusedElementStoreWide = 0x7B;
// getlocal<r> (0xC8 + r) or getlocal r (0xCC), then a two-operand conditional branch: the value already on
// the stack compared with local r.
constexpr uint8_t kFusedTopCompare = 0xC8;  // 0xC8 .. 0xCC
constexpr uint8_t kFusedTopCompareWide = kFusedTopCompare + 4;
// inclocal_i (kFusedStepJump) or declocal_i (kFusedStepJump + 1) then jump.
constexpr uint8_t kFusedStepJump = 0xBC;  // 0xBC .. 0xBD
// inclocal_i r or declocal_i r (r 0 .. 3, one operand byte), getlocal<r>, then pushbyte, pushint or
// getlocal<s>, then a two-operand conditional branch: kFusedStepCompare + the second's kind (byte, int or
// local, in that order) + 3 for declocal_i. Past its own two bytes its handler reads only what the
// getlocal<r>'s combined compare and branch leaves as it was (operands, getlocal<s>, the branch), so the
// getlocal<r> (the loop's check, where a loop is often entered) takes that combined byte of its own.
constexpr uint8_t kFusedStepCompare = 0x8A;  // 0x8A .. 0x8F
constexpr uint8_t kFusedFirst = kFusedElementStoreWide;
constexpr uint8_t kFusedLast = kFusedWideAddLocals;

// Whether a two-operand conditional branch is taken for two int values, by opcode - OP_ifnlt: bit 0 for
// a < b, bit 1 for a == b, bit 2 for a > b (the opcodes between that are not such branches have none).
inline bool intBranchTaken(uint8_t op, int64_t a, int64_t b) {
  static constexpr uint8_t kMasks[OP_ifstrictne - OP_ifnlt + 1] = {
      0b110, 0b100, 0b011, 0b001,  // ifnlt ifnle ifngt ifnge
      0,     0,     0,             // jump iftrue iffalse
      0b010, 0b101,                // ifeq ifne
      0b001, 0b011, 0b100, 0b110,  // iflt ifle ifgt ifge
      0b010, 0b101,                // ifstricteq ifstrictne
  };
  int outcome = a < b ? 0 : a == b ? 1 : 2;
  return (kMasks[op - OP_ifnlt] >> outcome) & 1;
}

// Whether op adds or subtracts one: increment, decrement, increment_i, decrement_i.
constexpr bool isStep(uint8_t op) {
  return op == OP_increment || op == OP_decrement || op == OP_increment_i || op == OP_decrement_i;
}

// Whether op is one of the two-operand conditional branches.
constexpr bool isCompareBranch(uint8_t op) {
  return op >= OP_ifnlt && op <= OP_ifstrictne && op != OP_jump && op != OP_iftrue && op != OP_iffalse;
}

// Collects the offsets of the instructions the verifier's final pass accepts (in code order, never
// overlapping: that pass walks each block once, in order).
class InstructionStartsWriter final : public VerifyWriter {
 public:
  explicit InstructionStartsWriter(VerifyWriter* next) : VerifyWriter(next) {}
  void writeInstructionDone(BlockState* state, int32_t pc, uint8_t opcode) override;
  const std::vector<int32_t>& starts() const { return starts_; }

 private:
  std::vector<int32_t> starts_;
};

// Writes the method's code, with its combined instructions, into the pool's run copy (made when the first
// method has any); starts are the verified instruction offsets. The non-stepping interpreter runs every
// method from the run copy once it exists: a method not written there has its original bytes in it.
void fuseForInterpreter(MethodInfo* method, MethodSignature* signature, const std::vector<int32_t>& starts);

}  // namespace korvex
