"""The writer's model, written and read back: every construct it supports,
pool interning, section layout and versions."""

import math
import random
import unittest

from tools.abcgen import constants as K
from tools.abcgen.encoding import DecodeError, EncodeError
from tools.abcgen.reader import read_abc, read_abc_with_layout
from tools.abcgen.writer import (
    PUBLIC,
    SECTIONS,
    AbcFile,
    ClassDef,
    ExceptionInfo,
    Metadata,
    MethodBody,
    MethodInfo,
    Multiname,
    MultinameEntry,
    MultinameL,
    Namespace,
    QName,
    RTQName,
    RTQNameL,
    Script,
    Trait,
    TypeName,
    package,
)


def everything(version=K.VERSION_46_16) -> AbcFile:
    """One block holding each kind of entry the format has."""
    abc = AbcFile(version=version)
    p = abc.pool
    for v in (0, -1, 1, -(1 << 31), (1 << 31) - 1, 127, 128):
        p.int(v)
    for v in (0, 1, (1 << 32) - 1, 1 << 31, (1 << 28) - 1, 1 << 28):
        p.uint(v)
    for v in (0.0, -0.0, 1.5, math.nan, math.inf, -math.inf, 5e-324, 1.7976931348623157e308):
        p.double(v)
    for s in ("", "plain", "héllo wörld", "日本語", "\U0001F600", "api\ue294", "\ue294\ue2e2", b"\xff\x00bad"):
        p.string(s)

    kinds = sorted(K.NAMESPACE_KINDS)
    spaces = [Namespace(k, "ns.%d" % k) for k in kinds] + [Namespace(K.NS_PACKAGE, None)]
    spaces += [Namespace(K.NS_PRIVATE, ""), Namespace(K.NS_PRIVATE, "", tag=1)]
    for ns in spaces:
        p.namespace(ns)
    p.nsset(spaces[:3])
    p.nsset([])

    t_int = p.multiname(QName(PUBLIC, "int"))
    t_obj = p.multiname(QName(PUBLIC, "Object"))
    vec = QName(package("__AS3__.vec"), "Vector")
    names = [
        QName(package("vexil.utils"), "Dictionary"),
        QName(PUBLIC, "x", attr=True),
        QName(PUBLIC, None),
        RTQName("r"),
        RTQName("r", attr=True),
        RTQNameL(),
        RTQNameL(attr=True),
        Multiname("m", tuple(spaces[:2])),
        Multiname("m", tuple(spaces[:2]), attr=True),
        MultinameL(tuple(spaces[1:3])),
        MultinameL(tuple(spaces[1:3]), attr=True),
        TypeName(vec, (QName(PUBLIC, "int"),)),
        TypeName(vec, (TypeName(vec, (QName(PUBLIC, "String"),)),)),
        TypeName(vec, (None,)),
    ]
    mn = [p.multiname(n) for n in names]
    p.append("multinames", MultinameEntry(K.MN_TYPENAME, base=mn[-1], params=(t_int, t_obj)))

    s = p.string
    meta = abc.add_metadata(Metadata(s("Meta"), [(s("key"), s("value")), (0, s("bare"))]))
    abc.add_metadata(Metadata(s("Empty")))

    plain = abc.add_method(MethodInfo())
    options = [
        (p.int(-5), K.CONST_INT),
        (p.uint(7), K.CONST_UINT),
        (p.double(2.5), K.CONST_DOUBLE),
        (s("def"), K.CONST_UTF8),
        (K.CONST_TRUE, K.CONST_TRUE),
        (K.CONST_FALSE, K.CONST_FALSE),
        (K.CONST_NULL, K.CONST_NULL),
        (0, K.CONST_UNDEFINED),
        (p.namespace(spaces[0]), K.CONST_PRIVATE_NS),
    ]
    full = abc.add_method(
        MethodInfo(
            param_types=[t_int] * 10,
            return_type=t_obj,
            name=s("full"),
            flags=K.METHOD_NEED_REST | K.METHOD_SET_DXNS,
            options=options,
            param_names=[s("p%d" % i) for i in range(10)],
        ).with_flags()
    )
    native = abc.add_method(MethodInfo(flags=K.METHOD_NATIVE | K.METHOD_NEED_ARGUMENTS | K.METHOD_IGNORE_REST))
    forced = abc.add_method(MethodInfo(flags=K.METHOD_HAS_OPTIONAL | K.METHOD_NEED_ACTIVATION))

    traits = [
        Trait(mn[0], K.TRAIT_SLOT, slot_id=1, type_name=t_int, value_index=p.int(3), value_kind=K.CONST_INT),
        Trait(mn[0], K.TRAIT_SLOT, slot_id=2),
        Trait(mn[0], K.TRAIT_CONST, attrs=K.ATTR_METADATA, slot_id=3, metadata=[meta, meta]),
        Trait(mn[0], K.TRAIT_METHOD, attrs=K.ATTR_FINAL | K.ATTR_OVERRIDE, disp_id=4, method=full),
        Trait(mn[0], K.TRAIT_GETTER, disp_id=5, method=plain),
        Trait(mn[0], K.TRAIT_SETTER, attrs=K.ATTR_METADATA, method=plain),  # metadata bit, empty list
        Trait(mn[0], K.TRAIT_CLASS, slot_id=6, class_index=0),
        Trait(mn[0], K.TRAIT_FUNCTION, slot_id=7, method=plain),
    ]
    abc.add_class(
        ClassDef(
            name=mn[0],
            super_name=t_obj,
            flags=K.CLASS_SEALED | K.CLASS_FINAL | K.CLASS_PROTECTED_NS,
            protected_ns=p.namespace(spaces[4]),
            interfaces=[mn[1], mn[2]],
            iinit=plain,
            itraits=traits,
            cinit=native,
            ctraits=traits[:2],
        )
    )
    abc.add_class(ClassDef(name=mn[1], flags=K.CLASS_INTERFACE, iinit=forced, cinit=plain))
    abc.add_script(Script(init=plain, traits=traits[6:]))
    abc.add_script(Script(init=full))
    abc.add_body(
        MethodBody(
            method=plain,
            max_stack=(1 << 30) - 1,
            local_count=3,
            init_scope_depth=2,
            max_scope_depth=9,
            code=bytes(range(256)),
            exceptions=[ExceptionInfo(0, 10, 20, t_obj, mn[0]), ExceptionInfo(1, 2, 3)],
            traits=traits[:3],
        )
    )
    abc.add_body(MethodBody(method=native))
    return abc


