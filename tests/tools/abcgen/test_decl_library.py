"""Declaration features of the larger libraries: a declaration folder with subfolders and its committed
script order, several classes and definitions per script, API and Version marks on every kind of
definition, untyped constants, declared metadata in the block, construct rules and class index pins."""

import os
import tempfile
import unittest

from tools.abcgen import constants as K
from tools.abcgen import gen
from tools.abcgen.decl import DeclError, declaration_files
from tools.abcgen.reader import read_abc

HERE = os.path.dirname(os.path.abspath(__file__))
CORE = open(os.path.join(HERE, "fixtures", "testlib", "core.asd")).read()
MARK = 0xE294


def write_tree(root: str, files: dict):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def generate(files: dict, script_per_file=True, **options):
    """The generator's outputs for a folder of the test core plus the given files (relative path -> text)."""
    with tempfile.TemporaryDirectory() as d:
        write_tree(d, dict({"core.asd": CORE}, **files))
        out = gen.generate(d, "t", script_per_file=script_per_file, **options)
        return read_abc(out["t.abc"]), {k: v.decode() if not k.endswith(".abc") else v for k, v in out.items()}


def fails(files: dict, script_per_file=True, **options):
    """(file name relative to the folder, line, message) of the error the generator raises."""
    with tempfile.TemporaryDirectory() as d:
        write_tree(d, dict({"core.asd": CORE}, **files))
        try:
            gen.generate(d, "t", script_per_file=script_per_file, **options)
        except DeclError as e:
            return os.path.relpath(e.filename, d), e.line, e.message
    raise AssertionError("no error")


class Pool:
    def __init__(self, abc):
        self.abc, self.p = abc, abc.pool

    def string(self, i):
        return self.p.strings[i - 1] if i else None

    def ns(self, i):
        e = self.p.namespaces[i - 1]
        return self.string(e.name)

    def name(self, mn_index):
        """(name, [namespace URIs]) of a multiname."""
        e = self.p.multinames[mn_index - 1]
        if e.kind == K.MN_QNAME:
            return self.string(e.name), [self.ns(e.ns)]
        return self.string(e.name), [self.ns(n) for n in self.p.nssets[e.nsset - 1]]

    def class_named(self, name):
        return next(c for c in self.abc.classes if self.name(c.name)[0] == name)

    def trait(self, traits, name):
        return next(t for t in traits if self.name(t.name)[0] == name)

    def script_classes(self):
        return [[self.name(t.name)[0] for t in s.traits if t.kind == K.TRAIT_CLASS] for s in self.abc.scripts]

    def metadata(self, trait):
        out = []
        for i in trait.metadata:
            m = self.abc.metadata[i]
            out.append((self.string(m.name), [(self.string(k), self.string(v)) for k, v in m.items]))
        return out


def versioned(uri, api):
    return uri + chr(MARK + api - 660)


