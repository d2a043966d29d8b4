"""The instruction set of ABC bytecode: one table, indexed by opcode byte.

Every consumer of opcodes reads this module: the assembler, the disassembler of
the dump, the stack and scope analysis, and the generator that emits the VM's
C++ opcode table. Nothing else in tools/abcgen spells an opcode number.

Each valid entry gives the operand layout after the opcode byte, the may-throw
flag and the stack delta of the plain form (no run-time name parts, operand
counts of 0), plus the exact pops and pushes used by the stack analysis:

    pops = pop_base + argc_factor * (argument count operand)
                    + (run-time name parts of the multiname operand, when rt)

Operand kinds (how each operand is encoded and what it refers to):

    u8        one byte
    s8        one byte, sign-extended (pushbyte)
    s24       signed 24-bit little-endian branch offset
    u30       variable-length integer, no meaning attached
    reg       local register (variable integer)
    scope     scope stack index, written as one variable-length byte (< 128)
    string    string pool index
    int       int pool index
    uint      uint pool index
    double    double pool index
    namespace namespace pool index
    multiname multiname pool index
    method    method index
    class     class index
    exception exception handler index
    slot      slot id
    disp      dispatch id
    argc      argument (or element, or name/value pair) count
    line      source line number
    switch    lookupswitch: s24 default, u30 case count, case count + 1 s24
"""

from dataclasses import dataclass
from typing import Optional, Tuple

INVALID = 255  # operand count of a byte that is not an opcode


@dataclass(frozen=True)
class Opcode:
    code: int
    name: str
    operand_count: int  # 255 for an invalid byte
    may_throw: int
    stack_delta: int
    operands: Tuple[str, ...] = ()
    pop_base: int = 0
    push: int = 0
    argc_factor: int = 0  # pops added per unit of the argc operand
    rt: bool = False  # pops the run-time parts of its multiname operand
    terminal: bool = False  # ends a run: no fall-through to the next instruction
    branch: bool = False  # has s24 branch targets (switch included)

    @property
    def valid(self) -> bool:
        return self.operand_count != INVALID


