"""The declaration front end: parse and resolution errors with their lines,
pinned class indices, the dispatch-id and slot layout, the block it writes,
the generated C++ and the command line."""

import hashlib
import io
import os
import re
import shutil
import tempfile
import unittest
from contextlib import redirect_stderr

from tools.abcgen import constants as K
from tools.abcgen import dump, gen
from tools.abcgen.build import build
from tools.abcgen.decl import DeclError, load_dir, parse_text
from tools.abcgen.emit_cpp import Emitter
from tools.abcgen.library import B_CONST, B_GET, B_GETSET, B_METHOD, B_SET, B_VAR, Library
from tools.abcgen.reader import read_abc
from tools.abcgen.writer import QName

HERE = os.path.dirname(os.path.abspath(__file__))
TESTLIB = os.path.join(HERE, "fixtures", "testlib")
CORE = open(os.path.join(TESTLIB, "core.asd")).read()


def library(src: str, name="t") -> Library:
    """A library of the test library's core file and one more file."""
    return Library([parse_text(CORE, "core.asd"), parse_text(src, "x.asd")], [], name)


def generate(src: str):
    lib = library(src)
    built = build(lib)
    return lib, built, Emitter(lib, built, "t").files()


def cls(lib: Library, name: str):
    return next(c for c in lib.classes.values() if c.decl.name == name)


def member_ids(lib: Library, name: str):
    """{'name' or 'get name' or 'static name': (binding kind, id)} of a class's members."""
    c = cls(lib, name)
    out = {}
    for m in c.decl.members:
        key = ("static " if m.static else "") + {"getter": "get ", "setter": "set "}.get(m.kind, "") + m.name
        out[key] = c.ids[id(m)]
    return out


