"""The builtin library's declarations against the library's order table: the classes each script creates,
in creation order, with their class indices, and the entry script's definitions in trait order."""

import os
import re
import unittest

from tools.abcgen.build import build
from tools.abcgen.decl import load_dir
from tools.abcgen.emit_cpp import Emitter
from tools.abcgen.library import Library

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DECL = os.path.join(ROOT, "scripts", "core", "decl")

# Script number -> the class indices its initialiser creates, in order.
CLASSES = {
    0: [], 1: [], 2: [16],
    3: [17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 32, 30, 31],
    4: [33], 5: [34], 6: [35, 36], 7: [37, 38, 39], 8: [40], 9: [41], 10: [42], 11: [43], 12: [44], 13: [45],
    14: [46], 15: [47], 16: [48, 49], 17: [50], 18: [51, 52, 53, 54], 19: [55], 20: [56],
    21: [0, 1, 2, 15, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14],
}


class BuiltinOrder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = Library(load_dir(DECL), [], "scripts_core", script_per_file=True)
        cls.built = build(cls.lib)

    def test_57_classes_in_22_scripts(self):
        self.assertEqual(len(self.lib.by_index), 57)
        self.assertEqual(len(self.lib.groups), 22)
        self.assertEqual(self.built.script_init, self.built.abc.scripts[21].init)

    def test_each_script_creates_its_classes_in_the_described_order(self):
        for number, items in enumerate(self.lib.groups):
            with self.subTest(script=number):
                self.assertEqual([c.index for kind, c in items if kind == "class"], CLASSES[number])

    def test_entry_script_definitions_in_trait_order(self):
        names = [item.decl.name if kind == "class" else item.member.name for kind, item in self.lib.groups[21]]
        self.assertEqual(names[:12], ["AS3", "Object", "Class", "Function", "MethodClosure", "Namespace", "Boolean",
                                      "Number", "int", "uint", "String", "Array"])
        self.assertEqual(names[12:24], ["bugzilla", "decodeURI", "decodeURIComponent", "encodeURI",
                                        "encodeURIComponent", "isNaN", "isFinite", "parseInt", "parseFloat",
                                        "escape", "unescape", "isXMLName"])
        self.assertEqual(names[24:32], ["NaN", "Infinity", "undefined", "Vector", "Vector$object", "Vector$int",
                                        "Vector$uint", "Vector$double"])
        self.assertEqual(names[-4:], ["VEXIL10_FLAGS", "describeType", "getQualifiedClassName",
                                      "getQualifiedSuperclassName"])
        flags = {item.member.name: item.member.value.value for kind, item in self.lib.groups[21]
                 if kind == "global" and item.member.kind == "const" and item.member.type == "uint"}
        self.assertEqual(flags["VEXIL10_FLAGS"], sum(v for k, v in flags.items() if k not in ("VEXIL10_FLAGS", "USE_ITRAITS")))

    def test_every_initialiser_is_compiled_and_creates_the_classes_of_the_order_table(self):
        # The compiled initialisers create what the id header's table lists for their script, in its order.
        written = [r.script for r in self.built.methods if r.role == "script" and r.kind == "compiled"]
        self.assertEqual(written, list(range(22)))
        ids = Emitter(self.lib, self.built, "scripts_core").files()["scripts_core_ids.h"].decode()
        table = ids[ids.index("kScriptClasses[] = {"):]
        rows = re.findall(r"\{(-?\d+), (-?\d+), (\d+)\}", table[:table.index("};")])
        self.assertEqual(rows[-1], ("-1", "-1", "0"))
        for number in range(22):
            with self.subTest(script=number):
                self.assertEqual([int(c) for s, c, _ in rows if int(s) == number], CLASSES[number])

    def test_no_class_or_script_initialiser_is_bytecode(self):
        for r in self.built.methods:
            if r.role in ("cinit", "script", "iinit"):
                with self.subTest(r.display):
                    self.assertNotEqual(r.kind, "bytecode")

    def test_every_base_comes_first(self):
        for c in self.lib.by_index:
            if c.base is not None:
                self.assertLess(c.base.index, c.index, c.label)


if __name__ == "__main__":
    unittest.main()
