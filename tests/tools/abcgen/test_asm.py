"""The assembler: the sample programs against hand-computed offsets and
limits, the compact name and value forms, deliberate malformations, and the
errors it reports."""

import math
import os
import unittest

from tools.abcgen import constants as K
from tools.abcgen.asm import AsmError, assemble_file, assemble_text, expectations
from tools.abcgen.reader import read_abc
from tools.abcgen.syntax import VECTOR, SyntaxProblem, parse_name, parse_value
from tools.abcgen.writer import (
    PUBLIC,
    ConstantPool,
    Multiname,
    MultinameEntry,
    MultinameL,
    Namespace,
    NamespaceEntry,
    QName,
    RTQName,
    RTQNameL,
    TypeName,
    package,
)

HERE = os.path.dirname(os.path.abspath(__file__))


def fixture(name):
    result = assemble_file(os.path.join(HERE, name + ".abcasm"))
    return result, read_abc(result.data)


def limits(body):
    return (body.max_stack, body.local_count, body.init_scope_depth, body.max_scope_depth, len(body.code))


class SamplePrograms(unittest.TestCase):
    def test_loop(self):
        result, abc = fixture("loop")
        (body,) = abc.bodies
        self.assertEqual(limits(body), (2, 2, 0, 1, 26))
        self.assertEqual(body.code[5:9].hex(), "10090000")  # forward jump 5 -> 18
        self.assertEqual(body.code[21:25].hex(), "15f0ffff")  # iflt 21 -> 9, backward
        self.assertEqual(body.code[9], 0x09)  # the backward target is a label
        self.assertEqual(result.expect, ["0", "1", "2"])

    def test_try_catch(self):
        _, abc = fixture("try_catch")
        (body,) = abc.bodies
        # The handler path holds the caught value, the receiver and the
        # catch scope's copies: three values; scope depth two.
        self.assertEqual(limits(body), (3, 3, 0, 2, 36))
        (x,) = body.exceptions
        self.assertEqual((x.from_, x.to, x.target), (2, 10, 10))
        names = [abc.pool.strings[abc.pool.multinames[i - 1].name - 1] for i in (x.exc_type, x.var_name)]
        self.assertEqual(names, ["Error", "e"])

    def test_nested_scopes(self):
        _, abc = fixture("nested_scopes")
        greet, make, script = abc.bodies
        self.assertEqual(limits(greet), (1, 1, 0, 1, 5))
        self.assertEqual(limits(make), (2, 2, 0, 2, 15))
        self.assertEqual(limits(script), (3, 1, 0, 3, 53))
        self.assertEqual(abc.methods[make.method].flags, K.METHOD_NEED_ACTIVATION)
        self.assertEqual([(t.kind, t.slot_id) for t in make.traits], [(K.TRAIT_SLOT, 1)])
        self.assertEqual(make.code[12:14].hex(), "4000")  # newfunction greet (method 0)

    def test_lookupswitch(self):
        _, abc = fixture("lookupswitch")
        (body,) = abc.bodies
        self.assertEqual(limits(body), (2, 2, 0, 1, 71))
        # Default and case offsets from the opcode at 7: 54, 21, 32, 43.
        self.assertEqual(body.code[7:21].hex(), "1b" + "2f0000" + "02" + "0e0000" + "190000" + "240000")
        self.assertEqual(body.code[28:32].hex(), "101d0000")  # 28 -> 61
        self.assertEqual(body.code[50:54].hex(), "10070000")  # 50 -> 61
        self.assertEqual(body.code[66:70].hex(), "15bfffff")  # 66 -> 5

    def test_classes(self):
        _, abc = fixture("classes")
        shape, square = abc.classes
        self.assertEqual(shape.flags, K.CLASS_INTERFACE)
        self.assertEqual(square.flags, K.CLASS_SEALED | K.CLASS_PROTECTED_NS)
        self.assertEqual(square.interfaces, [shape.name])
        bodies = {b.method for b in abc.bodies}
        self.assertNotIn(shape.iinit, bodies)  # an interface initializer has no body
        self.assertNotIn(shape.itraits[0].method, bodies)
        kinds = [(t.kind, t.attrs) for t in square.itraits]
        self.assertEqual(kinds, [(K.TRAIT_SLOT, 0), (K.TRAIT_METHOD, K.ATTR_METADATA), (K.TRAIT_GETTER, K.ATTR_FINAL)])
        (sides,) = square.ctraits
        self.assertEqual((sides.kind, abc.pool.ints[sides.value_index - 1], sides.value_kind), (6, 4, K.CONST_INT))
        iinit = abc.methods[square.iinit]
        self.assertEqual(iinit.flags, K.METHOD_HAS_PARAM_NAMES)
        self.assertEqual(abc.metadata[0].items[1][0], 0)  # a keyless item

    def test_fixtures_read_back_to_the_same_bytes(self):
        for name in sorted(f[:-7] for f in os.listdir(HERE) if f.endswith(".abcasm")):
            with self.subTest(name=name):
                result, abc = fixture(name)
                self.assertEqual(abc.serialize(), result.data)