class ErrorsNameTheLine(unittest.TestCase):
    CASES = [
        # (declaration text, line, part of the message)
        ("package {\n class A {\n  var x:int\n }\n}", 4, "expected ';'"),
        ("package {\n class A {\n", 2, "class opened here is not closed"),
        ("package {\n class A {\n  function f(a:int = 1,\n    b:int):void;\n }\n}", 4, "without a default follows"),
        ("package {\n class A {\n  function f():void;\n  function f():void;\n }\n}", 4, "f is declared twice"),
        ("package {\n\n class A extends B {}\n}", 3, "unknown base class B"),
        ("package {\n class A {\n  override function f():void;\n }\n}", 3, "overrides nothing"),
        ("package {\n class A { public function f():void; }\n class B extends A {\n  public function f():void;\n }\n}", 4, "needs 'override'"),
        ("package {\n class A { public function get x():int; }\n class B extends A {\n  public function x():void;\n }\n}", 4, "cannot be redeclared"),
        ("package {\n class A { public function set v(x:int):void; }\n class B extends A {\n"
         "  override public function get v():int;\n }\n}", 4, "marked override but overrides nothing"),
        ("package {\n final class A {}\n class B extends A {}\n}", 3, "cannot extend the final class A"),
        ("package {\n interface I {}\n class B extends I {}\n}", 3, "cannot extend the interface I"),
        ("package {\n class A {}\n class B implements A {}\n}", 3, "A is not an interface"),
        ("package {\n class A {\n  public final function f():void;\n }\n class B extends A {\n  override public function f():void;\n }\n}", 6, "overrides a final method"),
        ("package {\n class A {\n  function get x():int;\n  function get x():int;\n }\n}", 4, "getter of x is declared twice"),
        ("package {\n class A {\n  var x:int;\n  function x():void;\n }\n}", 4, "x is declared twice"),
        ("package {\n class A {\n  function f():Foo;\n }\n}", 3, "unknown type Foo"),
        ("package {\n class A {\n  function f();\n }\n}", 3, "needs a return type"),
        ("package {\n class A {\n  var x:int = \"s\";\n }\n}", 3, "cannot default to a string"),
        ("package {\n class A {\n  var x:uint = -1;\n }\n}", 3, "does not fit a uint"),
        ("package {\n class A {\n  var x:Number = null;\n }\n}", 3, "cannot default to null"),
        ("package {\n class A {\n  var x:String = undefined;\n }\n}", 3, "cannot default to undefined"),
        ("package {\n class A {\n  ns1 function f():void;\n }\n}", 3, "unknown namespace ns1"),
        ("package {\n class A {\n  function f(...r:int):void;\n }\n}", 3, "rest parameter is an Array"),
        ("package {\n class A {\n  function set x(a:int, b:int):void;\n }\n}", 3, "exactly one parameter"),
        ("package {\n class A {\n  static override function f():void;\n }\n}", 3, "'override' does not apply|overrides nothing"),
        ("package {\n interface I {\n  var x:int;\n }\n}", 3, "cannot declare variables"),
        ("package {\n interface I { function m():void; }\n\n class A implements I {}\n}", 4, "does not implement m of I"),
        ("package {\n [index(9)]\n class A {}\n}", 3, "pinned class index 9 but the library has 3 classes"),
        ("package {\n [index(2)] class A {}\n [index(2)] class B {}\n}", 3, "class index 2 is pinned by A"),
        ("package {\n [index(2)] class A extends B {}\n class B {}\n}", 2, "comes before its base class B"),
        ("package {\n [index(\"x\")] class A {}\n}", 2, "takes one class index"),
        ("package {\n [native(bogus=\"1\")] class A {}\n}", 2, "unknown \\[native\\] item bogus"),
        ("package {\n [Bindable] class A {}\n}", 2, "unknown metadata \\[Bindable\\]"),
        ("package {\n class A {\n  [native(\"x\")]\n  native function f():void;\n }\n}", 3, "does not apply to a function"),
        ("package {\n class A {\n  native function f():void {\n   returnvoid\n  }\n }\n}", 3, "native function has no body"),
        ("package {\n class A {\n  [arguments]\n  function f(...r):void;\n }\n}", 4, "\\[arguments\\] belongs to a method without a rest"),
        ("package {\n class A {\n  [arguments]\n  native function f():void;\n }\n}", 4, "\\[arguments\\] belongs"),
        ("package {\n class A {\n  [API(659)]\n  public function f():void;\n }\n}", 3, "API number lies between 660 and 738"),
        ("package {\n class A {\n  [API(708)]\n  private function f():void;\n }\n}", 3, "marks a public"),
        ("package {\n class A {\n  function f():void {\n   pushbyte 1\n   nosuchop\n  }\n }\n}", 5, "unknown opcode"),
        ("package {\n class A {\n  function f():void {\n   .param int\n  }\n }\n}", 4, "the declaration gives the signature"),
        ("package {\n class A {\n  function f():void {\n   returnvoid\n", 3, "body opened here is not closed"),
        ("package {\n public var s:String = \"a\\q\";\n}", 2, "unknown escape"),
        ("package {\n public function print():void;\n}", 2, "print is declared twice"),
    ]

    def test_errors(self):
        for src, line, fragment in self.CASES:
            with self.subTest(src=src):
                with self.assertRaises(DeclError) as cm:
                    generate(src)
                self.assertEqual(cm.exception.filename, "x.asd")
                self.assertEqual(cm.exception.line, line, str(cm.exception))
                self.assertRegex(cm.exception.message, fragment)

    def test_a_method_marked_arguments_takes_the_arguments_vector(self):
        lib, built, files = generate("package {\n class A {\n  [arguments]\n  public function f(a:* = undefined):Number;\n }\n}")
        r = next(r for r in built.methods if r.display == "A.f")
        self.assertTrue(built.abc.methods[r.index].flags & K.METHOD_NEED_ARGUMENTS)
        self.assertFalse(built.abc.methods[r.index].flags & K.METHOD_NEED_REST)
        self.assertIn("double A_f(korvex::TestObject* self, Atom a, Atom* arguments, uint32_t argumentsCount, korvex::MethodEnv* env);", files["t_natives.h"].decode())
        self.assertIn("compiledAdapter<&compiled::A_f, true, korvex::NativeDefault::undefined()>", files["t_abc.cpp"].decode())

    def test_an_api_marked_name_ends_its_namespace_uri_with_the_version_mark(self):
        lib, built, files = generate('package {\n namespace N = "u";\n class A {\n  [API(708)]\n  N function f():void;\n  N function g():void;\n }\n}')
        abc = read_abc(built.data)
        pool = abc.pool
        a = next(c for c in abc.classes if pool.strings[pool.multinames[c.name - 1].name - 1] == "A")
        uris = {}
        for t in a.itraits:
            mn = pool.multinames[t.name - 1]
            uris[pool.strings[mn.name - 1]] = pool.strings[pool.namespaces[mn.ns - 1].name - 1]
        self.assertEqual(uris, {"f": "u\ue2c4", "g": "u"})
        self.assertIn("void A_N_f(", files["t_natives.h"].decode())

    def test_an_api_marked_package_function_ends_its_namespace_uri_with_the_version_mark(self):
        lib, built, files = generate("package p {\n [API(712)]\n public native function f():void;\n public native function g():void;\n}")
        abc = read_abc(built.data)
        pool = abc.pool
        uris = {}
        for t in abc.scripts[-1].traits:
            mn = pool.multinames[t.name - 1]
            uris[pool.strings[mn.name - 1]] = pool.strings[pool.namespaces[mn.ns - 1].name - 1]
        self.assertEqual(uris["f"], "p\ue2c8")
        self.assertEqual(uris["g"], "p")
        self.assertIn("void global_f(", files["t_natives.h"].decode())

    def test_object_and_class_must_be_declared_somewhere(self):
        with self.assertRaises(DeclError) as cm:
            Library([parse_text("package {\n class A {}\n}", "x.asd")], [], "t")
        self.assertIn("class Object is not declared", cm.exception.message)
        self.assertEqual(cm.exception.line, 2)

    def test_unreadable_folder_and_empty_folder(self):
        with tempfile.TemporaryDirectory() as d:
            with self.assertRaises(DeclError):
                gen.generate(os.path.join(d, "missing"), "t")
            with self.assertRaisesRegex(DeclError, "no \\*.asd"):
                gen.generate(d, "t")
            with open(os.path.join(d, "bad.asd"), "wb") as f:
                f.write(b"package { \xff }")
            with self.assertRaisesRegex(DeclError, "cannot read"):
                gen.generate(d, "t")