# (code, name, operands, may_throw, delta, pop_base, push, argc_factor, rt, terminal)
_VALID = [
    (0x01, "bkpt", (), 0, 0, 0, 0, 0, False, False),
    (0x02, "nop", (), 0, 0, 0, 0, 0, False, False),
    (0x03, "throw", (), 1, -1, 1, 0, 0, False, True),
    (0x04, "getsuper", ("multiname",), 1, 0, 1, 1, 0, True, False),
    (0x05, "setsuper", ("multiname",), 1, -2, 2, 0, 0, True, False),
    (0x06, "dxns", ("string",), 1, 0, 0, 0, 0, False, False),
    (0x07, "dxnslate", (), 1, -1, 1, 0, 0, False, False),
    (0x08, "kill", ("reg",), 0, 0, 0, 0, 0, False, False),
    (0x09, "label", (), 0, 0, 0, 0, 0, False, False),
    (0x0C, "ifnlt", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x0D, "ifnle", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x0E, "ifngt", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x0F, "ifnge", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x10, "jump", ("s24",), 0, 0, 0, 0, 0, False, True),
    (0x11, "iftrue", ("s24",), 0, -1, 1, 0, 0, False, False),
    (0x12, "iffalse", ("s24",), 0, -1, 1, 0, 0, False, False),
    (0x13, "ifeq", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x14, "ifne", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x15, "iflt", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x16, "ifle", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x17, "ifgt", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x18, "ifge", ("s24",), 1, -2, 2, 0, 0, False, False),
    (0x19, "ifstricteq", ("s24",), 0, -2, 2, 0, 0, False, False),
    (0x1A, "ifstrictne", ("s24",), 0, -2, 2, 0, 0, False, False),
    (0x1B, "lookupswitch", ("switch",), 0, -1, 1, 0, 0, False, True),
    (0x1C, "pushwith", (), 1, -1, 1, 0, 0, False, False),
    (0x1D, "popscope", (), 0, 0, 0, 0, 0, False, False),
    (0x1E, "nextname", (), 1, -1, 2, 1, 0, False, False),
    (0x1F, "hasnext", (), 1, -1, 2, 1, 0, False, False),
    (0x20, "pushnull", (), 0, 1, 0, 1, 0, False, False),
    (0x21, "pushundefined", (), 0, 1, 0, 1, 0, False, False),
    (0x23, "nextvalue", (), 1, -1, 2, 1, 0, False, False),
    (0x24, "pushbyte", ("s8",), 0, 1, 0, 1, 0, False, False),
    (0x25, "pushshort", ("u30",), 0, 1, 0, 1, 0, False, False),
    (0x26, "pushtrue", (), 0, 1, 0, 1, 0, False, False),
    (0x27, "pushfalse", (), 0, 1, 0, 1, 0, False, False),
    (0x28, "pushnan", (), 0, 1, 0, 1, 0, False, False),
    (0x29, "pop", (), 0, -1, 1, 0, 0, False, False),
    (0x2A, "dup", (), 0, 1, 1, 2, 0, False, False),
    (0x2B, "swap", (), 0, 0, 2, 2, 0, False, False),
    (0x2C, "pushstring", ("string",), 0, 1, 0, 1, 0, False, False),
    (0x2D, "pushint", ("int",), 0, 1, 0, 1, 0, False, False),
    (0x2E, "pushuint", ("uint",), 0, 1, 0, 1, 0, False, False),
    (0x2F, "pushdouble", ("double",), 0, 1, 0, 1, 0, False, False),
    (0x30, "pushscope", (), 1, -1, 1, 0, 0, False, False),
    (0x31, "pushnamespace", ("namespace",), 0, 1, 0, 1, 0, False, False),
    (0x32, "hasnext2", ("reg", "reg"), 1, 1, 0, 1, 0, False, False),
    (0x35, "li8", (), 1, 0, 1, 1, 0, False, False),
    (0x36, "li16", (), 1, 0, 1, 1, 0, False, False),
    (0x37, "li32", (), 1, 0, 1, 1, 0, False, False),
    (0x38, "lf32", (), 1, 0, 1, 1, 0, False, False),
    (0x39, "lf64", (), 1, 0, 1, 1, 0, False, False),
    (0x3A, "si8", (), 1, -2, 2, 0, 0, False, False),
    (0x3B, "si16", (), 1, -2, 2, 0, 0, False, False),
    (0x3C, "si32", (), 1, -2, 2, 0, 0, False, False),
    (0x3D, "sf32", (), 1, -2, 2, 0, 0, False, False),
    (0x3E, "sf64", (), 1, -2, 2, 0, 0, False, False),
    (0x40, "newfunction", ("method",), 1, 1, 0, 1, 0, False, False),
    (0x41, "call", ("argc",), 1, -1, 2, 1, 1, False, False),
    (0x42, "construct", ("argc",), 1, 0, 1, 1, 1, False, False),
    (0x43, "callmethod", ("disp", "argc"), 1, 0, 1, 1, 1, False, False),
    (0x44, "callstatic", ("method", "argc"), 1, 0, 1, 1, 1, False, False),
    (0x45, "callsuper", ("multiname", "argc"), 1, 0, 1, 1, 1, True, False),
    (0x46, "callproperty", ("multiname", "argc"), 1, 0, 1, 1, 1, True, False),
    (0x47, "returnvoid", (), 0, 0, 0, 0, 0, False, True),
    (0x48, "returnvalue", (), 1, -1, 1, 0, 0, False, True),
    (0x49, "constructsuper", ("argc",), 1, -1, 1, 0, 1, False, False),
    (0x4A, "constructprop", ("multiname", "argc"), 1, 0, 1, 1, 1, True, False),
    (0x4C, "callproplex", ("multiname", "argc"), 1, 0, 1, 1, 1, True, False),
    (0x4E, "callsupervoid", ("multiname", "argc"), 1, -1, 1, 0, 1, True, False),
    (0x4F, "callpropvoid", ("multiname", "argc"), 1, -1, 1, 0, 1, True, False),
    (0x50, "sxi1", (), 1, 0, 1, 1, 0, False, False),
    (0x51, "sxi8", (), 1, 0, 1, 1, 0, False, False),
    (0x52, "sxi16", (), 1, 0, 1, 1, 0, False, False),
    (0x53, "applytype", ("argc",), 1, 0, 1, 1, 1, False, False),
    (0x55, "newobject", ("argc",), 1, 1, 0, 1, 2, False, False),
    (0x56, "newarray", ("argc",), 1, 1, 0, 1, 1, False, False),
    (0x57, "newactivation", (), 1, 1, 0, 1, 0, False, False),
    (0x58, "newclass", ("class",), 1, 0, 1, 1, 0, False, False),
    (0x59, "getdescendants", ("multiname",), 1, 0, 1, 1, 0, True, False),
    (0x5A, "newcatch", ("exception",), 1, 1, 0, 1, 0, False, False),
    (0x5D, "findpropstrict", ("multiname",), 1, 1, 0, 1, 0, True, False),
    (0x5E, "findproperty", ("multiname",), 1, 1, 0, 1, 0, True, False),
    (0x5F, "finddef", ("multiname",), 1, 1, 0, 1, 0, False, False),
    (0x60, "getlex", ("multiname",), 1, 1, 0, 1, 0, False, False),
    (0x61, "setproperty", ("multiname",), 1, -2, 2, 0, 0, True, False),
    (0x62, "getlocal", ("reg",), 0, 1, 0, 1, 0, False, False),
    (0x63, "setlocal", ("reg",), 0, -1, 1, 0, 0, False, False),
    (0x64, "getglobalscope", (), 0, 1, 0, 1, 0, False, False),
    (0x65, "getscopeobject", ("scope",), 0, 1, 0, 1, 0, False, False),
    (0x66, "getproperty", ("multiname",), 1, 0, 1, 1, 0, True, False),
    (0x67, "getouterscope", ("u30",), 0, 1, 0, 1, 0, False, False),
    (0x68, "initproperty", ("multiname",), 1, -2, 2, 0, 0, True, False),
    (0x6A, "deleteproperty", ("multiname",), 1, 0, 1, 1, 0, True, False),
    (0x6C, "getslot", ("slot",), 1, 0, 1, 1, 0, False, False),
    (0x6D, "setslot", ("slot",), 1, -2, 2, 0, 0, False, False),
    (0x6E, "getglobalslot", ("slot",), 0, 1, 0, 1, 0, False, False),
    (0x6F, "setglobalslot", ("slot",), 1, -1, 1, 0, 0, False, False),
    (0x70, "convert_s", (), 1, 0, 1, 1, 0, False, False),
    (0x71, "esc_xelem", (), 1, 0, 1, 1, 0, False, False),
    (0x72, "esc_xattr", (), 1, 0, 1, 1, 0, False, False),
    (0x73, "convert_i", (), 1, 0, 1, 1, 0, False, False),
    (0x74, "convert_u", (), 1, 0, 1, 1, 0, False, False),
    (0x75, "convert_d", (), 1, 0, 1, 1, 0, False, False),
    (0x76, "convert_b", (), 1, 0, 1, 1, 0, False, False),
    (0x77, "convert_o", (), 1, 0, 1, 1, 0, False, False),
    (0x78, "checkfilter", (), 1, 0, 1, 1, 0, False, False),
    (0x80, "coerce", ("multiname",), 1, 0, 1, 1, 0, False, False),
    (0x81, "coerce_b", (), 1, 0, 1, 1, 0, False, False),
    (0x82, "coerce_a", (), 1, 0, 1, 1, 0, False, False),
    (0x83, "coerce_i", (), 1, 0, 1, 1, 0, False, False),
    (0x84, "coerce_d", (), 1, 0, 1, 1, 0, False, False),
    (0x85, "coerce_s", (), 1, 0, 1, 1, 0, False, False),
    (0x86, "astype", ("multiname",), 1, 0, 1, 1, 0, False, False),
    (0x87, "astypelate", (), 1, -1, 2, 1, 0, False, False),
    (0x88, "coerce_u", (), 1, 0, 1, 1, 0, False, False),
    (0x89, "coerce_o", (), 1, 0, 1, 1, 0, False, False),
    (0x90, "negate", (), 1, 0, 1, 1, 0, False, False),
    (0x91, "increment", (), 1, 0, 1, 1, 0, False, False),
    (0x92, "inclocal", ("reg",), 1, 0, 0, 0, 0, False, False),
    (0x93, "decrement", (), 1, 0, 1, 1, 0, False, False),
    (0x94, "declocal", ("reg",), 1, 0, 0, 0, 0, False, False),
    (0x95, "typeof", (), 0, 0, 1, 1, 0, False, False),
    (0x96, "not", (), 0, 0, 1, 1, 0, False, False),
    (0x97, "bitnot", (), 1, 0, 1, 1, 0, False, False),
    (0xA0, "add", (), 1, -1, 2, 1, 0, False, False),
    (0xA1, "subtract", (), 1, -1, 2, 1, 0, False, False),
    (0xA2, "multiply", (), 1, -1, 2, 1, 0, False, False),
    (0xA3, "divide", (), 1, -1, 2, 1, 0, False, False),
    (0xA4, "modulo", (), 1, -1, 2, 1, 0, False, False),
    (0xA5, "lshift", (), 1, -1, 2, 1, 0, False, False),
    (0xA6, "rshift", (), 1, -1, 2, 1, 0, False, False),
    (0xA7, "urshift", (), 1, -1, 2, 1, 0, False, False),
    (0xA8, "bitand", (), 1, -1, 2, 1, 0, False, False),
    (0xA9, "bitor", (), 1, -1, 2, 1, 0, False, False),
    (0xAA, "bitxor", (), 1, -1, 2, 1, 0, False, False),
    (0xAB, "equals", (), 1, -1, 2, 1, 0, False, False),
    (0xAC, "strictequals", (), 1, -1, 2, 1, 0, False, False),
    (0xAD, "lessthan", (), 1, -1, 2, 1, 0, False, False),
    (0xAE, "lessequals", (), 1, -1, 2, 1, 0, False, False),
    (0xAF, "greaterthan", (), 1, -1, 2, 1, 0, False, False),
    (0xB0, "greaterequals", (), 1, -1, 2, 1, 0, False, False),
    (0xB1, "instanceof", (), 1, -1, 2, 1, 0, False, False),
    (0xB2, "istype", ("multiname",), 1, 0, 1, 1, 0, False, False),
    (0xB3, "istypelate", (), 1, -1, 2, 1, 0, False, False),
    (0xB4, "in", (), 1, -1, 2, 1, 0, False, False),
    (0xC0, "increment_i", (), 1, 0, 1, 1, 0, False, False),
    (0xC1, "decrement_i", (), 1, 0, 1, 1, 0, False, False),
    (0xC2, "inclocal_i", ("reg",), 1, 0, 0, 0, 0, False, False),
    (0xC3, "declocal_i", ("reg",), 1, 0, 0, 0, 0, False, False),
    (0xC4, "negate_i", (), 1, 0, 1, 1, 0, False, False),
    (0xC5, "add_i", (), 1, -1, 2, 1, 0, False, False),
    (0xC6, "subtract_i", (), 1, -1, 2, 1, 0, False, False),
    (0xC7, "multiply_i", (), 1, -1, 2, 1, 0, False, False),
    (0xD0, "getlocal0", (), 0, 1, 0, 1, 0, False, False),
    (0xD1, "getlocal1", (), 0, 1, 0, 1, 0, False, False),
    (0xD2, "getlocal2", (), 0, 1, 0, 1, 0, False, False),
    (0xD3, "getlocal3", (), 0, 1, 0, 1, 0, False, False),
    (0xD4, "setlocal0", (), 0, -1, 1, 0, 0, False, False),
    (0xD5, "setlocal1", (), 0, -1, 1, 0, 0, False, False),
    (0xD6, "setlocal2", (), 0, -1, 1, 0, 0, False, False),
    (0xD7, "setlocal3", (), 0, -1, 1, 0, 0, False, False),
    (0xEF, "debug", ("u8", "string", "u8", "u30"), 1, 0, 0, 0, 0, False, False),
    (0xF0, "debugline", ("line",), 1, 0, 0, 0, 0, False, False),
    (0xF1, "debugfile", ("string",), 1, 0, 0, 0, 0, False, False),
    (0xF2, "bkptline", ("line",), 0, 0, 0, 0, 0, False, False),
    (0xF3, "timestamp", (), 0, 0, 0, 0, 0, False, False),
]

