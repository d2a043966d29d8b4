"""The movie writer's records and tags, byte for byte, and the values they cannot hold."""

import struct
import unittest

from tools.swfgen import reader, swf


class RecordsTest(unittest.TestCase):
    def test_rect(self):
        cases = [
            ((0, 11000, 0, 8000), bytes.fromhex("780005 5f00000fa000".replace(" ", ""))),
            ((0, 0, 0, 0), bytes.fromhex("0800")),
            ((-1, 1, -1, 1), bytes.fromhex("16e8")),  # width 2: 11 01 11 01
        ]
        for values, expected in cases:
            with self.subTest(values=values):
                self.assertEqual(swf.rect(*values), expected)
                self.assertEqual(reader.read_rect(expected, 0), (values, len(expected)))

    def test_matrix(self):
        self.assertEqual(swf.matrix(), b"\x00")
        # No scale, no rotate, translation width 2: +1 and -1 -> 0 0 00010 01 11
        self.assertEqual(swf.matrix(1, -1), bytes([0b00000100, 0b11100000]))
        # Scale 1.0 (0x10000 needs 18 bits), then translation width 0.
        w = swf.matrix(scale=(1.0, 1.0))
        self.assertEqual(w[0] >> 7, 1)
        self.assertEqual((w[0] >> 2) & 0x1F, 18)

    def test_fields_that_do_not_fit(self):
        w = swf.BitWriter()
        for call in (lambda: w.ub(4, 2), lambda: w.sb(2, 2), lambda: w.sb(-3, 2), lambda: w.ub(-1, 3)):
            with self.assertRaises(swf.MovieError):
                call()
        with self.assertRaises(swf.MovieError):
            swf.string("a\0b")
        with self.assertRaises(swf.MovieError):
            swf.define_sound(1, [0], rate=8000)

    def test_encoded_u32(self):
        cases = [(0, b"\x00"), (127, b"\x7f"), (128, b"\x80\x01"), (0xFFFFFFFF, b"\xff\xff\xff\xff\x0f")]
        for value, expected in cases:
            self.assertEqual(swf.encoded_u32(value), expected)

    def test_tag_headers(self):
        self.assertEqual(swf.show_frame(), b"\x40\x00")
        self.assertEqual(swf.end(), b"\x00\x00")
        short = swf.tag(9, b"\x01\x02\x03")
        self.assertEqual(struct.unpack_from("<H", short)[0], (9 << 6) | 3)
        long_ = swf.tag(82, bytes(63))
        self.assertEqual(struct.unpack_from("<HI", long_), ((82 << 6) | 0x3F, 63))
        self.assertEqual(reader.tags(short + long_ + swf.end()), [(9, b"\x01\x02\x03"), (82, bytes(63)), (0, b"")])

    def test_place_object2_flags(self):
        cases = [
            (dict(depth=3, character=7, matrix_bytes=b"\x00", name="bg"), b"\x26\x03\x00\x07\x00\x00bg\x00"),
            (dict(depth=3, matrix_bytes=b"\x00", move=True), b"\x05\x03\x00\x00"),
        ]
        for args, body in cases:
            with self.subTest(args=args):
                self.assertEqual(reader.tags(swf.place_object2(**args)), [(swf.PLACE_OBJECT2, body)])

    def test_place_object3_blend(self):
        # Flags, the second flag byte (has blend mode), depth, character, matrix, name, then the mode.
        tag_ = swf.place_object3(4, character=9, matrix_bytes=b"\x00", name="p", blend=swf.BLEND_DIFFERENCE)
        ((code, body),) = reader.tags(tag_)
        self.assertEqual((code, body), (swf.PLACE_OBJECT3, b"\x26\x02\x04\x00\x09\x00\x00p\x00\x07"))
        place = reader.place_object2(body, third=True)
        self.assertEqual((place.depth, place.character, place.name, place.blend), (4, 9, "p", swf.BLEND_DIFFERENCE))

    def test_gradient_fills(self):
        square = [[(0, 0), (400, 0), (400, 400), (0, 400)]]
        stops = ((0, 0xFF0000FF), (255, 0x0000FF80))
        cases = [(0x11223344, 0x00), (swf.Gradient("linear", (0, 0), (400, 400), stops), 0x10),
                 (swf.Gradient("radial", (200, 200), (400, 200), stops), 0x12)]
        for fill, kind in cases:
            with self.subTest(kind=kind):
                body = reader.tags(swf.define_shape3(3, square, fill))[0][1]
                self.assertEqual(reader.fill_kinds(body), [kind])
                # The records after the styles still read back as the contour.
                self.assertEqual(reader.shape_contours(body), [square[0] + square[0][:1]])
        # The gradient square's middle lands on the linear gradient's middle, its half width on half the length.
        g = swf.Gradient("linear", (0, 0), (32768, 0), stops)
        scale, rotate, tx, ty = reader.read_matrix(swf.gradient_matrix(g), 0)[0]
        self.assertEqual((tx, ty), (16384, 0))
        self.assertEqual(scale, (65536, 65536))
        for bad in (swf.Gradient("linear", (5, 5), (5, 5), stops), swf.Gradient("conic", (0, 0), (1, 1), stops),
                    swf.Gradient("linear", (0, 0), (9, 9), tuple(reversed(stops)))):
            with self.assertRaises(swf.MovieError):
                swf.fill_style(bad)

    def test_define_sound_format(self):
        body = reader.tags(swf.define_sound(5, [0, -1, 32767], rate=22050))[0][1]
        char_id, flags, count = struct.unpack_from("<HBI", body)
        self.assertEqual((char_id, flags >> 4, (flags >> 2) & 3, (flags >> 1) & 1, flags & 1, count),
                         (5, 3, 2, 1, 0, 3))
        self.assertEqual(body[7:], struct.pack("<3h", 0, -1, 32767))

    def test_header_plain_and_compressed(self):
        body = swf.file_attributes() + swf.show_frame() + swf.end()
        for compressed in (False, True):
            with self.subTest(compressed=compressed):
                data = swf.header(23, (0, 6400, 0, 13856), 60, 1, body, compressed=compressed)
                header, rest = reader.read_movie(data)
                self.assertEqual(header.signature, b"CWS" if compressed else b"FWS")
                self.assertEqual((header.version, header.frame_rect, header.frame_rate, header.frame_count),
                                 (23, (0, 6400, 0, 13856), 60.0, 1))
                self.assertEqual(rest, body)


if __name__ == "__main__":
    unittest.main()