class ClassIndices(unittest.TestCase):
    def test_pinned_classes_take_their_index_and_the_rest_fill_in_order(self):
        lib = library("package {\n class A {}\n [index(2)] class B {}\n class C {}\n}")
        self.assertEqual([c.decl.name for c in lib.by_index], ["Object", "Class", "B", "A", "C"])

    def test_pinned_index_must_respect_base_order(self):
        lib = library("package {\n [index(4)] class B extends A {}\n [index(3)] class A {}\n class C {}\n}")
        self.assertEqual([c.decl.name for c in lib.by_index], ["Object", "Class", "C", "A", "B"])


class Layout(unittest.TestCase):
    """Dispatch ids and slot indices as the VM's bindings builder numbers them."""

    @classmethod
    def setUpClass(cls):
        cls.lib = Library(load_dir(TESTLIB), [], "testlib")

    def test_slots_in_declaration_order_after_the_base(self):
        ids = member_ids(self.lib, "Probe")
        self.assertEqual([ids[n] for n in ("flag", "ratio", "label", "count", "any")], [(B_VAR, i) for i in range(5)])
        self.assertEqual(ids["static LIMIT"], (B_CONST, 0))

    def test_methods_continue_from_the_base_and_overrides_reuse_ids(self):
        probe, sub = member_ids(self.lib, "Probe"), member_ids(self.lib, "SubProbe")
        # Object's one method takes id 0; a getter/setter pair reserves two ids, getter first.
        self.assertEqual(probe["area"], (B_METHOD, 1))
        self.assertEqual(probe["get size"], (B_GET, 4))
        self.assertEqual(probe["set size"], (B_SET, 5))
        self.assertEqual(cls(self.lib, "Probe").instance.table[("size", self.pub())][0], B_GETSET)
        self.assertEqual(sub["area"], probe["area"])
        self.assertEqual(sub["hidden"], probe["hidden"])  # through the protected namespaces
        self.assertEqual(sub["extra"], (B_METHOD, cls(self.lib, "Probe").instance.method_count))

    def test_static_members_build_on_class_and_globals_on_object(self):
        class_count = cls(self.lib, "Class").instance.method_count
        self.assertEqual(member_ids(self.lib, "Probe")["static make"], (B_METHOD, class_count))
        print_ = next(g for g in self.lib.globals if g.member.name == "print")
        self.assertEqual(print_.binding, (B_METHOD, cls(self.lib, "Object").instance.method_count))
        self.assertEqual(self.lib.class_slots, {i: i for i in range(7)})

    def test_accessor_over_a_base_accessor(self):
        lib = library(
            "package {\n class A {\n  public function set v(x:int):void;\n  public function get w():int;\n }\n"
            " class B extends A {\n  public function get v():int;\n  override public function get w():int;\n }\n}"
        )
        a, b = member_ids(lib, "A"), member_ids(lib, "B")
        self.assertEqual(b["get v"], (B_GET, a["set v"][1] - 1))  # the pair the setter reserved
        self.assertEqual(b["get w"], a["get w"])
        self.assertEqual(cls(lib, "B").instance.table[("v", self.pub())], (B_GETSET, a["set v"][1] - 1))

    def test_imported_bases_give_the_starting_counts(self):
        other = parse_text("package ext {\n import probes.Probe;\n public class Ext extends Probe {\n"
                           "  public var more:int;\n  public native function go():void;\n }\n}", "ext.asd")
        lib = Library([other], load_dir(TESTLIB), "ext")
        probe = cls(lib, "Probe").instance
        self.assertEqual(member_ids(lib, "Ext"), {"more": (B_VAR, probe.slot_count), "go": (B_METHOD, probe.method_count)})
        built = build(lib)
        abc = read_abc(built.data)
        self.assertEqual(len(abc.classes), 1)  # only this library's classes are written
        self.assertEqual([c.index for c in lib.by_index], [0])

    @staticmethod
    def pub():
        from tools.abcgen.writer import PUBLIC

        return PUBLIC


