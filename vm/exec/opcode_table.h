// The instruction set as the VM reads it: the 256-entry opcode table (generated from tools/abcgen's table,
// see vm_exec/opcodes.h) and the operand decoding that the verifier, the interpreter and the instruction
// printer share. The decoders read without bounds checks: the verifier checks every instruction's extent
// against the code end before it reads, and the interpreter only runs verified code.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm_exec/opcodes.h"

namespace korvex {

inline const OpcodeInfo& opcodeInfo(uint8_t op) {
  return kOpcodeTable[op];
}
inline bool isValidOpcode(uint8_t op) {
  return kOpcodeTable[op].operandCount != kInvalidOpcode;
}

// A variable-length integer of up to five bytes (the u30 check is the verifier's).
inline uint32_t readOperandU30(const uint8_t*& p) {
  uint32_t v = *p++;
  if (!(v & 0x80)) [[likely]]
    return v;  // most operands are one byte
  v &= 0x7F;
  for (int shift = 7; shift < 35; shift += 7) {
    uint8_t b = *p++;
    v |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  return v;
}

// A signed 24-bit little-endian branch offset: the low two bytes and the sign-extended high one.
inline int32_t readOperandS24(const uint8_t*& p) {
  uint16_t low;
  std::memcpy(&low, p, sizeof low);
  int32_t v = int32_t(uint32_t(int32_t(int8_t(p[2]))) << 16 | low);
  p += 3;
  return v;
}

// One decoded instruction. For lookupswitch the case offsets follow at `cases` (caseCount + 1 of them,
// three bytes each) and `next` points past them.
struct DecodedInstruction {
  uint8_t opcode = 0;
  uint32_t operand1 = 0;  // branch offsets are stored as their int32 bits
  uint32_t operand2 = 0;
  uint8_t byteOperand = 0;  // the byte after the opcode (pushbyte, getscopeobject, debug's kind)
  uint32_t debugRegister = 0;
  const uint8_t* cases = nullptr;
  const uint8_t* next = nullptr;
};

// Decodes the instruction at pc, reading no further than end: false when the instruction (for lookupswitch
// its case table) does not end at or before end.
bool decodeInstruction(const uint8_t* pc, const uint8_t* end, DecodedInstruction& out);

class PoolObject;
class PrintWriter;

// The verbose text of the instruction at pc (its offset in the method's code; no reads at or past end): the
// opcode's name, then its operands: names of the pool's multinames, strings in double quotes, constants,
// absolute branch targets, lookupswitch's default, case count and cases, class and method names. Indices
// outside their pool print as invalid; an instruction cut short by end prints its name and " invalid".
void printInstruction(PrintWriter& out, const uint8_t* pc, const uint8_t* end, int32_t offset,
                      PoolObject* pool);

}  // namespace korvex
