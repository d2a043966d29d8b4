"""The dump and the two command lines."""

import os
import subprocess
import sys
import tempfile
import unittest

from tools.abcgen.asm import assemble_text
from tools.abcgen.dump import Names, disassemble, dump
from tools.abcgen.reader import read_abc
from tests.tools.abcgen.test_writer import everything

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))


def run(*args):
    return subprocess.run([sys.executable, "-m", *args], cwd=ROOT, capture_output=True, text=True)


class Listing(unittest.TestCase):
    def test_names_print_in_assembler_forms(self):
        text = dump(everything())
        for form in (
            "vexil.utils::Dictionary",
            "@x",
            '""::*',
            "[]::r",
            "@[]::[]",
            "__AS3__.vec::Vector.<int>",
            "__AS3__.vec::Vector.<__AS3__.vec::Vector.<String>>",
            "__AS3__.vec::Vector.<*>",
            '{private("ns.5"), namespace("ns.8")}::m',
            '@{namespace("ns.8"), "ns.22"}::[]',
            "package(none)",
            "staticprotected(\"ns.26\")",
            ".param int \"p9\" = ns(private(\"ns.5\"))",
        ):
            with self.subTest(form=form):
                self.assertIn(form, text)

    def test_disassembly_of_code_that_does_not_decode(self):
        names = Names(read_abc(assemble_text("").data).pool)
        cases = [
            ("ff", [".byte 0xFF"]),
            ("5b", [".byte 0x5B ; findpropglobalstrict"]),
            ("1000", [".byte 0x10 ; jump truncated", ".byte 0x00"]),
            ("1b000000ffffffff0f", [".byte 0x1B ; lookupswitch truncated"]),  # a case count past the end
            ("2cff", [".byte 0x2C ; pushstring truncated"]),
        ]
        for code, starts in cases:
            with self.subTest(code=code):
                lines = [line.split(None, 1)[1] for line in disassemble(bytes.fromhex(code), names)]
                for want, got in zip(starts, lines):
                    self.assertTrue(got.startswith(want), got)

    def test_branch_targets_get_labels(self):
        data = assemble_text(".method m\nL:\nlabel\njump L\n.end\n").data
        lines = dump(read_abc(data)).splitlines()
        self.assertIn("L0:", lines[-2])
        self.assertTrue(lines[-1].endswith("jump L0"))


class CommandLines(unittest.TestCase):
    def test_assemble_then_dump(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "out.abc")
            expect = os.path.join(tmp, "out.txt")
            src = os.path.join(HERE, "lookupswitch.abcasm")
            r = run("tools.abcgen.asm", src, "-o", out, "--expect", expect)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            with open(expect) as f:
                self.assertEqual(f.read(), "zero\none\ntwo\nother\n")
            r = run("tools.abcgen.dump", out)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("lookupswitch L54, [L21, L32, L43]", r.stdout)

    def test_failures_exit_non_zero_with_a_message(self):
        with tempfile.TemporaryDirectory() as tmp:
            bad = os.path.join(tmp, "bad.abcasm")
            with open(bad, "w") as f:
                f.write(".method m\n    pop\n.end\n")
            r = run("tools.abcgen.asm", bad, "-o", os.path.join(tmp, "x.abc"))
            self.assertEqual(r.returncode, 1)
            self.assertIn("bad.abcasm:2:", r.stderr)
            cut = os.path.join(tmp, "cut.abc")
            with open(cut, "wb") as f:
                f.write(bytes.fromhex("10002e00" + "05"))
            r = run("tools.abcgen.dump", cut)
            self.assertEqual(r.returncode, 1)
            self.assertIn("error:", r.stderr)


if __name__ == "__main__":
    unittest.main()