class Block(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = Library(load_dir(TESTLIB), [], "testlib")
        cls.built = build(cls.lib)
        cls.abc = read_abc(cls.built.data)

    def method(self, display):
        return next(r for r in self.built.methods if r.display == display)

    def test_method_kinds(self):
        bodies = {b.method for b in self.abc.bodies}
        for display, native, body in [
            ("Probe.add", True, False),
            ("Probe.twice", False, False),  # compiled: neither native nor bytecode
            ("Probe.one", False, True),
            ("Probe.Probe", False, True),  # the default constructor
            ("IShape.area", False, False),
            ("print", True, False),
        ]:
            with self.subTest(display):
                r = self.method(display)
                self.assertEqual(bool(self.abc.methods[r.index].flags & K.METHOD_NATIVE), native)
                self.assertEqual(r.index in bodies, body)

    def test_signatures_carry_defaults_and_rest(self):
        p = self.built.abc.pool
        add = self.abc.methods[self.method("Probe.add").index]
        self.assertEqual(add.options, [(p.int(-1), K.CONST_INT)])
        greet = self.abc.methods[self.method("Probe.greet").index]
        self.assertTrue(greet.flags & K.METHOD_NEED_REST)
        self.assertEqual(greet.options, [(p.string("world"), K.CONST_UTF8), (K.CONST_FALSE, K.CONST_FALSE)])
        limit = next(t for t in self.abc.classes[3].ctraits if t.kind == K.TRAIT_CONST)
        self.assertEqual((limit.value_index, limit.value_kind), (p.uint(4000000000), K.CONST_UINT))

    def test_script_creates_every_class_and_holds_the_globals(self):
        self.assertEqual(len(self.abc.scripts), 1)
        traits = self.abc.scripts[0].traits
        self.assertEqual([t.class_index for t in traits if t.kind == K.TRAIT_CLASS], list(range(7)))
        self.assertEqual(self.abc.scripts[0].init, len(self.abc.methods) - 1)
        flags = [c.flags for c in self.abc.classes]
        self.assertTrue(flags[2] & K.CLASS_INTERFACE)
        self.assertFalse(flags[0] & K.CLASS_SEALED)  # Object is dynamic
        self.assertTrue(flags[4] & K.CLASS_FINAL)

    def test_output_is_deterministic(self):
        one = gen.generate(TESTLIB, "testlib")
        two = gen.generate(TESTLIB, "testlib")
        self.assertEqual(one, two)
        self.assertEqual(one["testlib.abc"], self.built.data)


class ScriptPerFile(unittest.TestCase):
    """One script per declaration file: traits and class creation in declaration order, slots per script,
    the last file's script the entry; a namespace with a visibility is a constant of its script."""

    FIRST = ("package {\n public function f():void;\n"
             " [index(3)] public class B {}\n public const K:int = 2;\n [index(2)] public class A {}\n}\n")
    SECOND = 'package {\n public namespace NS = "urn:x";\n public class C extends A {}\n}\n'

    @classmethod
    def setUpClass(cls):
        files = [parse_text(CORE, "a_core.asd"), parse_text(cls.FIRST, "b.asd"), parse_text(cls.SECOND, "c.asd")]
        cls.lib = Library(files, [], "t", script_per_file=True)
        cls.built = build(cls.lib)
        cls.abc = read_abc(cls.built.data)

    def names(self, script):
        pool = self.abc.pool
        return [pool.strings[pool.multinames[t.name - 1].name - 1] for t in self.abc.scripts[script].traits]

    def test_traits_follow_the_declaration_order(self):
        self.assertEqual(len(self.abc.scripts), 3)
        self.assertEqual(self.names(0), ["Object", "Class", "print"])
        self.assertEqual(self.names(1), ["f", "B", "K", "A"])
        self.assertEqual(self.names(2), ["NS", "C"])
        ns = self.abc.scripts[2].traits[0]
        self.assertEqual(ns.kind, K.TRAIT_CONST)
        self.assertEqual(ns.value_kind, K.CONST_NAMESPACE)
        pool = self.abc.pool
        self.assertEqual(pool.strings[pool.namespaces[ns.value_index - 1].name - 1], "urn:x")

    def test_slots_restart_per_script_and_the_last_script_is_the_entry(self):
        base = cls(self.lib, "Object").instance.slot_count
        self.assertEqual(self.lib.class_slots[3], base)  # B, after the method f
        self.assertEqual(self.lib.class_slots[2], base + 2)  # A, after K
        self.assertEqual(self.lib.class_slots[4], base + 1)  # C, after NS
        self.assertEqual(self.built.script_init, self.abc.scripts[2].init)
        inits = [r for r in self.built.methods if r.role == "script"]
        self.assertEqual([r.script for r in inits], [0, 1, 2])

    def test_each_initializer_creates_its_own_classes_in_declaration_order(self):
        bodies = {b.method: b for b in self.abc.bodies}
        names = dump.Names(self.abc.pool)
        for script, expected in [(0, [0, 1]), (1, [3, 2]), (2, [4])]:
            lines = dump.disassemble(bodies[self.abc.scripts[script].init].code, names)
            found = [int(re.search(r"newclass\s+#?(\d+)", l).group(1)) for l in lines if "newclass" in l]
            self.assertEqual(found, expected, script)

    def test_a_namespace_definition_needs_a_visibility_of_its_own(self):
        with self.assertRaisesRegex(DeclError, "public or internal, not private"):
            parse_text('package {\n private namespace N = "u";\n}\n', "x.asd")
        plain = parse_text('package {\n namespace N = "u";\n}\n', "x.asd")
        self.assertEqual(plain.functions, [])


class Cxx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files = gen.generate(TESTLIB, "testlib")
        cls.lib = Library(load_dir(TESTLIB), [], "testlib")
        cls.built = build(cls.lib)

    def text(self, name):
        return self.files[name].decode()

    def constant(self, header, name):
        m = re.search(r"constexpr u?int32_t %s = (-?\d+);" % name, self.text(header))
        self.assertIsNotNone(m, name)
        return int(m.group(1))

    def test_record_digest_is_the_sha1_of_the_block(self):
        digest = hashlib.sha1(self.files["testlib.abc"]).digest()
        self.assertIn("{%s}" % ", ".join("0x%02x" % b for b in digest), self.text("testlib_abc.cpp"))

    def test_native_table_rows_in_method_order_with_terminator(self):
        rows = re.findall(r"^    \{0, 0, \{\.(word|number) = &korvex::nativeThunk<&natives::(\w+), (?:true|false)[^}]*\}, (\d+), 0\}", self.text("testlib_tables.cpp"), re.M)
        natives = [r for r in self.built.methods if r.kind == "native"]
        self.assertEqual([int(i) for _, _, i in rows], [r.index for r in natives])
        self.assertEqual(dict((n, f) for f, n, _ in rows)["Probe_area"], "number")
        self.assertIn("{0, 0, {nullptr}, -1, 0},\n};", self.text("testlib_tables.cpp"))
        self.assertIn("{nullptr, -1, 0, 0, 0, 0, 0, 0, 0, 0},\n};", self.text("testlib_tables.cpp"))

    def test_id_header_matches_the_layout(self):
        h = "testlib_ids.h"
        self.assertEqual(self.constant(h, "kClass_SubProbe"), 4)
        self.assertEqual(self.constant(h, "kDisp_Probe_get_size"), 4)
        self.assertEqual(self.constant(h, "kDisp_Probe_set_size"), 5)
        self.assertEqual(self.constant(h, "kSlot_Probe_any"), 4)
        self.assertEqual(self.constant(h, "kMethodCount"), len(self.built.abc.methods))
        pool = self.built.abc.pool
        self.assertEqual(self.constant(h, "kString_world"), pool.strings.index("world") + 1)
        self.assertEqual(self.constant(h, "kName_Probe_add") - 1, [i for i, e in enumerate(pool.multinames) if e.name == pool.strings.index("add") + 1][0])

    def test_prototypes_are_typed(self):
        h = self.text("testlib_natives.h")
        self.assertIn("int32_t Probe_add(korvex::ProbeObject* self, int32_t a, int32_t b);", h)
        self.assertIn("korvex::String* Probe_greet(korvex::ProbeObject* self, korvex::String* name, bool loud, Atom* more, uint32_t moreCount);", h)
        self.assertIn("korvex::ProbeObject* Probe_static_make(korvex::ProbeClass* self, int32_t n);", h)
        self.assertIn("double Probe_twice(korvex::ProbeObject* self, double x, korvex::MethodEnv* env);", h)
        self.assertIn("void SubProbe_extra(korvex::ProbeObject* self);", h)  # inherited native instance type

    def test_thunks_carry_rest_and_defaults(self):
        t = self.text("testlib_tables.cpp")
        world = self.built.abc.pool.strings.index("world") + 1
        self.assertIn("nativeThunk<&natives::Probe_add, false, korvex::NativeDefault::integer(-1)>", t)
        self.assertIn("nativeThunk<&natives::Probe_greet, true, korvex::NativeDefault::string(%d), korvex::NativeDefault::boolean(false)>" % world, t)
        self.assertIn("compiledAdapter<&compiled::Probe_twice, false>", self.text("testlib_abc.cpp"))

    def test_every_fallback_is_weak_and_names_the_member(self):
        for line in self.text("testlib_fallbacks.cpp").splitlines():
            if "raiseNotImplemented(\"" in line:
                self.assertTrue(line.startswith("[[gnu::weak"), line)
        self.assertIn('raiseNotImplemented("Probe.get size")', self.text("testlib_fallbacks.cpp"))

    def test_native_fallbacks_sit_in_their_section_and_every_native_is_in_the_address_table(self):
        f = self.text("testlib_fallbacks.cpp")
        natives = [l for l in f.splitlines() if l.startswith('[[gnu::weak, gnu::section("testlib_fallbacks")]]')]
        self.assertTrue(natives)
        self.assertIn('{"Probe.get size", reinterpret_cast<const void*>(&natives::Probe_get_size)},', f)
        self.assertIn("__start_testlib_fallbacks", f)
        h = self.text("testlib_fallbacks.h")
        self.assertIn("bool isNativeFallback(const void* address);", h)

    def test_colliding_cxx_names_are_an_error(self):
        lib = library("package {\n class A {\n  public static native function x():void;\n"
                      "  public native function static_x():void;\n }\n}")
        with self.assertRaisesRegex(DeclError, "both map to the C\\+\\+ name A_static_x") as cm:
            Emitter(lib, build(lib), "t")
        self.assertEqual(cm.exception.line, 4)


class CommandLine(unittest.TestCase):
    def test_writes_the_outputs_and_keeps_unchanged_files(self):
        with tempfile.TemporaryDirectory() as out:
            self.assertEqual(gen.main(["--decl", TESTLIB, "--out", out, "--name", "testlib"]), 0)
            self.assertEqual(sorted(os.listdir(out)), sorted("testlib" + s for s in gen.OUTPUT_SUFFIXES))
            path = os.path.join(out, "testlib_ids.h")
            os.utime(path, (1, 1))
            self.assertEqual(gen.main(["--decl", TESTLIB, "--out", out, "--name", "testlib"]), 0)
            self.assertEqual(os.stat(path).st_mtime, 1)

    def test_errors_exit_1_with_file_and_line(self):
        with tempfile.TemporaryDirectory() as d:
            shutil.copy(os.path.join(TESTLIB, "core.asd"), d)
            with open(os.path.join(d, "x.asd"), "w") as f:
                f.write("package {\n class A {\n  var x:int\n }\n}\n")
            err = io.StringIO()
            with redirect_stderr(err):
                self.assertEqual(gen.main(["--decl", d, "--out", os.path.join(d, "out"), "--name", "t"]), 1)
            self.assertRegex(err.getvalue(), r"x\.asd:4: expected ';'")
            self.assertFalse(os.path.exists(os.path.join(d, "out")))
            with redirect_stderr(io.StringIO()):
                self.assertEqual(gen.main(["--decl", d, "--out", d, "--name", "not-a-name"]), 1)


if __name__ == "__main__":
    unittest.main()


class WrittenInitializersAndClosures(unittest.TestCase):
    """Declarations without traits: closure bodies, a compiled class initializer and a compiled script
    initializer; the method counts by implementation and the layout table of the id header."""

    SRC = ("package {\n function $init():void;\n"
           " public class P {\n  static function $cinit():void;\n  public function m():int;\n"
           "  closure function f(a:int = 1):*;\n  closure function g():void {\n   returnvoid\n  }\n }\n}\n")

    @classmethod
    def setUpClass(cls):
        files = [parse_text(CORE, "a_core.asd"), parse_text(cls.SRC, "b.asd")]
        cls.lib = Library(files, [], "t", script_per_file=True)
        cls.built = build(cls.lib)
        cls.abc = read_abc(cls.built.data)
        cls.files = Emitter(cls.lib, cls.built, "t").files()

    def record(self, display):
        return next(r for r in self.built.methods if r.display == display)

    def test_no_traits_but_methods_of_the_block(self):
        p = cls(self.lib, "P")
        self.assertEqual([m.name for m in p.decl.members], ["m"])
        self.assertEqual(member_ids(self.lib, "P"), {"m": (B_METHOD, cls(self.lib, "Object").instance.method_count)})
        bodies = {b.method for b in self.abc.bodies}
        for display, kind, role in [("P.f", "compiled", "closure"), ("P.g", "bytecode", "closure"),
                                    ("P$cinit", "compiled", "cinit"), ("t$init1", "compiled", "script"),
                                    ("t$init0", "bytecode", "script")]:
            with self.subTest(display):
                r = self.record(display)
                self.assertEqual((r.kind, r.role), (kind, role))
                self.assertEqual(r.index in bodies, kind == "bytecode")
        self.assertEqual(self.abc.classes[cls(self.lib, "P").index].cinit, self.record("P$cinit").index)
        self.assertEqual(self.abc.scripts[1].init, self.record("t$init1").index)

    def test_cxx_names_receivers_and_counts(self):
        natives = self.files["t_natives.h"].decode()
        self.assertIn("Atom P_closure_f(Atom self, int32_t a, korvex::MethodEnv* env);", natives)
        self.assertIn("void P_classInit(korvex::ClassClosure* self, korvex::MethodEnv* env);", natives)
        self.assertIn("void global_scriptInit1(korvex::ScriptObject* self, korvex::MethodEnv* env);", natives)
        ids = self.files["t_ids.h"].decode()
        kinds = [r.kind for r in self.built.methods]
        for label, kind in [("Native", "native"), ("Compiled", "compiled"), ("Bytecode", "bytecode"),
                            ("DeclarationOnly", "interface")]:
            self.assertIn("k%sMethodCount = %d;" % (label, kinds.count(kind)), ids)
        self.assertIn("kMethod_P_closure_f = %d;" % self.record("P.f").index, ids)

    def test_layout_table_lists_every_trait(self):
        ids = self.files["t_ids.h"].decode()
        table = ids[ids.index("kLayout[] = {"):]
        rows = re.findall(r"\{(-?\d+), (\d+), (\d+), (\d+), (\d+)\}", table[:table.index("};")])
        self.assertEqual(rows[-1], ("-1", "0", "0", "0", "0"))
        p = cls(self.lib, "P")
        name = self.built.abc.pool.multiname(QName(self.lib.member_ns(p, p.decl.members[0]), "m"))
        self.assertIn((str(p.index), "0", "2", str(name), str(member_ids(self.lib, "P")["m"][1])), rows)

    def test_interface_initializer_and_the_script_classes_table(self):
        # An interface's class initializer may be written too; the id header lists each script's classes
        # in creation order with the multiname of the slot each is bound to.
        src = ("package {\n public interface I {\n  static function $cinit():void;\n  function m():void;\n }\n"
               " public class A implements I {\n  public function m():void;\n }\n}\n")
        files = [parse_text(CORE, "a_core.asd"), parse_text(src, "b.asd")]
        lib = Library(files, [], "t", script_per_file=True)
        built = build(lib)
        r = next(r for r in built.methods if r.display == "I$cinit")
        self.assertEqual((r.kind, r.role), ("compiled", "cinit"))
        out = Emitter(lib, built, "t").files()
        self.assertIn("void I_classInit(korvex::ClassClosure* self, korvex::MethodEnv* env);", out["t_natives.h"].decode())
        ids = out["t_ids.h"].decode()
        table = ids[ids.index("kScriptClasses[] = {"):]
        rows = [tuple(map(int, row)) for row in re.findall(r"\{(-?\d+), (-?\d+), (\d+)\}", table[:table.index("};")])]
        script1 = [(c, n) for s, c, n in rows if s == 1]
        self.assertEqual(script1, [(cls(lib, x).index, built.abc.pool.multiname(cls(lib, x).qname)) for x in ("I", "A")])
        self.assertEqual(rows[-1], (-1, -1, 0))

    def test_misdeclared_initializers_are_errors(self):
        for src, message in [
            ("package {\n function $init():int;\n}\n", "function \\$init\\(\\):void"),
            ("package {\n public class Q {\n  function $cinit():void;\n }\n}\n", "static function \\$cinit"),
            ("package {\n public class Q {\n  static closure function f():void;\n }\n}\n", "plain function"),
            ("package {\n public interface J {\n  function $cinit():void;\n }\n}\n", "static function \\$cinit"),
        ]:
            with self.subTest(src):
                with self.assertRaisesRegex(DeclError, message):
                    parse_text(src, "x.asd")