class ComputedLimits(unittest.TestCase):
    def body(self, code, header=""):
        text = ".method m\n%s\n%s\n.end\n" % (header, code)
        return read_abc(assemble_text(text).data).bodies[0]

    def test_runtime_name_parts_and_argument_counts_take_stack(self):
        cases = [
            ("getlocal0\npushstring \"n\"\ngetproperty []::x\nreturnvalue", 2),
            ("getlocal0\npushnull\npushnull\ngetproperty []::[]\nreturnvalue", 3),
            ("getlocal0\npushnull\ngetproperty {\"\"}::[]\nreturnvalue", 2),
            ("getlocal0\npushbyte 1\npushbyte 2\npushbyte 3\ncallproperty f, 3\nreturnvalue", 4),
            ("pushstring \"a\"\npushbyte 1\npushstring \"b\"\npushbyte 2\nnewobject 2\nreturnvalue", 4),
            ("getlocal0\ndup\ndup\nswap\npop\npop\nreturnvalue", 3),
        ]
        for code, stack in cases:
            with self.subTest(code=code):
                self.assertEqual(self.body(code).max_stack, stack)

    def test_locals_follow_the_signature_and_the_registers_used(self):
        cases = [
            ("returnvoid", "", 1),
            ("returnvoid", ".param int\n.param int", 3),
            ("returnvoid", ".param int\n.flags need_rest", 3),
            ("returnvoid", ".flags need_arguments", 2),
            ("getlocal 7\npop\nreturnvoid", "", 8),
            ("hasnext2 4, 9\npop\nreturnvoid", "", 10),
            ("pushnull\nsetlocal3\nreturnvoid", "", 4),
        ]
        for code, header, count in cases:
            with self.subTest(code=code, header=header):
                self.assertEqual(self.body(code, header).local_count, count)

    def test_given_values_win_and_skip_the_analysis(self):
        code = "pop\nreturnvoid"  # underflows: only written with explicit limits
        body = self.body(code, ".max_stack 0\n.max_scope 5\n.init_scope 2\n.locals 9")
        self.assertEqual((body.max_stack, body.local_count, body.init_scope_depth, body.max_scope_depth), (0, 9, 2, 5))

    def test_initial_scope_depth_offsets_the_maximum(self):
        body = self.body("getlocal0\npushscope\ngetlocal0\npushwith\npopscope\nreturnvoid", ".init_scope 3")
        self.assertEqual((body.init_scope_depth, body.max_scope_depth), (3, 5))

    def test_handler_target_starts_with_one_value(self):
        code = "La:\nnop\nLb:\nreturnvoid\nLc:\npop\nreturnvoid\n.try La Lb Lc"
        self.assertEqual(self.body(code).max_stack, 1)

    def test_faults_are_reported_with_their_line(self):
        cases = [
            ("pop\nreturnvoid", 3, "underflow"),
            ("popscope\nreturnvoid", 3, "scope stack underflow"),
            ("pushtrue\niftrue L\npushnull\nL:\nreturnvoid", 5, "paths meet at line 7"),
            ("jump Nowhere", 3, "undefined label"),
            ("bogus 1", 3, "unknown opcode"),
            ("getlocal 1, 2", 3, "operand"),
            ("pushbyte 300", 3, "pushbyte"),
            ("getscopeobject 200\nreturnvoid", 3, "below 128"),
            ("newfunction nothing\nreturnvoid", 3, "undefined method"),
        ]
        for code, line, words in cases:
            with self.subTest(code=code):
                with self.assertRaises(AsmError) as cm:
                    assemble_text(".method m\n\n" + code + "\n.end\n", "t.abcasm")
                self.assertEqual(cm.exception.line, line, str(cm.exception))
                self.assertIn(words, str(cm.exception))

    def test_structure_errors(self):
        cases = [
            (".method m\nreturnvoid\n", "not closed"),
            (".end\n", "without"),
            (".class A\n.class B\n.end\n.end\n", "unknown class directive"),
            (".method m\n.end\n.method m\n.end\n", "defined twice"),
            ("L: nop\n", "outside"),
            (".script\n.trait class C Nope\n.end\n", "undefined class"),
            (".script\n.trait slot x meta=Nope\n.end\n", "undefined metadata"),
            (".method m\n.end\n.body m\n.param int\n.end\n", "not to a .body"),
            (".truncate bogus\n", "sections version, ints"),
            (".method m\ngetlocal 0x7fffffff\nreturnvoid\n.end\n", "cannot write"),
        ]
        for text, words in cases:
            with self.subTest(text=text):
                with self.assertRaises(AsmError) as cm:
                    assemble_text(text)
                self.assertIn(words, str(cm.exception))


