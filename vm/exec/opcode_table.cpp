// Bounded instruction decoding: every read is checked against the end of the code, so a method whose last
// instruction is cut short is refused instead of read past; and the instruction printer of verbose traces.
#include "vm/exec/opcode_table.h"

#include "vm/core/multiname.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/traits.h"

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

namespace korvex {

namespace {

bool isBranch(uint8_t op) {
  return op >= OP_ifnlt && op <= OP_ifstrictne;
}

bool takesMultiname(uint8_t op) {
  switch (op) {
    case OP_getsuper:
    case OP_setsuper:
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_finddef:
    case OP_setproperty:
    case OP_getproperty:
    case OP_initproperty:
    case OP_deleteproperty:
    case OP_coerce:
    case OP_astype:
    case OP_istype:
      return true;
    default:
      return false;
  }
}

bool callsByName(uint8_t op) {
  return op == OP_callsuper || op == OP_callproperty || op == OP_callproplex || op == OP_callsupervoid ||
         op == OP_callpropvoid;
}

void writeMultiname(PrintWriter& out, PoolObject* pool, uint32_t index) {
  out.write(" ");
  if (index == 0 || index >= pool->multinameCount()) {
    out.write("invalid multiname index ").writeUint(index);
    return;
  }
  Multiname m;
  pool->parseMultinameAt(index, m);
  out.writeMultiname(m);
}

}  // namespace

void printInstruction(PrintWriter& out, const uint8_t* pc, const uint8_t* end, int32_t offset,
                      PoolObject* pool) {
  DecodedInstruction ins;
  const uint8_t op = pc < end ? *pc : 0;
  const OpcodeInfo& info = opcodeInfo(op);
  out.write(info.name);
  if (!decodeInstruction(pc, end, ins)) {
    out.write(" invalid");
    return;
  }
  const uint32_t a = ins.operand1;
  if (takesMultiname(op)) {
    writeMultiname(out, pool, a);
  } else if (callsByName(op)) {
    writeMultiname(out, pool, a);
    out.write(" ").writeUint(ins.operand2);
  } else if (op == OP_pushstring || op == OP_debugfile) {
    String* s = pool->getString(a);
    if (s)
      out.write(" \"").writeString(s).write("\"");
    else
      out.write(" invalid string index=").writeUint(a);
  } else if (op == OP_pushbyte) {
    out.write(" ").writeInt(int8_t(ins.byteOperand));
  } else if (op == OP_pushint || op == OP_pushuint || op == OP_pushdouble || op == OP_pushnamespace) {
    const uint32_t count = op == OP_pushint      ? pool->intCount()
                           : op == OP_pushuint   ? pool->uintCount()
                           : op == OP_pushdouble ? pool->doubleCount()
                                                 : pool->namespaceCount();
    if (a == 0 || a >= count) {
      out.write(op == OP_pushdouble ? " invalid_index=" : " invalid index=").writeUint(a);
    } else if (op == OP_pushint) {
      out.write(" ").writeInt(pool->intAt(a));
    } else if (op == OP_pushuint) {
      out.write(" ").writeUint(pool->uintAt(a));
    } else if (op == OP_pushdouble) {
      out.write(" ").writeDouble(pool->doubleAt(a));
    } else {
      out.write(" ").writeNamespace(pool->getNamespace(a));
    }
  } else if (isBranch(op)) {
    out.write(" ").writeInt(int64_t(offset) + 4 + int32_t(a));
  } else if (op == OP_lookupswitch) {
    // Case targets are relative to the lookupswitch itself.
    out.write(" default:").writeInt(int64_t(offset) + int32_t(a)).write(" maxcase:").writeUint(ins.operand2);
    const uint8_t* p = ins.cases;
    for (uint64_t k = 0; k <= ins.operand2; k++) out.write(" ").writeInt(int64_t(offset) + readOperandS24(p));
  } else if (op == OP_newclass) {
    if (Traits* c = pool->getClassTraits(a)) {
      Traits* named = c->instanceTraits() ? c->instanceTraits() : c;
      out.write(" ").writeString(named->name());
    }
  } else if (op == OP_newfunction || op == OP_callstatic) {
    const bool valid = a < pool->methodCount();
    if (!valid) out.write(" invalid");
    out.write(" method_id=").writeUint(a);
    if (op == OP_callstatic) out.write(" argc=").writeUint(ins.operand2);
    if (valid) {
      String* name = pool->methodName(a);
      if (name)
        out.write(" ").writeString(name);
      else
        out.write(" null");
    }
  } else if (op == OP_debug) {
    out.write(" ").writeUint(a).write(" ").writeUint(ins.debugRegister);
  } else if (info.operandCount >= 1 && info.operandCount != kInvalidOpcode) {
    out.write(" ").writeUint(a);
    if (info.operandCount >= 2) out.write(" ").writeUint(ins.operand2);
  }
}

}  // namespace korvex