class FolderAndScriptOrder(unittest.TestCase):
    FILES = {
        "geom/point.asd": "package vexil.geom {\n public class Point {}\n public class Rectangle {}\n public function f():void;\n}\n",
        "events/event.asd": "package vexil.events {\n public class Event {}\n public class Sub extends Event {}\n}\n",
        "events/deep/tail.asd": "package vexil.events {\n public class Tail {}\n}\n",
    }

    def test_without_an_order_file_subfolders_load_by_relative_path(self):
        with tempfile.TemporaryDirectory() as d:
            write_tree(d, dict({"core.asd": CORE}, **self.FILES))
            rel = [os.path.relpath(p, d) for p in declaration_files(d)]
        self.assertEqual(rel, ["core.asd", "events/deep/tail.asd", "events/event.asd", "geom/point.asd"])

    def test_the_order_file_gives_the_scripts_and_the_free_class_indices(self):
        order = "# block order\ncore.asd\n\ngeom/point.asd   # geometry first\nevents/event.asd\nevents/deep/tail.asd\n"
        abc, files = generate(dict(self.FILES, **{"scripts.order": order}))
        pool = Pool(abc)
        self.assertEqual(pool.script_classes(), [["Object", "Class"], ["Point", "Rectangle"], ["Event", "Sub"], ["Tail"]])
        self.assertEqual([pool.name(c.name)[0] for c in abc.classes], ["Object", "Class", "Point", "Rectangle", "Event", "Sub", "Tail"])
        # Several definitions per script: the package-level function sits in its file's script.
        self.assertIn("f", [pool.name(t.name)[0] for t in abc.scripts[1].traits])
        # The last listed file is the entry script.
        self.assertIn("kScriptInit = %d;" % abc.scripts[-1].init, files["t_ids.h"])

    def test_one_script_keeps_the_file_order_for_the_class_indices_and_runs_repeat_exactly(self):
        order = "core.asd\nevents/event.asd\ngeom/point.asd\nevents/deep/tail.asd\n"
        files = dict(self.FILES, **{"scripts.order": order})
        abc, first = generate(files, script_per_file=False)
        pool = Pool(abc)
        self.assertEqual(pool.script_classes(), [["Object", "Class", "Event", "Sub", "Point", "Rectangle", "Tail"]])
        self.assertEqual(generate(files, script_per_file=False)[1], first)

    def test_order_file_errors_name_its_line(self):
        cases = [
            ("core.asd\ngeom/point.asd\nevents/event.asd\ngeom/point.asd\nevents/deep/tail.asd\n", 4, "geom/point.asd is listed twice \\(first on line 2\\)"),
            ("core.asd\ngeom/pont.asd\n", 2, "geom/pont.asd is not a declaration file"),
            ("core.asd\ngeom/point.asd\nevents/event.asd\n", 4, "events/deep/tail.asd is not listed"),
        ]
        for order, line, message in cases:
            with self.subTest(order=order):
                where, got_line, got = fails(dict(self.FILES, **{"scripts.order": order}))
                self.assertEqual((where, got_line), ("scripts.order", line))
                self.assertRegex(got, message)


