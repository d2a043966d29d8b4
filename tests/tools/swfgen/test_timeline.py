"""The timeline writes each frame's differences: one instance kept across frames, fresh ones replaced."""

import dataclasses
import struct
import unittest

from tools.swfgen import reader, swf
from tools.swfgen.timeline import Timeline


def summary(timeline):
    """Per frame: ('place', depth, character, name, tx, ty), ('move', depth, tx, ty), ('remove', depth)."""
    out = []
    for frame in reader.frames(reader.tags(timeline.control_tags() + swf.end())):
        row = []
        for code, body in frame:
            if code == swf.REMOVE_OBJECT2:
                row.append(("remove", struct.unpack_from("<H", body)[0]))
            elif code == swf.PLACE_OBJECT2:
                p = reader.place_object2(body)
                if p.move:
                    row.append(("move", p.depth) + p.matrix[2:])
                else:
                    row.append(("place", p.depth, p.character, p.name) + p.matrix[2:])
        out.append(row)
    return out


class TimelineTest(unittest.TestCase):
    def test_scale_alpha_and_blend(self):
        t = Timeline(2)
        t.place([1, 2], 1, 10, "a", tx=20, scale=(0.5, 0.5), alpha=0.25)
        t.place([1], 2, 11, blend=swf.BLEND_DIFFERENCE)
        t.move(2, 1, 40, 0)
        (first, second) = reader.frames(reader.tags(t.control_tags() + swf.end()))
        (code_a, body_a), (code_b, body_b) = first[:2]
        self.assertEqual((code_a, code_b), (swf.PLACE_OBJECT2, swf.PLACE_OBJECT3))
        a = reader.place_object2(body_a)
        self.assertEqual((a.matrix[0], a.matrix[2]), ((32768, 32768), 20))
        self.assertTrue(body_a[0] & 0x08)  # a colour transform for the alpha
        self.assertEqual(reader.place_object2(body_b, third=True).blend, swf.BLEND_DIFFERENCE)
        # A move keeps the scale.
        (moved,) = [reader.place_object2(body) for code, body in second if code == swf.PLACE_OBJECT2]
        self.assertEqual((moved.move, moved.matrix[0], moved.matrix[2]), (True, (32768, 32768), 40))

    def test_differences(self):
        t = Timeline(4)
        t.place(range(1, 5), 1, 10, "bg")
        t.place([2, 3], 2, 11, "quitBtn", tx=-40, ty=300)
        t.place([3, 4], 3, 12, "p", fresh=True)
        t.place([1], 4, 13, "hand")
        t.place([2], 4, 13, "hand")
        self.assertEqual(summary(t), [
            [("place", 1, 10, "bg", 0, 0), ("place", 4, 13, "hand", 0, 0)],
            [("remove", 4), ("place", 2, 11, "quitBtn", -40, 300), ("place", 4, 13, "hand", 0, 0)],
            [("remove", 4), ("place", 3, 12, "p", 0, 0)],
            [("remove", 2), ("remove", 3), ("place", 3, 12, "p", 0, 0)],
        ])

    def test_one_instance_that_moves(self):
        t = Timeline(2)
        t.place([1, 2], 1, 10)
        t.frames[1][1] = dataclasses.replace(t.frames[1][1], tx=20, ty=40)
        self.assertEqual(summary(t), [[("place", 1, 10, None, 0, 0)], [("move", 1, 20, 40)]])

    def test_errors(self):
        t = Timeline(2)
        t.place([1], 1, 10)
        for call in (lambda: t.place([1], 1, 11), lambda: t.place([3], 2, 11), lambda: Timeline(0)):
            with self.assertRaises(swf.MovieError):
                call()


if __name__ == "__main__":
    unittest.main()
