"""The game's tables: the piece kinds agree with their outlines, the levels with their solutions, and the
pattern is computed as the play logic computes it."""

import dataclasses
import unittest

from tools.swfgen import swf, tables


def inside(polygon, x, y):
    """Even-odd test of a point strictly inside a polygon."""
    result = False
    for (x1, y1), (x2, y2) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            result = not result
    return result


def mask_of_outline(kind):
    """The cell mask that a kind's corner points cover: a triangle counts when its centroid is inside."""
    cells = []
    for row in range(kind.rows):
        for column in range(kind.columns):
            x, y = column * 20, row * 20
            centroids = {1: (x + 10, y + 10 / 3), 2: (x + 20 - 10 / 3, y + 10), 4: (x + 10, y + 20 - 10 / 3),
                         8: (x + 10 / 3, y + 10)}
            cells.append(sum(bit for bit, (cx, cy) in centroids.items() if inside(list(kind.corners), cx, cy)))
    return tuple(cells)


class TablesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kinds = tables.read_kinds()
        cls.levels = tables.read_levels()

    def test_kinds_boxes_and_masks_agree_with_their_outlines(self):
        self.assertEqual(len(self.kinds), 30)
        for kind in self.kinds.values():
            with self.subTest(kind=kind.name):
                xs = [x for x, _ in kind.corners]
                ys = [y for _, y in kind.corners]
                self.assertEqual((min(xs), max(xs), min(ys), max(ys)), (0, kind.columns * 20, 0, kind.rows * 20))
                self.assertEqual(mask_of_outline(kind), kind.mask)

    def test_levels(self):
        self.assertEqual([level.number for level in self.levels], list(range(1, 89)))
        self.assertEqual([level.frame for level in self.levels], list(range(3, 91)))
        answers = [level.answer for level in self.levels]
        self.assertEqual(len(set(answers)), 88)
        for answer in answers:
            self.assertTrue(30 <= len(answer) <= 100, answer)
            self.assertTrue(answer[0] != "0" and answer[-1] != "0", answer)
        self.assertEqual(answers[0], "f93f000000000090030000000000c0060000000000fc6f")
        self.assertEqual(answers[15], "6c000000000000390000000000006c")
        self.assertEqual(answers[87], "ff00000000000f00f0000000000f00f00000000000ff")
        names = {name for level in self.levels for name in level.pieces}
        self.assertEqual(len(names), 49)
        self.assertEqual({tables.kind_of(name) for name in names}, set(self.kinds))

    def test_solutions_give_the_answers_on_the_board(self):
        tables.check(self.kinds, self.levels)  # raises on the first level that disagrees

    def test_a_table_fault_is_found(self):
        level = self.levels[0]
        cases = [
            dataclasses.replace(level, solution=((7, 5), (7, 6))),  # the diamond one column off
            dataclasses.replace(level, solution=((0, 0), (0, 0))),  # outside the board circle
            dataclasses.replace(level, pieces=("s_80", "q_80")),  # no such kind
        ]
        for bad in cases:
            with self.subTest(bad=bad):
                with self.assertRaises(swf.MovieError):
                    tables.check(self.kinds, [bad])

    def test_pattern(self):
        s80, d80, t2 = self.kinds["s_80"], self.kinds["d_80"], self.kinds["t2_40"]
        cases = [
            ([(s80, 120, 380)], "ffff0000000000ffff0000000000ffff0000000000ffff"),
            ([(s80, 120, 380), (s80, 120, 380)], "0" * 195),  # exclusive or empties the grid
            ([(t2, 20, 240)], "06c00000000000" + "6ffc"),
            ([(t2, 29, 249)], "06c00000000000" + "6ffc"),  # positions round to whole cells, halves upwards
            ([(t2, 10, 240)], "06c00000000000" + "6ffc"),
            ([(d80, 120, 380), (s80, 120, 380)], "f93f000000000090030000000000c0060000000000fc6f"),
        ]
        for placed, expected in cases:
            with self.subTest(placed=[(k.name, x, y) for k, x, y in placed]):
                self.assertEqual(tables.pattern(placed), expected.strip("0") or expected)


if __name__ == "__main__":
    unittest.main()