class ApiAndVersionMarks(unittest.TestCase):
    SRC = (
        "package vexil.events {\n"
        " [API(682)]\n"
        " public class Worker {\n"
        "  [API(669)] public static const SEARCH:String = \"search\";\n"
        "  [API(670)] public var v:int;\n"
        "  [API(662, 663)] public native function get domainMemory():Object;\n"
        "  [API(662, 663)] public native function set domainMemory(m:Object):void;\n"
        "  public static const PLAIN:int = 1;\n"
        " }\n"
        " public class User extends Worker {}\n"
        " [API(700)] public var g:int;\n"
        "}\n"
    )

    def test_classes_constants_and_variables_carry_the_version_mark(self):
        abc, files = generate({"w.asd": self.SRC})
        pool = Pool(abc)
        worker = pool.class_named("Worker")
        self.assertEqual(pool.name(worker.name), ("Worker", [versioned("vexil.events", 682)]))
        script = abc.scripts[-1]
        self.assertEqual(pool.name(pool.trait(script.traits, "Worker").name)[1], [versioned("vexil.events", 682)])
        self.assertEqual(pool.name(pool.trait(script.traits, "g").name)[1], [versioned("vexil.events", 700)])
        self.assertEqual(pool.name(pool.class_named("User").super_name), pool.name(worker.name))
        self.assertEqual(pool.name(pool.trait(worker.ctraits, "SEARCH").name)[1], [versioned("", 669)])
        self.assertEqual(pool.name(pool.trait(worker.ctraits, "PLAIN").name)[1], [""])
        self.assertEqual(pool.name(pool.trait(worker.itraits, "v").name)[1], [versioned("", 670)])

    def test_an_accessor_pair_marked_at_two_versions_is_one_binding_as_the_vm_binds_it(self):
        src = ('package p {\n public class C {\n  [API(668)] public native function get a():Boolean;\n'
               '  [API(671)] public function set a(v:Boolean):void;\n  public native function b():void;\n'
               '  [API(662)] public native function get c():int;\n  public native function set c(v:int):void;\n }\n}\n')
        _, files = generate({"c.asd": src})
        ids = files["t_ids.h"]
        get_a = int(ids.split("kDisp_C_get_a = ")[1].split(";")[0])
        self.assertIn("kDisp_C_set_a = %d;" % (get_a + 1), ids)
        self.assertIn("kDisp_C_b = %d;" % (get_a + 2), ids)
        # An unmarked setter is an earlier version than the getter's: the VM keeps them apart.
        self.assertIn("kDisp_C_set_c = %d;" % (get_a + 6), ids)

    def test_two_api_numbers_name_the_trait_over_a_namespace_set(self):
        abc, files = generate({"w.asd": self.SRC})
        pool = Pool(abc)
        worker = pool.class_named("Worker")
        get, set_ = [t for t in worker.itraits if pool.name(t.name)[0] == "domainMemory"]
        self.assertEqual(get.name, set_.name)
        self.assertEqual(pool.p.multinames[get.name - 1].kind, K.MN_MULTINAME)
        self.assertEqual(pool.name(get.name)[1], [versioned("", 662), versioned("", 663)])
        # One accessor pair: two dispatch ids after Object's one, and the layout table names the trait's own
        # multiname.
        self.assertIn("kDisp_Worker_get_domainMemory = 1;", files["t_ids.h"])
        self.assertIn("kDisp_Worker_set_domainMemory = 2;", files["t_ids.h"])
        self.assertIn("{2, 0, 3, %d, 1},\n    {2, 0, 4, %d, 2}," % (get.name, get.name), files["t_ids.h"])
        self.assertIn("kName_Worker_domainMemory = %d;" % get.name, files["t_ids.h"])

    def test_versions_map_to_their_api_numbers(self):
        for version, api in (("10", 662), ("10.0.32", 665), ("10.1", 667), ("tarro2.0", 668)):
            for marks in ('[Version("%s")]' % version, '[API(%d)] [Version("%s")]' % (api, version)):
                with self.subTest(marks=marks):
                    abc, _ = generate({"v.asd": "package p {\n %s public class C {\n  %s public const K:int = 1;\n }\n}\n" % (marks, marks)})
                    pool = Pool(abc)
                    c = pool.class_named("C")
                    self.assertEqual(pool.name(c.name)[1], [versioned("p", api)])
                    self.assertEqual(pool.name(pool.trait(c.itraits, "K").name)[1], [versioned("", api)])

    def test_mark_errors(self):
        cases = [
            ('package {\n class A {\n  [Version("9")] public var x:int;\n }\n}', 3, "names one of the releases"),
            ('package {\n class A {\n  [API(667)] [Version("10")] public var x:int;\n }\n}', 3, "is API 662"),
            ('package {\n class A {\n  [API(662)] [API(663)] public var x:int;\n }\n}', 3, "\\[API\\] given twice"),
            ('package {\n class A {\n  [API(662, 662)] public function f():void;\n }\n}', 3, "two different"),
            ('package {\n class A {\n  [API(662)] private var x:int;\n }\n}', 3, "marks a public"),
            ('package {\n [API(662, 663)]\n public class A {}\n}', 2, "takes one API number"),
            ('package {\n [API(662)]\n class A {}\n}', 2, "marks a public"),
            ('package {\n class A {\n  [API(800)] public const x:int = 1;\n }\n}', 3, "between 660 and 738"),
        ]
        for src, line, message in cases:
            with self.subTest(src=src):
                where, got_line, got = fails({"x.asd": src})
                self.assertEqual((where, got_line), ("x.asd", line), got)
                self.assertRegex(got, message)


