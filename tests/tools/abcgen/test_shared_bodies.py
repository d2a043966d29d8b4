"""Shared compiled bodies: the `= routine(operands)` form resolved to the operands of vm/exec/shared_bodies.h,
its errors, their C++ records, the per-script class creation bodies and the compiled-only library."""

import os
import re
import tempfile
import unittest

from tools.abcgen import constants as K
from tools.abcgen.build import build
from tools.abcgen.decl import load_dir
from tools.abcgen.emit_cpp import Emitter
from tools.abcgen.library import Library
from tools.abcgen.reader import read_abc

from .test_decl_library import CORE, Pool, fails, generate, write_tree

EVENTS = """package ev {
    public class Base {
        private var m_type:String;
        protected var m_flag:Boolean;
        public function Base(type:String, bubbles:Boolean = false) = shell_ctor(ctor);
        private native function ctor(type:String, bubbles:Boolean):void;
        public function get type():String = field_get(m_type);
        public function get bubbles():Boolean = forward(_bubbles);
        private native function get _bubbles():Boolean;
        public function get flag():Boolean = field_get(m_flag);
        public function set flag(v:Boolean):void = field_set(m_flag);
        public native function formatToString(className:String, ...names):String;
        public function clone():Base = event_clone(Base, get type, get bubbles);
        public static var count:int;
        public static function get total():int = field_get(count);
        static function $cinit():void = empty();
    }
    public class Derived extends Base {
        private var m_related:Object;
        public var depth:Number;
        public function Derived(type:String, bubbles:Boolean = true, depth:Number = 1.5, related:Object = null)
            = event_ctor(super(type, bubbles), set flag = true, m_related = related, depth = depth);
        override public function clone():Base
            = event_clone(Derived, get type, super.bubbles, m_related, m_flag, -1, 3000000000, 5000000000, "x", 2.5, undefined, null, false);
        public function toString():String = event_toString("Derived", "type", "depth");
        public function get level():int = forward(calc, 2, true);
        public function set level(v:int):void = forward(set flag);
        private native function calc(k:int, a:int, b:Boolean):int;
    }
    public class Fixed extends Base {
        public function Fixed() = base_ctor("fixed", true);
        public function reset():void = empty();
    }
}
"""


def ids_of(header: str) -> dict:
    return {k: int(v) for k, v in re.findall(r"inline constexpr \w+ (k\w+) = (-?\d+);", header)}


def built_tree(files: dict, imports: dict = None, compiled_only=False, parts=1):
    """(block, {display: shared body}, ids, generated files, built) of a library; imports is a second folder
    the library imports (without it the test core is part of the library)."""
    with tempfile.TemporaryDirectory() as d:
        own, imported = os.path.join(d, "lib"), []
        if imports is None:
            files = dict({"core.asd": CORE}, **files)
        else:
            write_tree(os.path.join(d, "imp"), imports)
            imported = load_dir(os.path.join(d, "imp"))
        write_tree(own, files)
        lib = Library(load_dir(own), imported, "t", True)
        built = build(lib, compiled_only)
        out = {k: v.decode() if not k.endswith(".abc") else v for k, v in Emitter(lib, built, "t", parts=parts).files().items()}
    bodies = {r.display: r.shared for r in built.methods if r.shared is not None}
    return read_abc(built.data), bodies, ids_of(out["t_ids.h"]), out, built


