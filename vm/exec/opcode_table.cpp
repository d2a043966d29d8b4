// Bounded instruction decoding: every read is checked against the end of the code, so a method whose last
// instruction is cut short is refused instead of read past.
#include "vm/exec/opcode_table.h"

namespace korvex {

namespace {

// Reads a variable-length integer that must end before end.
bool boundedU30(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
  v = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return true;
}

bool boundedS24(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
  if (end - p < 3) return false;
  v = uint32_t(readOperandS24(p));
  return true;
}

bool boundedByte(const uint8_t*& p, const uint8_t* end, uint8_t& v) {
  if (p >= end) return false;
  v = *p++;
  return true;
}

}  // namespace

bool decodeInstruction(const uint8_t* pc, const uint8_t* end, DecodedInstruction& out) {
  out = DecodedInstruction();
  if (pc >= end) return false;
  const uint8_t* p = pc;
  out.opcode = *p++;
  const OpcodeInfo& info = kOpcodeTable[out.opcode];
  if (p < end) out.byteOperand = *p;
  bool ok = true;
  switch (out.opcode) {
    case OP_pushbyte:
      ok = boundedByte(p, end, out.byteOperand);
      out.operand1 = out.byteOperand;
      break;
    case OP_debug: {
      uint32_t ignored = 0;
      uint8_t reg = 0;
      ok = boundedByte(p, end, out.byteOperand) && boundedU30(p, end, out.operand1) &&
           boundedByte(p, end, reg) && boundedU30(p, end, ignored);
      out.debugRegister = reg;
      break;
    }
    case OP_lookupswitch: {
      ok = boundedS24(p, end, out.operand1) && boundedU30(p, end, out.operand2);
      if (!ok) break;
      out.cases = p;
      // caseCount + 1 offsets of three bytes; compared without forming a pointer past the code.
      uint64_t tableBytes = (uint64_t(out.operand2) + 1) * 3;
      if (uint64_t(end - p) < tableBytes) return false;
      p += tableBytes;
      break;
    }
    default:
      if (info.operandCount == kInvalidOpcode || info.operandCount == 0) break;
      if (out.opcode >= OP_ifnlt && out.opcode <= OP_ifstrictne) {
        ok = boundedS24(p, end, out.operand1);
        break;
      }
      ok = boundedU30(p, end, out.operand1);
      if (ok && info.operandCount >= 2) ok = boundedU30(p, end, out.operand2);
      break;
  }
  if (!ok) return false;
  out.next = p;
  return true;
}

}  // namespace korvex
