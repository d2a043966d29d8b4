"""The C++ opcode header against the opcode table it is written from."""

import os
import re
import tempfile
import unittest

from tools.abcgen import opcodes as O
from tools.abcgen import optable

ENTRY = re.compile(r'^\s+\{(\d+), (\d+), (-?\d+), "([^"]+)"\},$')
ENUM = re.compile(r"^\s+OP_(\w+) = 0x([0-9A-F]{2}),$")


class OpcodeHeaderTest(unittest.TestCase):
    def setUp(self):
        self.text = optable.header_text()

    def test_every_byte_has_its_entry_in_order(self):
        entries = [ENTRY.match(line) for line in self.text.splitlines()]
        entries = [m.groups() for m in entries if m]
        self.assertEqual(len(entries), 256)
        for code, (count, throws, delta, name) in enumerate(entries):
            op = O.TABLE[code]
            self.assertEqual((int(count), int(throws), int(delta), name),
                             (op.operand_count, op.may_throw, op.stack_delta, op.name), hex(code))

    def test_enumerators_name_valid_and_named_bytes_only(self):
        enums = {m.group(1): int(m.group(2), 16) for m in map(ENUM.match, self.text.splitlines()) if m}
        self.assertEqual(sum(1 for op in O.TABLE if op.valid), 167)
        for op in O.TABLE:
            if op.valid or not op.name.startswith("0x"):
                self.assertEqual(enums.get(op.name), op.code, op.name)
        self.assertEqual(len(enums), sum(1 for op in O.TABLE if op.valid or not op.name.startswith("0x")))
        self.assertIn("kValidOpcodeCount = 167;", self.text)

    def test_rewrites_only_a_changed_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "sub", "opcodes.h")
            optable.main(["--out", path])
            os.utime(path, (1, 1))
            optable.main(["--out", path])
            self.assertEqual(os.stat(path).st_mtime, 1)
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), self.text)


if __name__ == "__main__":
    unittest.main()
