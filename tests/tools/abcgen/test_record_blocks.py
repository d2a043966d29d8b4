"""Blocks bound through their records alone: one block per declaration file, the dependents a record names,
the outside names and texts compiled code declares it uses (pool entries with ids, placed last), and the
refusal of natives and bytecode bodies."""

import hashlib
import os
import re
import tempfile
import unittest

from tools.abcgen import gen
from tools.abcgen.decl import DeclError
from tools.abcgen.reader import read_abc

from .test_decl_library import CORE, Pool, write_tree
from .test_shared_bodies import ids_of

BASE = """package ext.events {
    public class BaseEvent {
        public function BaseEvent(type:String);
        public function get kind():String;
    }
}
"""
SCORE = """package ext.events {
    uses dependent ext_base;
    public class ScoreEvent extends BaseEvent {
        public function ScoreEvent(type:String);
        override public function get kind():String;
    }
}
"""
CONTROLLER = """package ext {
    uses dependent ext_score;
    uses dependent ext_base;
    uses dependent ext_score;
    uses name ext.events.ScoreEvent;
    uses name vexil.display.MovieClip;
    uses name gotoAndStop;
    uses string nullTarget = "Cannot tween a null object. Duration: ";
    public class Controller {
        public function Controller();
        public function start():void;
    }
}
"""


def generate(files: dict, **options):
    """The generator's outputs for a folder of files over the imported test core, one block per file."""
    with tempfile.TemporaryDirectory() as d:
        write_tree(os.path.join(d, "core"), {"core.asd": CORE})
        write_tree(os.path.join(d, "lib"), files)
        options.setdefault("block_per_file", True)
        out = gen.generate(os.path.join(d, "lib"), "ext", imports=[os.path.join(d, "core")], script_per_file=True,
                           compiled_only=True, no_natives=True, **options)
        return {k: v if k.endswith(".abc") else v.decode() for k, v in out.items()}


def fails(files: dict, **options):
    try:
        generate(files, **options)
    except DeclError as e:
        return os.path.basename(e.filename), e.line, e.message
    raise AssertionError("no error")


class OneBlockPerFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = generate({"base.asd": BASE, "score.asd": SCORE, "controller.asd": CONTROLLER})

    def test_each_file_is_a_block_with_its_record_ids_and_fallbacks(self):
        for block in ("ext_base", "ext_score", "ext_controller"):
            for suffix in (".abc", "_ids.h", "_natives.h", "_abc.cpp", "_tables.cpp", "_fallbacks.cpp"):
                self.assertIn(block + suffix, self.out)
        self.assertNotIn("ext.abc", self.out)

    def test_a_block_holds_only_its_own_class_and_names_the_others(self):
        abc = read_abc(self.out["ext_score.abc"])
        pool = Pool(abc)
        self.assertEqual([pool.name(c.name)[0] for c in abc.classes], ["ScoreEvent"])
        self.assertEqual(pool.name(abc.classes[0].super_name), ("BaseEvent", ["ext.events"]))
        ids = ids_of(self.out["ext_score_ids.h"])
        self.assertEqual((ids["kClassCount"], ids["kScriptCount"], ids["kNativeMethodCount"], ids["kBytecodeMethodCount"]),
                         (1, 1, 0, 0))

    def test_the_record_digest_is_the_sha1_of_the_block(self):
        cpp = self.out["ext_base_abc.cpp"]
        digest = hashlib.sha1(self.out["ext_base.abc"]).digest()
        self.assertIn("{%s}," % ", ".join("0x%02x" % b for b in digest), cpp)

    def test_dependents_are_written_in_declaration_order_each_once(self):
        cpp = self.out["ext_controller_abc.cpp"]
        self.assertIn("namespace ext_score {\nextern korvex::CompiledLibraryRecord record;\n}", cpp)
        self.assertIn("dependents[2] = {\n    &ext_score::record,\n    &ext_base::record,\n};", cpp)
        self.assertIn("dependents,\n    2,", cpp)
        self.assertIn("nullptr,\n    0,", self.out["ext_base_abc.cpp"])
        self.assertNotIn("dependents[", self.out["ext_base_abc.cpp"])

    def test_used_names_and_texts_are_pool_entries_with_ids(self):
        abc = read_abc(self.out["ext_controller.abc"])
        pool = Pool(abc)
        ids = ids_of(self.out["ext_controller_ids.h"])
        self.assertEqual(pool.name(ids["kName_vexil_display_MovieClip"]), ("MovieClip", ["vexil.display"]))
        self.assertEqual(pool.name(ids["kName_ext_events_ScoreEvent"]), ("ScoreEvent", ["ext.events"]))
        self.assertEqual(pool.name(ids["kName_gotoAndStop"]), ("gotoAndStop", [""]))
        self.assertEqual(pool.string(ids["kString_nullTarget"]), "Cannot tween a null object. Duration: ")

    def test_used_entries_come_last_so_a_block_without_them_keeps_its_bytes(self):
        plain = CONTROLLER
        for line in [l for l in CONTROLLER.split("\n") if "uses" in l]:
            plain = plain.replace(line + "\n", "")
        before = read_abc(generate({"controller.asd": plain})["ext_controller.abc"])
        after = read_abc(self.out["ext_controller.abc"])
        n = len(before.pool.multinames)
        self.assertEqual(after.pool.multinames[:n], before.pool.multinames)
        self.assertEqual(after.pool.strings[: len(before.pool.strings)], before.pool.strings)
        self.assertEqual(len(after.pool.multinames), n + 3)


class Refusals(unittest.TestCase):
    def test_errors_name_the_file_and_line(self):
        cases = [
            ({"a.asd": "package {\n public class A {\n  public native function f():void;\n }\n}"},
             ("a.asd", 3, "A.f is native, but the library has no native table")),
            ({"a.asd": "package {\n public class A {\n  public function f():void {\n   returnvoid\n  }\n }\n}"},
             ("a.asd", 3, "A.f has an assembler body, but the library is compiled only")),
            ({"a.asd": "package {\n uses dependent ext_a;\n}"}, ("a.asd", 2, "library ext_a names itself as a dependent")),
            ({"a.asd": "package {\n uses string x = \"a\";\n uses string x = \"b\";\n}"},
             ("a.asd", 3, "uses string x: kString_x is given twice")),
            ({"a.asd": "package {\n uses thing x;\n}"}, ("a.asd", 2, "'uses' takes name, string or dependent, not thing")),
            ({"a-b.asd": "package {\n}"}, ("a-b.asd", 0, "the block name ext_a-b is not a C++ identifier")),
        ]
        for files, expected in cases:
            with self.subTest(expected[2]):
                got = fails(files)
                self.assertEqual((got[0], got[1]), expected[:2])
                self.assertIn(expected[2], got[2])

    def test_one_library_of_all_files_still_takes_its_uses(self):
        out = generate({"controller.asd": CONTROLLER.replace("ext_score", "ext_base")}, block_per_file=False)
        self.assertIn("dependents[1] = {\n    &ext_base::record,\n};", out["ext_abc.cpp"])
        self.assertTrue(re.search(r"kName_gotoAndStop = \d+;", out["ext_ids.h"]))


if __name__ == "__main__":
    unittest.main()