# Bytes that are not opcodes but carry a name in the VM's table.
_NAMED_INVALID = {
    0x0A: "DISABLED_lf32x4",
    0x0B: "DISABLED_sf32x4",
    0x22: "DISABLED_pushfloat",
    0x33: "lix8",
    0x34: "lix16",
    0x4B: "callsuperid",
    0x4D: "callinterface",
    0x54: "DISABLED_pushfloat4",
    0x5B: "findpropglobalstrict",
    0x5C: "findpropglobal",
    0x79: "DISABLED_convert_f",
    0x7A: "DISABLED_unplus",
    0x7B: "DISABLED_convert_f4",
    0xF4: "restargc",
    0xF5: "restarg",
}

# Operand count as the VM's table counts it: a lookupswitch counts its default
# offset and case count, debug its four fields.
_OPERAND_COUNT = {"switch": 2}


def _build():
    table = [None] * 256
    for code, name, operands, throws, delta, pop_base, push, argc, rt, terminal in _VALID:
        count = sum(_OPERAND_COUNT.get(k, 1) for k in operands)
        table[code] = Opcode(
            code=code,
            name=name,
            operand_count=count,
            may_throw=throws,
            stack_delta=delta,
            operands=operands,
            pop_base=pop_base,
            push=push,
            argc_factor=argc,
            rt=rt,
            terminal=terminal,
            branch=bool(operands) and operands[0] in ("s24", "switch"),
        )
    for code in range(256):
        if table[code] is None:
            name = _NAMED_INVALID.get(code, "0x%02X" % code)
            table[code] = Opcode(code=code, name=name, operand_count=INVALID, may_throw=0, stack_delta=0)
    return tuple(table)


TABLE: Tuple[Opcode, ...] = _build()
BY_NAME = {op.name: op for op in TABLE if op.valid}


def lookup(name: str) -> Optional[Opcode]:
    """The valid opcode of that name, or None."""
    return BY_NAME.get(name)


# Registers named by the short local forms.
SHORT_LOCAL = {0xD0 + i: i for i in range(4)}
SHORT_LOCAL.update({0xD4 + i: i for i in range(4)})