class NameForms(unittest.TestCase):
    PRIVATE = Namespace(K.NS_PRIVATE, "")
    CASES = [
        ("x", QName(PUBLIC, "x")),
        ("vexil.utils.Dictionary", QName(package("vexil.utils"), "Dictionary")),
        ("vexil.utils::Dictionary", QName(package("vexil.utils"), "Dictionary")),
        ('"a b"::x', QName(package("a b"), "x")),
        ('"odd name"', QName(PUBLIC, "odd name")),
        ("ns::*", QName(package("ns"), None)),
        ("private::x", QName(PRIVATE, "x")),
        ('private("p", 2)::x', QName(Namespace(K.NS_PRIVATE, "p", 2), "x")),
        ("internal(a.b)::x", QName(Namespace(K.NS_INTERNAL, "a.b"), "x")),
        ("protected::x", QName(Namespace(K.NS_PROTECTED, ""), "x")),
        ('staticprotected("C")::x', QName(Namespace(K.NS_STATIC_PROTECTED, "C"), "x")),
        ('explicit("e")::x', QName(Namespace(K.NS_EXPLICIT, "e"), "x")),
        ('namespace("http://x")::x', QName(Namespace(K.NS_NAMESPACE, "http://x"), "x")),
        ("namespace(none)::x", QName(Namespace(K.NS_NAMESPACE, None), "x")),
        ('{"", vexil.utils, private}::x', Multiname("x", (PUBLIC, package("vexil.utils"), PRIVATE))),
        ("[]::x", RTQName("x")),
        ("[]::[]", RTQNameL()),
        ("{a}::[]", MultinameL((package("a"),))),
        ("a::[]", MultinameL((package("a"),))),
        ("@x", QName(PUBLIC, "x", attr=True)),
        ("@[]::[]", RTQNameL(attr=True)),
        ('@{""}::[]', MultinameL((PUBLIC,), attr=True)),
        ("Vector.<int>", TypeName(VECTOR, (QName(PUBLIC, "int"),))),
        ("Vector.<Vector.<vexil.geom.Point>>", TypeName(VECTOR, (TypeName(VECTOR, (QName(package("vexil.geom"), "Point"),)),))),
        ("p::Box.<*>", TypeName(QName(package("p"), "Box"), (None,))),
        ("*", None),
        ("#7", 7),
    ]  # fmt: skip

    def test_forms(self):
        for text, want in self.CASES:
            with self.subTest(text=text):
                self.assertEqual(parse_name(text), want)

    def test_bad_forms(self):
        for text in ("a b", "{#1}::x", "1x", "x::y::z", "Vector.<int", "@Vector.<int>", "private(1 2)::x"):
            with self.subTest(text=text), self.assertRaises(SyntaxProblem):
                parse_name(text)

    def test_values(self):
        p = ConstantPool()
        cases = [
            ("5", (p.int(5), K.CONST_INT)),
            ("-0x10", (p.int(-16), K.CONST_INT)),
            ("uint(4294967295)", (p.uint(4294967295), K.CONST_UINT)),
            ("double(5)", (p.double(5.0), K.CONST_DOUBLE)),
            ("-1.5e3", (p.double(-1500.0), K.CONST_DOUBLE)),
            ("inf", (p.double(math.inf), K.CONST_DOUBLE)),
            ('"é"', (p.string("é"), K.CONST_UTF8)),
            ("true", (K.CONST_TRUE, K.CONST_TRUE)),
            ("false", (K.CONST_FALSE, K.CONST_FALSE)),
            ("null", (K.CONST_NULL, K.CONST_NULL)),
            ("undefined", (0, K.CONST_UNDEFINED)),
            ("ns(private)", (p.namespace(self.PRIVATE), K.CONST_PRIVATE_NS)),
            ('ns(internal("q"))', (p.namespace(Namespace(K.NS_INTERNAL, "q")), K.CONST_INTERNAL_NS)),
            ("raw(0x42, 9)", (9, 0x42)),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(parse_value(text, p), want)

    def test_names_in_instructions_intern_once(self):
        abc = read_abc(assemble_text(".method m\ngetlex a.b::c\ngetlex a.b::c\nreturnvalue\n.end\n").data)
        self.assertEqual(abc.pool.strings, ["m", "a.b", "c"])
        self.assertEqual(abc.bodies[0].code.hex(), "60016001" + "48")


class Malformed(unittest.TestCase):
    """Blocks for the VM's negative tests."""

    def test_raw_and_truncated_blocks(self):
        cases = [
            (".rawonly\n.raw 10 00 2e\n", "10002e"),
            (".version 46.15\n.truncate version\n", "0f002e00"),
            (".version 0x002F000C\n.truncate 4\n", "0c002f00"),
            (".rawonly\n.raw 10002e00\n.u32 0xffffffff\n", "10002e00ffffffff0f"),
            (".rawonly\n.byte 1, -1\n.s32 -1\n.varint 3 4\n.s24 -2\n.d64 1\n.utf8 \"é\"\n",
             "01ff" + "ffffffff0f" + "83808000" + "feffff" + "000000000000f03f" + "02c3a9"),
            ('.pool string "abc"\n.truncate strings\n', "10002e00000000" + "02" + "03616263"),
            (".pool int -1\n.truncate ints\n", "10002e00" + "02ffffffff0f"),
            (".pool int 1\n.truncate ints-1\n", "10002e00" + "02"),
            (".truncate -12\n", "10002e00"),
            (".pool count ints 0xffffffff\n.truncate ints\n", "10002e00" + "ffffffff0f"),
            (".pool count strings 1000\n.truncate strings\n", "10002e00000000e807"),
            (".truncate version+1\n", "10002e0000"),
            (".raw 01 02\n", "10002e00" + "00" * 12 + "0102"),
        ]  # fmt: skip
        for text, hexbytes in cases:
            with self.subTest(text=text):
                self.assertEqual(assemble_text(text).data.hex(), hexbytes)

    def test_forged_pool_entries(self):
        entries = (
            '.pool namespace 0x42 "x"\n'
            ".pool namespace package #0\n"
            ".pool nsset #2 #0 #9\n"
            ".pool multiname 0x1D base=4 params=3\n"  # 1 -> 3 -> 1: a type-name cycle
            ".pool multiname 0x1D base=1 params=2,3\n"  # base a type name, two parameters
            ".pool multiname 0x1D base=4 params=1\n"
            '.pool multiname 7 ns=2 name="Vector"\n'
            ".pool string \"x\"\n"  # forced: a second equal entry
        )
        back = read_abc(assemble_text(entries).data)
        self.assertEqual(back.pool.strings, ["x", "Vector", "x"])
        self.assertEqual(back.pool.namespaces, [NamespaceEntry(0x42, 1), NamespaceEntry(K.NS_PACKAGE, 0)])
        self.assertEqual(back.pool.nssets, [(2, 0, 9)])
        self.assertEqual(back.pool.multinames, [
            MultinameEntry(0x1D, base=4, params=(3,)),
            MultinameEntry(0x1D, base=1, params=(2, 3)),
            MultinameEntry(0x1D, base=4, params=(1,)),
            MultinameEntry(K.MN_QNAME, ns=2, name=2),
        ])  # fmt: skip
        # An unknown kind carries whatever bytes follow it.
        data = assemble_text(".pool multiname 0x42 raw=0102\n").data
        self.assertEqual(data.hex(), "10002e00" + "000000000000" + "02" + "420102" + "00" * 5)

    def test_bad_structure(self):
        text = """
.method nat
    .native
.end
.method opt
    .param int
    .flags has_optional
    returnvoid
.end
.body nat
    returnvoid
.end
.body opt
    .varint 0x47 5
.end
.class I interface extends Object
.end
.script
    .trait function f opt
    .trait class C #9
    .trait slot s type=#99 value=raw(0x42, 3) attrs=7
    .max_stack 1
    .max_scope 0
    .locals 1
    getproperty #1000
    getlocal 0x7fffffff
    pushshort -1
    jump 100
    returnvoid
.end
"""
        abc = read_abc(assemble_text(text).data)
        nat, opt = abc.methods[0], abc.methods[1]
        self.assertEqual(nat.flags, K.METHOD_NATIVE)
        self.assertEqual((opt.flags, opt.options), (K.METHOD_HAS_OPTIONAL, []))
        # opt, the interface's class initializer, the script; then the extra bodies.
        self.assertEqual([b.method for b in abc.bodies], [1, 3, 4, 0, 1])
        self.assertEqual(abc.bodies[4].code.hex(), "c780808000")  # an overlong u30 in code
        iface = abc.classes[0]
        self.assertEqual((iface.flags, iface.super_name != 0), (K.CLASS_INTERFACE, True))
        f, c, slot = abc.scripts[0].traits
        self.assertEqual((f.kind, f.method), (K.TRAIT_FUNCTION, 1))
        self.assertEqual((c.kind, c.class_index), (K.TRAIT_CLASS, 9))
        self.assertEqual((slot.attrs, slot.type_name, slot.value_index, slot.value_kind), (7, 99, 3, 0x42))
        code = abc.bodies[2].code
        self.assertEqual(code.hex(), "66e807" + "62ffffffff07" + "25ffff03" + "10640000" + "47")

    def test_unknown_trait_kind_writes_only_its_kind_byte(self):
        data = assemble_text(".script\n.trait 7 weird\n.trait 12 x final\n.end\n").data
        self.assertIn(bytes.fromhex("02" + "0107" + "021c"), data)  # count 2; kind 7; kind 12 with final


class Expectations(unittest.TestCase):
    def test_expect_lines_in_order(self):
        text = '; expect: a b\n  pushstring ";x" ; expect: two\n;expect:\n; expect:  spaced\n; expected: no\n'
        self.assertEqual(expectations(text), ["a b", "two", "", " spaced"])


if __name__ == "__main__":
    unittest.main()