class ConstantsAndMetadata(unittest.TestCase):
    def test_untyped_constants_keep_their_values(self):
        src = ('package p {\n public class Trace {\n  public static const FILE = 1;\n  public static const NAME = "n";\n'
               '  public static const HALF = 0.5;\n  public static const ON = true;\n  public static const TYPED:int = 2;\n }\n}\n')
        abc, _ = generate({"t.asd": src})
        pool = Pool(abc)
        c = pool.class_named("Trace")
        got = {}
        for t in c.ctraits:
            self.assertEqual(t.kind, K.TRAIT_CONST)
            got[pool.name(t.name)[0]] = (t.type_name, t.value_kind)
        self.assertEqual(got["FILE"], (0, K.CONST_INT))
        self.assertEqual(got["NAME"], (0, K.CONST_UTF8))
        self.assertEqual(got["HALF"], (0, K.CONST_DOUBLE))
        self.assertEqual(got["ON"], (0, K.CONST_TRUE))
        self.assertNotEqual(got["TYPED"][0], 0)
        trace = pool.trait(c.ctraits, "FILE")
        self.assertEqual(pool.p.ints[trace.value_index - 1], 1)

    def test_declared_metadata_is_written_and_the_generators_own_is_not(self):
        src = (
            "package p {\n"
            ' [native(cls="SClass", instance="SObject", construct="native")]\n'
            ' [Event(name="resize", type="p.Event")] [Event(name="open", type="p.Event")]\n'
            " [ExcludeClass] [API(674)]\n"
            " public class S {\n"
            '  [Inspectable(environment="none")] public static const A:String = "a";\n'
            '  [Inspectable(environment="none")] public static const B:String = "b";\n'
            '  [ArrayElementType("p.S")] public var files:Array;\n'
            '  [Exclude(name="x", kind="property")] [Exclude(name="y", kind="property")]\n'
            "  public native function get frameRate():Number;\n"
            '  [Deprecated(replacement="other")] [API(668)] public native function old():void;\n'
            "  [cppcall] public function called():Boolean;\n"
            " }\n"
            ' [Deprecated] public function top():void;\n'
            "}\n"
        )
        abc, _ = generate({"s.asd": src})
        pool = Pool(abc)
        script = abc.scripts[-1]
        cls_trait = pool.trait(script.traits, "S")
        self.assertTrue(cls_trait.attrs & K.ATTR_METADATA)
        self.assertEqual(pool.metadata(cls_trait), [
            ("Event", [("name", "resize"), ("type", "p.Event")]),
            ("Event", [("name", "open"), ("type", "p.Event")]),
            ("ExcludeClass", []),
        ])
        c = pool.class_named("S")
        self.assertEqual(pool.metadata(pool.trait(c.ctraits, "A")), [("Inspectable", [("environment", "none")])])
        # Equal entries are written once.
        self.assertEqual(pool.trait(c.ctraits, "A").metadata, pool.trait(c.ctraits, "B").metadata)
        self.assertEqual(pool.metadata(pool.trait(c.itraits, "files")), [("ArrayElementType", [(None, "p.S")])])
        self.assertEqual(pool.metadata(pool.trait(c.itraits, "frameRate")),
                         [("Exclude", [("name", "x"), ("kind", "property")]), ("Exclude", [("name", "y"), ("kind", "property")])])
        self.assertEqual(pool.metadata(pool.trait(c.itraits, "old")), [("Deprecated", [("replacement", "other")])])
        self.assertEqual(pool.metadata(pool.trait(script.traits, "top")), [("Deprecated", [])])
        self.assertFalse(pool.trait(c.itraits, "called").attrs & K.ATTR_METADATA)  # the generator's own
        names = {pool.string(m.name) for m in abc.metadata}
        self.assertEqual(names, {"Event", "ExcludeClass", "Inspectable", "ArrayElementType", "Exclude", "Deprecated"})

    def test_an_entry_stores_every_key_then_every_value(self):
        abc, files = generate({"s.asd": 'package p {\n [Event(name="a", type="b")] public class S {}\n}\n'})
        data = files["t.abc"]
        pool = Pool(abc)
        s = pool.p.strings
        name, a, b, key_name, key_type = (s.index(x) + 1 for x in ("Event", "a", "b", "name", "type"))
        self.assertIn(bytes([name, 2, key_name, key_type, a, b]), data)


