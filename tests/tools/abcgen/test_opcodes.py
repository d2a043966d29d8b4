"""The opcode table against an independent transcription of the instruction
set, grouped by (operand count, may-throw, stack delta)."""

import unittest

from tools.abcgen import opcodes as O

GROUPS = """
0 0 -1 : pop setlocal0 setlocal1 setlocal2 setlocal3
0 0 0 : bkpt nop label popscope swap returnvoid typeof not timestamp
0 0 1 : pushnull pushundefined pushtrue pushfalse pushnan dup getglobalscope getlocal0 getlocal1 getlocal2 getlocal3
0 1 -2 : si8 si16 si32 sf32 sf64
0 1 -1 : throw dxnslate pushwith nextname hasnext nextvalue pushscope returnvalue astypelate add subtract multiply
         divide modulo lshift rshift urshift bitand bitor bitxor equals strictequals lessthan lessequals greaterthan
         greaterequals instanceof istypelate in add_i subtract_i multiply_i
0 1 0 : li8 li16 li32 lf32 lf64 sxi1 sxi8 sxi16 convert_s esc_xelem esc_xattr convert_i convert_u convert_d convert_b
        convert_o checkfilter coerce_b coerce_a coerce_i coerce_d coerce_s coerce_u coerce_o negate increment
        decrement bitnot increment_i decrement_i negate_i
0 1 1 : newactivation
1 0 -2 : ifstricteq ifstrictne
1 0 -1 : iftrue iffalse setlocal
1 0 0 : kill jump bkptline
1 0 1 : pushbyte pushshort pushstring pushint pushuint pushdouble pushnamespace getlocal getscopeobject getouterscope
        getglobalslot
1 1 -2 : setsuper ifnlt ifnle ifngt ifnge ifeq ifne iflt ifle ifgt ifge setproperty initproperty setslot
1 1 -1 : call constructsuper setglobalslot
1 1 0 : getsuper dxns construct applytype newclass getdescendants getproperty deleteproperty getslot coerce astype
        inclocal declocal istype inclocal_i declocal_i debugline debugfile
1 1 1 : newfunction newobject newarray newcatch findpropstrict findproperty finddef getlex
2 0 -1 : lookupswitch
2 1 -1 : callsupervoid callpropvoid
2 1 0 : callmethod callstatic callsuper callproperty constructprop callproplex
2 1 1 : hasnext2
4 1 0 : debug
"""

CODES = {
    "bkpt": 0x01, "nop": 0x02, "throw": 0x03, "getsuper": 0x04, "setsuper": 0x05, "dxns": 0x06, "dxnslate": 0x07,
    "kill": 0x08, "label": 0x09, "ifnlt": 0x0C, "ifnle": 0x0D, "ifngt": 0x0E, "ifnge": 0x0F, "jump": 0x10,
    "iftrue": 0x11, "iffalse": 0x12, "ifeq": 0x13, "ifne": 0x14, "iflt": 0x15, "ifle": 0x16, "ifgt": 0x17,
    "ifge": 0x18, "ifstricteq": 0x19, "ifstrictne": 0x1A, "lookupswitch": 0x1B, "pushwith": 0x1C,
    "popscope": 0x1D, "nextname": 0x1E, "hasnext": 0x1F, "pushnull": 0x20, "pushundefined": 0x21,
    "nextvalue": 0x23, "pushbyte": 0x24, "pushshort": 0x25, "pushtrue": 0x26, "pushfalse": 0x27, "pushnan": 0x28,
    "pop": 0x29, "dup": 0x2A, "swap": 0x2B, "pushstring": 0x2C, "pushint": 0x2D, "pushuint": 0x2E,
    "pushdouble": 0x2F, "pushscope": 0x30, "pushnamespace": 0x31, "hasnext2": 0x32, "li8": 0x35, "li16": 0x36,
    "li32": 0x37, "lf32": 0x38, "lf64": 0x39, "si8": 0x3A, "si16": 0x3B, "si32": 0x3C, "sf32": 0x3D, "sf64": 0x3E,
    "newfunction": 0x40, "call": 0x41, "construct": 0x42, "callmethod": 0x43, "callstatic": 0x44,
    "callsuper": 0x45, "callproperty": 0x46, "returnvoid": 0x47, "returnvalue": 0x48, "constructsuper": 0x49,
    "constructprop": 0x4A, "callproplex": 0x4C, "callsupervoid": 0x4E, "callpropvoid": 0x4F, "sxi1": 0x50,
    "sxi8": 0x51, "sxi16": 0x52, "applytype": 0x53, "newobject": 0x55, "newarray": 0x56, "newactivation": 0x57,
    "newclass": 0x58, "getdescendants": 0x59, "newcatch": 0x5A, "findpropstrict": 0x5D, "findproperty": 0x5E,
    "finddef": 0x5F, "getlex": 0x60, "setproperty": 0x61, "getlocal": 0x62, "setlocal": 0x63,
    "getglobalscope": 0x64, "getscopeobject": 0x65, "getproperty": 0x66, "getouterscope": 0x67,
    "initproperty": 0x68, "deleteproperty": 0x6A, "getslot": 0x6C, "setslot": 0x6D, "getglobalslot": 0x6E,
    "setglobalslot": 0x6F, "convert_s": 0x70, "esc_xelem": 0x71, "esc_xattr": 0x72, "convert_i": 0x73,
    "convert_u": 0x74, "convert_d": 0x75, "convert_b": 0x76, "convert_o": 0x77, "checkfilter": 0x78,
    "coerce": 0x80, "coerce_b": 0x81, "coerce_a": 0x82, "coerce_i": 0x83, "coerce_d": 0x84, "coerce_s": 0x85,
    "astype": 0x86, "astypelate": 0x87, "coerce_u": 0x88, "coerce_o": 0x89, "negate": 0x90, "increment": 0x91,
    "inclocal": 0x92, "decrement": 0x93, "declocal": 0x94, "typeof": 0x95, "not": 0x96, "bitnot": 0x97,
    "add": 0xA0, "subtract": 0xA1, "multiply": 0xA2, "divide": 0xA3, "modulo": 0xA4, "lshift": 0xA5,
    "rshift": 0xA6, "urshift": 0xA7, "bitand": 0xA8, "bitor": 0xA9, "bitxor": 0xAA, "equals": 0xAB,
    "strictequals": 0xAC, "lessthan": 0xAD, "lessequals": 0xAE, "greaterthan": 0xAF, "greaterequals": 0xB0,
    "instanceof": 0xB1, "istype": 0xB2, "istypelate": 0xB3, "in": 0xB4, "increment_i": 0xC0,
    "decrement_i": 0xC1, "inclocal_i": 0xC2, "declocal_i": 0xC3, "negate_i": 0xC4, "add_i": 0xC5,
    "subtract_i": 0xC6, "multiply_i": 0xC7, "getlocal0": 0xD0, "getlocal1": 0xD1, "getlocal2": 0xD2,
    "getlocal3": 0xD3, "setlocal0": 0xD4, "setlocal1": 0xD5, "setlocal2": 0xD6, "setlocal3": 0xD7,
    "debug": 0xEF, "debugline": 0xF0, "debugfile": 0xF1, "bkptline": 0xF2, "timestamp": 0xF3,
}  # fmt: skip