class RoundTrip(unittest.TestCase):
    def test_every_construct_reads_back_equal(self):
        for version in (K.VERSION_46_16, K.VERSION_47_12, 0, 0xFFFFFFFF):
            with self.subTest(version=hex(version)):
                abc = everything(version)
                data = abc.serialize()
                back = read_abc(data)
                self.assertEqual(back.pool, abc.pool)
                for part in ("version", "methods", "metadata", "classes", "scripts", "bodies"):
                    self.assertEqual(getattr(back, part), getattr(abc, part), part)
                self.assertEqual(back.serialize(), data)

    def test_version_words(self):
        self.assertEqual(AbcFile().serialize()[:4].hex(), "10002e00")
        self.assertEqual(AbcFile(version=K.VERSION_47_12).serialize()[:4].hex(), "0c002f00")
        self.assertEqual(AbcFile.version_word(46, 15), 0x002E000F)

    def test_empty_block(self):
        # Every table count 0, then the five section counts.
        self.assertEqual(AbcFile().serialize().hex(), "10002e00" + "00" * 12)

    def test_sections_tile_the_block(self):
        data, layout = everything().serialize_with_layout()
        self.assertEqual(list(layout), list(SECTIONS))
        ends = [layout[s] for s in SECTIONS]
        self.assertEqual(ends[0][0], 0)
        self.assertEqual(ends[-1][1], len(data))
        for (_, end), (start, _) in zip(ends, ends[1:]):
            self.assertEqual(end, start)
        self.assertEqual(read_abc_with_layout(data)[1], layout)


class ReaderOnDamagedBlocks(unittest.TestCase):
    def test_every_prefix_is_refused_with_its_offset(self):
        data = everything().serialize()
        for n in range(len(data)):
            with self.assertRaises(DecodeError, msg="prefix %d" % n):
                read_abc(data[:n])

    def test_damaged_bytes_fail_only_as_decode_errors(self):
        data = everything().serialize()
        rng = random.Random(7)
        for _ in range(300):
            damaged = bytearray(data)
            for _ in range(rng.randint(1, 4)):
                damaged[rng.randrange(len(damaged))] = rng.randrange(256)
            try:
                read_abc(bytes(damaged))
            except DecodeError:
                pass


class Interning(unittest.TestCase):
    def test_equal_requests_give_one_entry_in_first_request_order(self):
        abc = AbcFile()
        p = abc.pool
        a = p.multiname(QName(package("a.b"), "x"))
        self.assertEqual(p.strings, ["a.b", "x"])
        self.assertEqual(p.multiname(QName(package("a.b"), "x")), a)
        self.assertEqual(p.string("x"), 2)
        self.assertEqual(p.double(math.nan), p.double(float("nan")))
        self.assertNotEqual(p.double(0.0), p.double(-0.0))
        self.assertNotEqual(p.string(b"x"), p.string(b"\xff"))
        self.assertEqual(p.string(b"x"), 2)  # valid UTF-8 bytes intern as text

    def test_private_namespaces_are_distinct_only_by_tag(self):
        p = AbcFile().pool
        first = p.namespace(Namespace(K.NS_PRIVATE, "u"))
        self.assertEqual(p.namespace(Namespace(K.NS_PRIVATE, "u")), first)
        self.assertNotEqual(p.namespace(Namespace(K.NS_PRIVATE, "u", tag=1)), first)
        self.assertNotEqual(p.namespace(Namespace(K.NS_PACKAGE, "u")), first)

    def test_same_calls_same_bytes(self):
        self.assertEqual(everything().serialize(), everything().serialize())

    def test_counts(self):
        p = AbcFile().pool
        self.assertEqual(p.count("ints"), 0)
        p.int(5)
        self.assertEqual(p.count("ints"), 2)
        p.count_overrides["ints"] = 1000
        self.assertEqual(AbcFile(pool=p).serialize()[4:6].hex(), "e807")


class Refusals(unittest.TestCase):
    def test_inconsistent_models_are_refused(self):
        cases = [
            AbcFile(methods=[MethodInfo(options=[(0, 0)])]),
            AbcFile(methods=[MethodInfo(param_names=[1])]),
            AbcFile(scripts=[Script(0, [Trait(1, K.TRAIT_SLOT, metadata=[0])])]),
            AbcFile(scripts=[Script(0, [Trait(1, 16)])]),
            AbcFile(version=1 << 32),
        ]
        for abc in cases:
            with self.subTest(abc=abc), self.assertRaises(EncodeError):
                abc.serialize()
        p = AbcFile().pool
        p.append("multinames", MultinameEntry(0x42))
        with self.assertRaises(EncodeError):
            AbcFile(pool=p).serialize()
        p.multinames[0] = MultinameEntry(0x42, raw=b"\x01")
        self.assertTrue(AbcFile(pool=p).serialize().endswith(b"\x42\x01" + b"\x00" * 5))


if __name__ == "__main__":
    unittest.main()