class ConstructRules(unittest.TestCase):
    CASES = [
        # (rule, construct flag, restricted, abstract, instance procedure of the generic glue)
        ("none", 0, 0, 0, "korvex::createNoInstance"),
        ("native", 1, 0, 0, "korvex::createNoInstance"),
        ("check", 0, 0, 0, "korvex::createNativeInstance<korvex::CObject>"),
        ("abstract", 0, 0, 1, "korvex::createAbstractInstance<korvex::CObject>"),
        ("abstract-restricted", 0, 1, 1, "korvex::createAbstractInstance<korvex::CObject>"),
        ("restricted-check", 0, 1, 0, "korvex::createNoInstance"),
    ]

    def test_rules_give_the_manifest_flags_and_the_generic_glue(self):
        for rule, construct, restricted, abstract, proc in self.CASES:
            with self.subTest(rule=rule):
                src = 'package p {\n [native(cls="CClass", instance="CObject", gc="exact", construct="%s")]\n public class C {}\n}\n' % rule
                _, files = generate({"c.asd": src}, script_per_file=False)
                row = next(line for line in files["t_tables.cpp"].splitlines() if line.endswith("// p.C"))
                self.assertIn(", %d, %d, %d, 0}," % (construct, restricted, abstract), row)
                fallbacks = files["t_fallbacks.cpp"]
                self.assertIn("[[gnu::weak]] korvex::ClassClosure* create_C(korvex::VTable* classVTable) {\n"
                              "  return korvex::createNativeClass<korvex::CClass, %s>(classVTable);\n}\n" % proc, fallbacks)
                self.assertIn('#include "vm/exec/class_glue.h"', fallbacks)

    def test_a_class_without_types_of_its_own_takes_the_nearest_native_instance(self):
        src = ('package p {\n [native(cls="BClass", instance="BObject")]\n public class B {}\n'
               ' [native(construct="abstract")]\n public class C extends B {}\n}\n')
        _, files = generate({"c.asd": src})
        self.assertIn("korvex::createNativeClass<korvex::ClassClosure, korvex::createAbstractInstance<korvex::BObject>>", files["t_fallbacks.cpp"])
        # B has no rule of its own: its creation procedure stays the native half's to write, unless the
        # library is written with generic glue for every class.
        self.assertIn('create_B(korvex::VTable*) { korvex::raiseNotImplemented("B.$create"); }', files["t_fallbacks.cpp"])
        _, files = generate({"c.asd": src}, generic_glue=True)
        self.assertIn("korvex::createNativeClass<korvex::BClass, korvex::createNativeInstance<korvex::BObject>>", files["t_fallbacks.cpp"])

    def test_unknown_rules_are_errors(self):
        self.assertEqual(fails({"c.asd": 'package p {\n [native(cls="C", construct="maybe")]\n public class C {}\n}\n'})[:2], ("c.asd", 2))
        self.assertEqual(fails({"c.asd": 'package p {\n [native(cls="C", gc="conservative")]\n public class C {}\n}\n'})[:2], ("c.asd", 2))


