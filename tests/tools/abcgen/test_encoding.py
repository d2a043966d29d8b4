"""Variable-length integers, doubles and strings at their boundaries."""

import math
import unittest

from tools.abcgen import encoding as E


class VarintBoundaries(unittest.TestCase):
    # (writer, value, bytes): each group boundary, the u30 and u32 limits,
    # and the signed forms that need all five bytes.
    CASES = [
        (E.u30, 0, "00"),
        (E.u30, 127, "7f"),
        (E.u30, 128, "8001"),
        (E.u30, (1 << 14) - 1, "ff7f"),
        (E.u30, 1 << 14, "808001"),
        (E.u30, (1 << 21) - 1, "ffff7f"),
        (E.u30, 1 << 21, "80808001"),
        (E.u30, (1 << 28) - 1, "ffffff7f"),
        (E.u30, 1 << 28, "8080808001"),
        (E.u30, (1 << 30) - 1, "ffffffff03"),
        (E.u32, (1 << 32) - 1, "ffffffff0f"),
        (E.s32, -1, "ffffffff0f"),
        (E.s32, -(1 << 31), "8080808008"),
        (E.s32, (1 << 31) - 1, "ffffffff07"),
        (E.s32, -64, "c0ffffff0f"),
    ]

    def test_encodings_and_their_reading(self):
        for write, value, hexbytes in self.CASES:
            with self.subTest(write=write.__name__, value=value):
                data = write(value)
                self.assertEqual(data.hex(), hexbytes)
                r = E.Reader(data)
                got = r.s32() if write is E.s32 else r.varint()
                self.assertEqual(got, value)
                self.assertEqual(r.left(), 0)

    def test_fifth_byte_keeps_only_four_bits(self):
        # The fifth byte ends the number whatever its bit 7 says.
        r = E.Reader(bytes.fromhex("ffffffffff00"))
        self.assertEqual(r.varint(), 0xFFFFFFFF)
        self.assertEqual(r.left(), 1)

    def test_u30_refuses_values_with_bit_30_or_31(self):
        with self.assertRaises(E.EncodeError):
            E.u30(1 << 30)
        for data in ("ffffffff0f", "8080808004"):
            with self.subTest(data=data), self.assertRaises(E.DecodeError):
                E.Reader(bytes.fromhex(data)).u30()
        self.assertEqual(E.Reader(bytes.fromhex("ffffffff0f")).s32(), -1)

    def test_overlong_encodings_pad_with_continuation_bytes(self):
        self.assertEqual(E.varint(0, 5).hex(), "8080808000")
        self.assertEqual(E.varint(5, 2).hex(), "8500")
        self.assertEqual(E.Reader(E.varint(300, 5)).u30(), 300)
        with self.assertRaises(E.EncodeError):
            E.varint(1, 6)

    def test_out_of_range_values(self):
        for write, value in ((E.u32, 1 << 32), (E.u32, -1), (E.s32, 1 << 31), (E.s24, 1 << 23), (E.u8, 256)):
            with self.subTest(write=write.__name__, value=value), self.assertRaises(E.EncodeError):
                write(value)


class BoundsChecks(unittest.TestCase):
    def test_every_read_stays_inside(self):
        reads = [
            ("80", E.Reader.varint),
            ("ffffff", E.Reader.varint),
            ("00000000000000", E.Reader.d64),
            ("05616263", E.Reader.string),  # length 5, three bytes
            ("0000", E.Reader.s24),
            ("", E.Reader.u8),
        ]
        for data, read in reads:
            with self.subTest(data=data, read=read.__name__), self.assertRaises(E.DecodeError):
                read(E.Reader(bytes.fromhex(data)))


class Doubles(unittest.TestCase):
    def test_bit_exact(self):
        for value in (0.0, -0.0, 1.5, -1e308, 5e-324, math.inf, -math.inf, math.nan):
            with self.subTest(value=value):
                data = E.d64(value)
                self.assertEqual(len(data), 8)
                self.assertEqual(E.d64(E.Reader(data).d64()), data)
        self.assertEqual(E.d64(1.0).hex(), "000000000000f03f")


class Strings(unittest.TestCase):
    def test_lengths_count_utf8_bytes(self):
        for text, length in (("", 0), ("abc", 3), ("é", 2), ("日本", 6), ("\U0001F600", 4), ("\ue294", 3)):
            with self.subTest(text=text):
                data = E.string(text)
                self.assertEqual(data[0], length)
                self.assertEqual(E.Reader(data).string(), text)

    def test_invalid_utf8_reads_back_as_bytes(self):
        self.assertEqual(E.Reader(E.string(b"\xff\xfe")).string(), b"\xff\xfe")


if __name__ == "__main__":
    unittest.main()