class OperandEncodings(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.abc, cls.bodies, cls.ids, cls.files, cls.built = built_tree({"ev.asd": EVENTS})
        cls.pool = cls.abc.pool

    def expect(self, operands):
        """Operands of a table row: names of the id header, or ("string", s) / ("double", d) pool entries."""
        out = []
        for kind, value in operands:
            if isinstance(value, str):
                value = self.ids[value]
            elif isinstance(value, tuple) and value[0] == "string":
                value = self.pool.strings.index(value[1]) + 1
            elif isinstance(value, tuple):
                value = self.pool.doubles.index(value[1]) + 1
            out.append((kind, value))
        return out

    def test_every_routine_resolves_its_operands(self):
        table = [
            ("Base.Base", "kShellCtor", [("kMethod", "kDisp_Base_private_ctor")]),
            ("Base.get type", "kFieldGet", [("kSlot", "kSlot_Base_private_m_type")]),
            ("Base.get bubbles", "kForward", [("kGetter", "kDisp_Base_private_get__bubbles")]),
            ("Base.get flag", "kFieldGet", [("kSlot", "kSlot_Base_protected_m_flag")]),
            ("Base.set flag", "kFieldSet", [("kSlot", "kSlot_Base_protected_m_flag")]),
            ("Base.clone", "kEventClone", [("kClass", "kClass_Base"), ("kGetter", "kDisp_Base_get_type"), ("kGetter", "kDisp_Base_get_bubbles")]),
            ("Base.get total", "kFieldGet", [("kSlot", "kSlot_Base_static_count")]),
            ("Base$cinit", "kEmpty", []),
            ("Derived.Derived", "kEventCtor", [
                ("kInt", 2), ("kParam", 1), ("kParam", 2),
                ("kSetter", "kDisp_Base_set_flag"), ("kTrue", 0),
                ("kSlot", "kSlot_Derived_private_m_related"), ("kParam", 4),
                ("kSlot", "kSlot_Derived_depth"), ("kParam", 3)]),
            ("Derived.clone", "kEventClone", [
                ("kClass", "kClass_Derived"), ("kGetter", "kDisp_Base_get_type"), ("kBaseGetter", "kDisp_Base_get_bubbles"),
                ("kSlot", "kSlot_Derived_private_m_related"), ("kSlot", "kSlot_Base_protected_m_flag"),
                ("kInt", 0xFFFFFFFF), ("kUint", 3000000000), ("kDouble", ("double", 5e9)), ("kString", ("string", "x")),
                ("kDouble", ("double", 2.5)), ("kUndefined", 0), ("kNull", 0), ("kFalse", 0)]),
            ("Derived.toString", "kEventToString", [
                ("kMethod", "kDisp_Base_formatToString"), ("kString", ("string", "Derived")),
                ("kString", ("string", "type")), ("kString", ("string", "depth"))]),
            ("Derived.get level", "kForward", [("kMethod", "kDisp_Derived_private_calc"), ("kInt", 2), ("kTrue", 0)]),
            ("Derived.set level", "kForward", [("kSetter", "kDisp_Base_set_flag")]),
            ("Fixed.Fixed", "kBaseCtor", [("kString", ("string", "fixed")), ("kTrue", 0)]),
            ("Fixed.reset", "kEmpty", []),
        ]
        self.assertEqual(sorted(self.bodies), sorted(row[0] for row in table))
        for display, routine, operands in table:
            with self.subTest(display):
                body = self.bodies[display]
                self.assertEqual((body.routine, body.operands), (routine, self.expect(operands)))
        # A setter's operand is its own dispatch id: one above its getter's.
        self.assertEqual(self.ids["kDisp_Base_set_flag"], self.ids["kDisp_Base_get_flag"] + 1)

    def test_the_methods_are_compiled_without_body_prototype_or_fallback(self):
        self.assertEqual(self.ids["kSharedMethodCount"], len(self.bodies))
        self.assertEqual(self.ids["kCompiledMethodCount"], len(self.bodies))
        shared = [r for r in self.built.methods if r.shared is not None]
        self.assertEqual({r.kind for r in shared}, {"compiled"})
        self.assertFalse({r.index for r in shared} & {b.method for b in self.abc.bodies})
        self.assertFalse(any(self.abc.methods[r.index].flags & K.METHOD_NATIVE for r in shared))
        abc_cpp = self.files["t_abc.cpp"]
        self.assertIn("constexpr korvex::SharedOperand Derived_construct_operands[] = {\n"
                      "    {korvex::SharedOperandKind::kInt, 2u}, {korvex::SharedOperandKind::kParam, 1u},", abc_cpp)
        self.assertIn("constexpr korvex::SharedBody Base_classInit = {korvex::SharedRoutine::kEmpty, 0, nullptr};", abc_cpp)
        self.assertIn("    &korvex::sharedBodyAdapter<&shared::Derived_construct>,\n", abc_cpp)
        for text in (self.files["t_natives.h"], self.files["t_fallbacks.cpp"]):
            self.assertNotIn("Derived_construct", text)
            self.assertNotIn("Base_get_flag", text)
        self.assertIn('#include "vm/exec/shared_bodies.h"', self.files["t_natives.h"])

    def test_with_parts_a_named_adapter_runs_the_record_of_its_part(self):
        _, _, _, files, _ = built_tree({"ev.asd": EVENTS}, parts=3)
        parts = "".join(files["t_part_%d.cpp" % k] for k in range(3))
        self.assertEqual(parts.count("constexpr korvex::SharedBody Derived_construct = "), 1)
        self.assertIn("uint64_t Derived_construct(korvex::MethodEnv* env, uint32_t argc, uint64_t* argv) {\n"
                      "  return korvex::runSharedBody(&shared::Derived_construct, env, argc, argv);\n}", parts)
        self.assertIn("&adapters::Derived_construct,", files["t_abc.cpp"])
        self.assertNotIn("sharedBodyAdapter", files["t_abc.cpp"])
        self.assertNotIn("compiled::Derived_construct", parts)


class InertAndAssigningBodies(unittest.TestCase):
    SOURCE = """package ev {
    public class Base {
        public function set a(v:int):void = empty();
    }
    public class Inert extends Base {
        public function Inert(a:int, b:Object = null, c:String = "") = assign_ctor(c, if b, a);
        public function set b(v:Object):void = empty();
        public function get c():String = inert(null);
        public function set c(v:String):void = empty();
        public function get n():int = inert(-1);
        public function get big():Number = inert(5000000000);
        public function find(k:int):Object = inert(false);
        public function toString():String = inert("[Inert]");
        public function get copy():Inert = event_clone(Inert, 1);
    }
}
"""

    def test_the_fixed_answer_is_a_literal_and_the_assignments_name_setter_then_parameter(self):
        abc, bodies, ids, _, _ = built_tree({"ev.asd": self.SOURCE})
        strings, doubles = abc.pool.strings, abc.pool.doubles
        table = [
            ("Inert.Inert", "kAssignCtor", [
                ("kSetter", ids["kDisp_Inert_set_c"]), ("kParam", 3),
                ("kSetter", ids["kDisp_Inert_set_b"]), ("kParamIfTrue", 2),
                ("kSetter", ids["kDisp_Base_set_a"]), ("kParam", 1)]),
            ("Inert.get c", "kInert", [("kNull", 0)]),
            ("Inert.get n", "kInert", [("kInt", 0xFFFFFFFF)]),
            ("Inert.get big", "kInert", [("kDouble", doubles.index(5e9) + 1)]),
            ("Inert.find", "kInert", [("kFalse", 0)]),
            ("Inert.toString", "kInert", [("kString", strings.index("[Inert]") + 1)]),
            ("Inert.get copy", "kEventClone", [("kClass", ids["kClass_Inert"]), ("kInt", 1)]),
        ]
        for display, routine, operands in table:
            with self.subTest(display):
                self.assertEqual((bodies[display].routine, bodies[display].operands), (routine, operands))


class InvokeForward(unittest.TestCase):
    SOURCE = """package ev {
    public class Peer {
        private static const kOpen:uint = 3;
        private static const kBig:uint = 3000000000;
        private static const kName:String = "x";
        private native function invoke(index:uint, ...args):*;
        public function open(a:Number, b:String):void = invoke_forward(invoke, kOpen);
        public function get size():uint = invoke_forward(invoke, kBig, uint);
        public function get ready():Boolean = invoke_forward(invoke, 7, Boolean);
    }
}
"""

    def test_the_native_the_operation_value_and_the_conversion(self):
        _, bodies, ids, _, _ = built_tree({"ev.asd": self.SOURCE})
        invoke = ("kMethod", ids["kDisp_Peer_private_invoke"])
        table = [
            ("Peer.open", [invoke, ("kInt", 3), ("kInt", 0)]),
            ("Peer.get size", [invoke, ("kUint", 3000000000), ("kInt", 2)]),
            ("Peer.get ready", [invoke, ("kInt", 7), ("kInt", 1)]),
        ]
        for display, operands in table:
            with self.subTest(display):
                self.assertEqual((bodies[display].routine, bodies[display].operands), ("kInvokeForward", operands))

    def test_errors(self):
        table = [
            ("invoke_forward(invoke)", "takes the native, the operation"),
            ("invoke_forward(invoke, kOpen, int)", "converts its result with Boolean or uint, not int"),
            ("invoke_forward(invoke, kName)", "kName has no integer value"),
            ("invoke_forward(invoke, nothing)", "nothing is no operation constant"),
            ("invoke_forward(kOpen, kOpen)", "unknown name kOpen (a method is wanted)"),
        ]
        for routine, message in table:
            with self.subTest(routine):
                src = self.SOURCE.replace("invoke_forward(invoke, kOpen);", routine + ";")
                _, line, text = fails({"ev.asd": src})
                self.assertEqual(line, 7)
                self.assertIn(message, text)


class RefuseAndGuarded(unittest.TestCase):
    SOURCE = """package ev {
    public class Root {
        public function get w():Number = inert(0);
        public function set w(v:Number):void = empty();
        public function add(o:Object):Object = inert(null);
    }
    public class Top extends Root {
        private native function check():void;
        override public function get w():Number = guarded(check);
        override public function set w(v:Number):void = refuse(2071);
        override public function add(o:Object):Object = guarded(check);
        public function Top(k:int) = shell_ctor(init, true, 2);
        private native function init(k:int, fromScript:Boolean, n:int):void;
    }
}
"""

    def test_the_check_then_the_inherited_member_and_a_shell_with_fixed_extras(self):
        _, bodies, ids, _, _ = built_tree({"ev.asd": self.SOURCE})
        check = ("kMethod", ids["kDisp_Top_private_check"])
        table = [
            ("Top.get w", "kGuarded", [check, ("kBaseMember", ids["kDisp_Root_get_w"])]),
            ("Top.add", "kGuarded", [check, ("kBaseMember", ids["kDisp_Root_add"])]),
            ("Top.set w", "kRefuse", [("kInt", 2071)]),
            ("Top.Top", "kShellCtor", [("kMethod", ids["kDisp_Top_private_init"]), ("kTrue", 0), ("kInt", 2)]),
        ]
        for display, routine, operands in table:
            with self.subTest(display):
                self.assertEqual((bodies[display].routine, bodies[display].operands), (routine, operands))
        self.assertEqual(ids["kDisp_Root_set_w"], ids["kDisp_Root_get_w"] + 1)

    def test_errors(self):
        table = [
            ("override public function set w(v:Number):void = refuse(check);", "refuse takes the error id"),
            ("override public function set w(v:Number):void = guarded(nothing);", "unknown name nothing"),
            ("public function solo():void = guarded(check);", "which the base classes do not have"),
        ]
        for member, message in table:
            with self.subTest(member):
                src = self.SOURCE.replace("override public function set w(v:Number):void = refuse(2071);", member)
                _, line, text = fails({"ev.asd": src})
                self.assertEqual(line, 10)
                self.assertIn(message, text)


class SharedBodyErrors(unittest.TestCase):
    HEAD = "package ev {\n    public class E {\n        private var m_a:int;\n        public function f():void;\n"

    def fault(self, member, extra=""):
        src = self.HEAD + "        " + member + "\n    }\n" + extra + "}\n"
        return fails({"e.asd": src})

    def test_errors_name_the_file_and_line(self):
        table = [
            ("public function get x():int = field_set(m_a);", "field_set belongs in a setter"),
            ("public function set x(v:int):void = field_get(m_a);", "field_get belongs in a getter"),
            ("public function get x():int = field_get(nothing);", "unknown name nothing"),
            ("public function get x():int = field_get(f);", "f is a method, not a variable"),
            ("public function get x():int = field_get(m_a, m_a);", "field_get takes one operand"),
            ("public function g():void = frobnicate();", "unknown shared routine frobnicate"),
            ("public function g():void = event_ctor(super());", "event_ctor belongs in a constructor"),
            ("public function E() = event_ctor(m_a = 1);", "event_ctor starts with super(...)"),
            ("public function E() = event_ctor(super(), 1);", "event_ctor stores pairs"),
            ("public function E() = shell_ctor(m_a);", "m_a is a variable, not a method"),
            ("public function E() = shell_ctor(g);", "unknown name g"),
            ("public function g():void = base_ctor();", "base_ctor belongs in a constructor"),
            ("public function toString():String = event_toString(\"E\");", "does not have"),
            ("public function toString():String = event_toString(\"E\", 1);", "event_toString takes strings"),
            ("public function clone():E = event_clone(m_a);", "m_a is a variable, not a class"),
            ("public function clone():E = event_clone(I);", "not a class of this library that can be created"),
            ("public function clone():E = event_clone(E, f);", "f is a method, not a value"),
            ("public function clone():E = event_clone(E, super.x);", "unknown name x"),
            ("public function g():void = forward();", "forward needs operands"),
            ("public function g():void = forward(set nothing);", "unknown name nothing"),
            ("public function g():void = empty(1);", "empty takes no operands"),
            ("public static function get x():int = field_get(m_a);", "unknown name m_a"),  # the class side's
            ("public static function toString():String = event_toString(\"E\");", "belongs in an instance method"),
            ("public native function g():void = empty();", "a native function has no shared body"),
            # inert and assign_ctor
            ("public function g():int = inert(m_a);", "inert answers a literal, not m_a"),
            ("public function g():int = inert(1, 2);", "inert takes one operand"),
            ("public function g():int = inert();", "inert takes one operand"),
            ("public function set x(v:int):void = inert(1);", "inert belongs in a getter or a method"),
            ("public function g():void = assign_ctor(m_a);", "assign_ctor belongs in a constructor"),
            ("public function E() = assign_ctor();", "assign_ctor needs operands"),
            ("public function E(a:int) = assign_ctor(b);", "b is no parameter of the constructor"),
            ("public function E(a:int) = assign_ctor(set a);", "assign_ctor takes parameter names"),
            ("public function E(a:int) = assign_ctor(a = 1);", "assign_ctor takes parameter names"),
            ("public function E(m_a:int) = assign_ctor(if m_a);", "the setter of that name, which ev.E does not have"),
        ]
        for member, message in table:
            with self.subTest(member):
                where, line, text = self.fault(member, "    public interface I {\n    }\n")
                self.assertEqual((where, line), ("e.asd", 5))
                self.assertIn(message, text)

    def test_a_name_bound_in_two_namespaces_is_ambiguous(self):
        where, line, text = self.fault("public var m_a:int;\n        public function get x():int = field_get(m_a);")
        self.assertEqual((where, line), ("e.asd", 6))
        self.assertIn("more than one", text)


class ScriptClassBodies(unittest.TestCase):
    IMPORTED = {"core.asd": CORE, "err.asd": "package {\n public dynamic class Error {\n }\n}\n"}
    FILES = {
        "scripts.order": "one.asd\ntwo.asd\n",
        "one.asd": ("package p {\n public interface I {\n }\n public class A implements I {\n }\n"
                    " public class B extends A {\n }\n public class Fault extends Error {\n }\n}\n"),
        "two.asd": "package p {\n function $init():void;\n public class C extends B {\n }\n}\n",
    }

    def test_each_script_lists_its_classes_with_variant_slot_name_and_base_chain(self):
        abc, _, ids, files, built = built_tree(self.FILES, imports=self.IMPORTED)
        pool = Pool(abc)

        def decoded(body):
            self.assertEqual(body.routine, "kScriptInit")
            ops, out = list(body.operands), []
            while ops:
                (k0, index), (k1, variant), (k2, slot), (k3, n) = ops[:4]
                chain, ops = ops[4 : 4 + n], ops[4 + n :]
                self.assertEqual((k0, k1, k2, k3), ("kClass", "kInt", "kInt", "kInt"))
                self.assertTrue(all(k == "kInt" for k, _ in chain))
                out.append((index, variant, pool.name(slot), [pool.name(v)[0] for _, v in chain]))
            return out

        self.assertEqual(decoded(built.script_classes[0]), [
            (ids["kClass_I"], 1, ("I", ["p"]), []),
            (ids["kClass_A"], 0, ("A", ["p"]), ["Object"]),
            (ids["kClass_B"], 2, ("B", ["p"]), ["Object", "A"]),
            (ids["kClass_Fault"], 0, ("Fault", ["p"]), ["Object", "Error"]),
        ])
        # The written initializer's classes: the base from the script before is looked up (its names are
        # interned although no bytecode names them).
        self.assertEqual(decoded(built.script_classes[1]), [(ids["kClass_C"], 0, ("C", ["p"]), ["Object", "A", "B"])])
        self.assertIn("extern const korvex::SharedBody scriptClasses[2];", files["t_natives.h"])
        self.assertIn("const korvex::SharedBody scriptClasses[2] = {\n"
                      "    {korvex::SharedRoutine::kScriptInit, 21, scriptClassOperands0},\n"
                      "    {korvex::SharedRoutine::kScriptInit, 7, scriptClassOperands1},\n};", files["t_abc.cpp"])
        self.assertEqual(ids["kSharedMethodCount"], 0)  # the bodies are data; no method of the block shares them

    def test_a_script_without_classes_has_an_empty_body(self):
        _, _, _, files, built = built_tree({"f.asd": "package {\n public function f():void;\n}\n"})
        self.assertEqual(built.script_classes[1].operands, [])
        self.assertIn("    {korvex::SharedRoutine::kScriptInit, 0, nullptr},\n};", files["t_abc.cpp"])


class CompiledOnly(unittest.TestCase):
    FILES = {
        "a.asd": "package p {\n public class A {\n  public var x:int;\n }\n public class B extends A {\n  public function B(n:int) = base_ctor();\n }\n}\n",
        "b.asd": ("package p {\n function $init():void;\n public class C {\n  static function $cinit():void;\n }\n"
                  " public interface J {\n  static function $cinit():void = empty();\n }\n}\n"),
    }

    def test_no_bytecode_is_left_and_the_defaults_are_shared_bodies(self):
        abc, bodies, ids, files, built = built_tree(self.FILES, compiled_only=True)
        self.assertEqual(abc.bodies, [])
        self.assertEqual(ids["kBytecodeMethodCount"], 0)
        self.assertEqual(ids["kMethodCount"], ids["kNativeMethodCount"] + ids["kCompiledMethodCount"] + ids["kDeclarationOnlyMethodCount"])
        self.assertEqual((bodies["A.A"].routine, bodies["A.A"].operands), ("kBaseCtor", []))
        self.assertEqual((bodies["Class.Class"].routine, bodies["Object$cinit"].routine, bodies["A$cinit"].routine), ("kBaseCtor", "kEmpty", "kEmpty"))
        self.assertNotIn("C$cinit", bodies)  # declared: written by hand
        self.assertEqual(bodies["J$cinit"].routine, "kEmpty")
        self.assertNotIn("t$init1", bodies)  # written by hand
        for n in (0, 2):
            self.assertIs(bodies["t$init%d" % n], built.script_classes[n])
        self.assertEqual(ids["kSharedMethodCount"], len(bodies))
        self.assertIn("constexpr korvex::SharedBody global_scriptInit0 = {korvex::SharedRoutine::kScriptInit, 11, scriptClassOperands0};",
                      files["t_abc.cpp"])
        _, _, _, split, _ = built_tree(self.FILES, compiled_only=True, parts=2)
        self.assertIn("return korvex::runSharedBody(&scriptClasses[0], env, argc, argv);", split["t_part_0.cpp"] + split["t_part_1.cpp"])

    def test_without_the_option_the_defaults_stay_bytecode(self):
        abc, bodies, ids, _, _ = built_tree(self.FILES)
        self.assertGreater(ids["kBytecodeMethodCount"], 0)
        self.assertEqual(list(bodies), ["B.B", "J$cinit"])

    def test_an_assembler_body_is_refused(self):
        src = "package p {\n public class D {\n  public function f():void {\n   returnvoid\n  }\n }\n}\n"
        self.assertEqual(fails({"d.asd": src}, compiled_only=True)[:2], ("d.asd", 3))
        self.assertEqual(generate({"d.asd": src})[1]["t_ids.h"].count("kBytecodeMethodCount = 0;"), 0)


if __name__ == "__main__":
    unittest.main()