class Pins(unittest.TestCase):
    def test_pin_errors_name_the_file_and_line(self):
        cases = [
            # (files, file, line, message)
            ({"a/x.asd": "package a {\n [index(2)] public class A {}\n}\n", "b/y.asd": "package b {\n\n [index(2)] public class B {}\n}\n"},
             "b/y.asd", 3, "class index 2 is pinned by A at .*a/x.asd:2 too"),
            ({"a/x.asd": "package a {\n public class A {}\n\n [index(4)] public class B {}\n}\n"}, "a/x.asd", 4, "pinned class index 4 but the library has 4 classes"),
            ({"a/x.asd": "package a {\n [index]\n public class A {}\n}\n"}, "a/x.asd", 2, "missing its class index"),
            ({"a/x.asd": "package a {\n [index(1.5)]\n public class A {}\n}\n"}, "a/x.asd", 2, "takes one class index"),
            ({"a/x.asd": "package a {\n [index(2)] public class D extends B {}\n public class B {}\n}\n"}, "a/x.asd", 2, "comes before its base class a.B"),
            ({"a/x.asd": "package a {\n [index(2)] public class D implements I {}\n public interface I {}\n}\n"}, "a/x.asd", 2, "comes before its interface a.I"),
            ({"a/x.asd": "package a {\n public class D implements I {}\n}\n", "b/y.asd": "package a {\n public interface I {}\n}\n"},
             "a/x.asd", 2, "comes before its interface a.I"),
        ]
        for files, where, line, message in cases:
            with self.subTest(files=files):
                got_where, got_line, got = fails(files)
                self.assertEqual((got_where, got_line), (where, line), got)
                self.assertRegex(got, message)



class ReservedIndices(unittest.TestCase):
    FILES = {
        "a.asd": "package p {\n public class A {}\n [index(5)] public class Late extends A {}\n}\n",
        "b.asd": "package p {\n public class B {}\n}\n",
    }

    def test_a_reserved_line_keeps_an_index_with_a_memberless_class_no_script_defines(self):
        order = "core.asd\na.asd\nreserved\nreserved   # two kept indices\nb.asd\n"
        abc, files = generate(dict(self.FILES, **{"scripts.order": order}))
        pool = Pool(abc)
        names = [pool.name(c.name)[0] for c in abc.classes]
        self.assertEqual(names, ["Object", "Class", "A", "$reserved3", "$reserved4", "Late", "B"])
        # No script defines a placeholder, and the placeholders are no scripts.
        self.assertEqual(pool.script_classes(), [["Object", "Class"], ["A", "Late"], ["B"]])
        self.assertEqual((abc.classes[3].itraits, abc.classes[3].ctraits), ([], []))
        self.assertIn("kPlaceholderClassCount = 2;", files["t_ids.h"])
        self.assertIn("kScriptCount = 3;", files["t_ids.h"])
        self.assertNotIn("reserved", files["t_ids.h"].split("// Class indices.")[1].split("struct LayoutEntry")[0])
        self.assertIn("kClassCount = 7;", files["t_ids.h"])

    def test_without_the_reserved_lines_the_pin_is_out_of_range(self):
        order = "core.asd\na.asd\nb.asd\n"
        where, line, message = fails(dict(self.FILES, **{"scripts.order": order}))
        self.assertEqual((where, line), ("a.asd", 3))
        self.assertRegex(message, "pinned class index 5 but the library has 5 classes")


