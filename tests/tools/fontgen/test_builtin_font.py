"""The built-in fallback font: the committed C++ data is what the generator writes, and the font's directory
and checksums are those of a well-formed OpenType font."""

import io
import os
import struct
import unittest

from tools.fontgen.builtin_font import builtin_font, checksum, write_cpp

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DATA = os.path.join(ROOT, "text", "engine", "fontengine", "face", "builtin_font_data.cpp")


class BuiltinFontTest(unittest.TestCase):
    def test_committed_data_matches_the_generator(self):
        out = io.StringIO()
        write_cpp(builtin_font(), out)
        with open(DATA, encoding="utf-8") as f:
            self.assertEqual(f.read(), out.getvalue(), "rerun tools/fontgen/builtin_font.py")

    def test_directory_and_checksums(self):
        font = builtin_font()
        self.assertEqual(font[:4], b"OTTO")
        count = struct.unpack_from(">H", font, 4)[0]
        tags = []
        for i in range(count):
            tag, sum_, offset, length = struct.unpack_from(">4sIII", font, 12 + 16 * i)
            tags.append(tag.decode())
            data = font[offset:offset + length]
            if tag == b"head":
                data = data[:8] + b"\0\0\0\0" + data[12:]
            self.assertEqual(sum_, checksum(data), tag)
        self.assertEqual(tags, sorted(tags))
        self.assertEqual(set(tags), {"CFF ", "OS/2", "VORG", "cmap", "head", "hhea", "hmtx", "maxp", "post", "vhea",
                                     "vmtx"})
        self.assertEqual(checksum(font), 0xB1B0AFBA)


if __name__ == "__main__":
    unittest.main()