NAMED_INVALID = {
    0x0A: "DISABLED_lf32x4", 0x0B: "DISABLED_sf32x4", 0x22: "DISABLED_pushfloat", 0x33: "lix8", 0x34: "lix16",
    0x4B: "callsuperid", 0x4D: "callinterface", 0x54: "DISABLED_pushfloat4", 0x5B: "findpropglobalstrict",
    0x5C: "findpropglobal", 0x79: "DISABLED_convert_f", 0x7A: "DISABLED_unplus", 0x7B: "DISABLED_convert_f4",
    0xF4: "restargc", 0xF5: "restarg",
}  # fmt: skip


def expected():
    out = {}
    text = GROUPS.replace("\n ", " ")  # indented lines continue the group above
    for line in [l for l in text.split("\n") if l.strip()]:
        head, names = line.split(":")
        count, throws, delta = (int(x) for x in head.split())
        for name in names.split():
            out[name] = (count, throws, delta)
    return out


class OpcodeTable(unittest.TestCase):
    def test_every_valid_opcode_matches_its_group_and_code(self):
        want = expected()
        self.assertEqual(len(want), 167)
        self.assertEqual(set(want), set(CODES))
        self.assertEqual({op.name for op in O.TABLE if op.valid}, set(want))
        for name, (count, throws, delta) in want.items():
            op = O.BY_NAME[name]
            with self.subTest(name=name):
                self.assertEqual((op.code, op.operand_count, op.may_throw, op.stack_delta),
                                 (CODES[name], count, throws, delta))  # fmt: skip

    def test_invalid_bytes(self):
        self.assertEqual(len(O.TABLE), 256)
        for op in O.TABLE:
            if op.valid:
                continue
            with self.subTest(code=op.code):
                self.assertEqual(op.operand_count, 255)
                self.assertEqual(op.name, NAMED_INVALID.get(op.code, "0x%02X" % op.code))
        self.assertEqual(O.TABLE[0x3F].name, "0x3F")
        self.assertEqual(O.TABLE[0x00].name, "0x00")

    def test_exact_stack_effects_reduce_to_the_plain_delta(self):
        for op in O.TABLE:
            if op.valid:
                with self.subTest(name=op.name):
                    self.assertEqual(op.push - op.pop_base, op.stack_delta)
                    if op.argc_factor or op.rt:
                        self.assertIn("argc" if op.argc_factor else "multiname", op.operands)

    def test_terminals_and_branches(self):
        self.assertEqual({op.name for op in O.TABLE if op.terminal},
                         {"throw", "jump", "lookupswitch", "returnvoid", "returnvalue"})  # fmt: skip
        branches = {op.name for op in O.TABLE if op.branch}
        self.assertEqual(branches, {n for n, c in CODES.items() if 0x0C <= c <= 0x1B})


if __name__ == "__main__":
    unittest.main()