class NativeNamespaceAndParts(unittest.TestCase):
    SRC = ('package p {\n [native(cls="EvClass", instance="EvObject")]\n public class Ev {\n'
           '  public function Ev(x:Number = undefined, n:Number = 1);\n  public native function get v():Number;\n'
           '  public native function f(a:int = 2):void;\n }\n}\n')

    def test_names_without_a_namespace_go_to_the_native_namespace_declared_by_the_type_header(self):
        _, files = generate({"e.asd": self.SRC}, native_namespace="coreplayer", types=["p/types.h"], generic_glue=True)
        natives = files["t_natives.h"]
        self.assertIn('#include "p/types.h"', natives)
        self.assertNotIn("class EvClass;", natives)  # the type header declares it (perhaps as an alias)
        self.assertIn("double Ev_get_v(coreplayer::EvObject* self);", natives)
        self.assertIn("korvex::createNativeClass<coreplayer::EvClass, korvex::createNativeInstance<coreplayer::EvObject>>",
                      files["t_fallbacks.cpp"])

    def test_an_undefined_number_default_reaches_the_method_as_nan(self):
        abc, files = generate({"e.asd": self.SRC})
        ctor = abc.methods[abc.classes[-1].iinit]
        self.assertEqual([kind for _, kind in ctor.options], [K.CONST_UNDEFINED, K.CONST_DOUBLE])
        self.assertIn('korvex::NativeDefault::number(__builtin_nan(""))', files["t_abc.cpp"])
        self.assertEqual(fails({"e.asd": "package p {\n public class E {\n  public function E(x:int = undefined);\n }\n}\n"})[1], 3)

    def test_parts_spread_thunks_adapters_and_fallbacks_and_the_tables_only_point_at_them(self):
        _, whole = generate({"e.asd": self.SRC})
        _, split = generate({"e.asd": self.SRC}, parts=3)
        self.assertNotIn("t_fallbacks.cpp", split)
        parts = [split["t_part_%d.cpp" % k] for k in range(3)]
        text = "".join(parts)
        for fallback in ("void Ev_f(korvex::ScriptObject*, int32_t)", "void Ev_construct(korvex::ScriptObject*, double, double, korvex::MethodEnv*)"):
            self.assertIn(fallback, whole["t_fallbacks.cpp"].replace("korvex::EvObject", "korvex::ScriptObject"))
        self.assertEqual(text.count("return korvex::nativeThunk<&natives::Ev_f, false, korvex::NativeDefault::integer(2)>(env, argc, argv);"), 1)
        self.assertEqual(text.count("korvex::compiledAdapter<&compiled::Ev_construct"), 1)
        self.assertEqual(text.count("create_Ev("), 1)
        self.assertIn("{.word = &thunks::Ev_f}", split["t_tables.cpp"])
        self.assertIn("{.number = &thunks::Ev_get_v}", split["t_tables.cpp"])
        self.assertIn("&adapters::Ev_construct,", split["t_abc.cpp"])
        self.assertNotIn("nativeThunk<", split["t_tables.cpp"])



class TypedVectors(unittest.TestCase):
    VEC = ('package __AS3__.vec {\n public final class Vector {}\n'
           ' [native(cls="VClass", instance="IntVectorObject")]\n internal final class Vector$int {}\n}\n')

    def test_vector_types_are_type_names_over_the_vector_class_and_take_the_forms_native_type(self):
        src = ('package p {\n public class E {\n'
               '  public native function f(a:Vector.<int>, b:Vector.<Vector.<E>>, c:Vector.<*>):Vector;\n }\n}\n')
        abc, files = generate({"v.asd": self.VEC, "e.asd": src})
        pool = Pool(abc)
        f = next(m for m in abc.methods if pool.string(m.name) == "f")
        kinds = [abc.pool.multinames[i - 1] for i in f.param_types + [f.return_type]]
        self.assertEqual([k.kind for k in kinds], [K.MN_TYPENAME] * 3 + [K.MN_QNAME])
        self.assertEqual(pool.name(f.return_type), ("Vector", ["__AS3__.vec"]))
        self.assertEqual(pool.name(kinds[0].base), ("Vector", ["__AS3__.vec"]))
        self.assertEqual(abc.pool.multinames[kinds[1].params[0] - 1].kind, K.MN_TYPENAME)
        self.assertEqual(kinds[2].params, (0,))  # Vector.<*>: the any type
        self.assertIn("E_f(korvex::TestObject* self, korvex::IntVectorObject* a, korvex::ScriptObject* b, korvex::ScriptObject* c)",
                      files["t_natives.h"])

    def test_only_vector_takes_a_parameter(self):
        src = "package p {\n public class E {\n  public var a:Array.<int>;\n }\n}\n"
        self.assertEqual(fails({"v.asd": self.VEC, "e.asd": src})[1:], (3, "only Vector takes a type parameter (Array.<int>)"))


if __name__ == "__main__":
    unittest.main()
