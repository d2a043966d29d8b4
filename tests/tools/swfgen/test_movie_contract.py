"""The game movie's contract with the game's code: every instance the code reads is on its frame, with the
right symbol kind; the level frames hold their rows' pieces as new instances; the pieces' art and homes."""

import math
import struct
import unittest

from tools.swfgen import game_movie, reader, swf, tables

CLIP, BUTTON = swf.DEFINE_SPRITE, swf.DEFINE_BUTTON2

# The main timeline's named instances by frame, as the game's code reads them.
FRAME_1 = {"bg": CLIP, "logo": CLIP, "loadingSign": CLIP, "infoPanel": CLIP}
FRAME_2 = {"bg": CLIP, "infoPanel": CLIP, "modeList": CLIP, "fakeDisplayer": CLIP, "kettoLogo": CLIP,
           "infoPanel2": CLIP}
LEVEL_FRAME = {"bg": CLIP, "infoPanel": CLIP, "circleBg": CLIP, "quitBtn": BUTTON}
PLACED_ANEW_ON_FRAME_2 = ["infoPanel", "fakeDisplayer", "infoPanel2"]
# Named children of the frame-2 clips.
LIST_BUTTONS = ["lvlBtn_%d" % i for i in range(1, 97)]
TITLE_LETTERS = ["k_letter", "e_letter", "t_letter", "letter_k", "letter_e", "letter_t"]
# Spot checks of the level table as the game's levels name their pieces.
LEVEL_PIECES = {1: ["s_80", "d_80"], 10: ["d_120", "d_120x", "d_120xx", "d_120xxx"],
                57: ["t2_40", "t6_40", "d_80", "d_80x", "s_80", "s_80x"], 88: ["r1_60", "r2_60", "r1_60x", "r2_60x"]}


class MovieContractTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        data, cls.layout = game_movie.build(b"block")
        _, tag_list = reader.read_movie(data)
        cls.tags = reader.tags(tag_list)
        cls.chars = reader.characters(cls.tags)
        cls.frames = reader.display_lists(cls.tags)
        cls.symbols = {name: char_id for code, body in cls.tags if code == swf.SYMBOL_CLASS
                       for char_id, name in reader.symbol_classes(body)}
        cls.kinds = tables.read_kinds()
        cls.levels = tables.read_levels()

    def named(self, frame):
        return {shown.name: shown for shown in frame.values() if shown.name}

    def sprite_frames(self, char_id):
        code, body = self.chars[char_id]
        self.assertEqual(code, swf.DEFINE_SPRITE)
        return reader.display_lists(reader.sprite(body)[2])

    def assert_instances(self, frame, expected):
        named = self.named(frame)
        for name, kind in expected.items():
            with self.subTest(name=name):
                self.assertIn(name, named)
                self.assertEqual(self.chars[named[name].character][0], kind)

    def test_frames_hold_what_the_code_reads(self):
        self.assertEqual(len(self.frames), 90)
        self.assert_instances(self.frames[0], FRAME_1)
        self.assert_instances(self.frames[1], FRAME_2)
        self.assertNotIn("quitBtn", self.named(self.frames[1]))
        for name in PLACED_ANEW_ON_FRAME_2:
            self.assertEqual(self.named(self.frames[1])[name].placed, 2, name)
        self.assertEqual(self.named(self.frames[1])["infoPanel"].y, 344 * 20)
        quit_buttons = set()
        for level in self.levels:
            with self.subTest(level=level.number):
                frame = self.frames[level.frame - 1]
                self.assert_instances(frame, LEVEL_FRAME)
                quit_buttons.add(self.named(frame)["quitBtn"].placed)
                pieces = {name: shown for name, shown in self.named(frame).items() if name not in LEVEL_FRAME
                          and name != "hand"}
                self.assertEqual(sorted(pieces), sorted(level.pieces))
                for shown in pieces.values():
                    self.assertEqual(shown.placed, level.frame)  # a new instance on every level frame
                self.assertEqual("hand" in self.named(frame), level.frame == 3)
        self.assertEqual(quit_buttons, {3})  # one quit button over all level frames
        for frame in self.frames[:2]:
            self.assertNotIn("hand", self.named(frame))
        for number, pieces in LEVEL_PIECES.items():
            self.assertEqual(sorted(self.named(self.frames[number + 1])), sorted(pieces + list(LEVEL_FRAME) +
                                                                                 (["hand"] if number == 1 else [])))

    def test_the_menu_clips_children(self):
        menu = self.named(self.frames[1])
        level_button = self.symbols["index_vxl.levelBtn_104"]
        mode_list = self.named(self.sprite_frames(menu["modeList"].character)[0])
        self.assertEqual(sorted(mode_list), sorted(LIST_BUTTONS))
        self.assertEqual({shown.character for shown in mode_list.values()}, {level_button})
        fake = self.named(self.sprite_frames(menu["fakeDisplayer"].character)[0])
        inner = self.named(self.sprite_frames(fake["fakeDisplayerInner"].character)[0])
        self.assertEqual(sorted(inner), sorted(LIST_BUTTONS))
        self.assertEqual({shown.character for shown in inner.values()}, {level_button})
        letters = self.named(self.sprite_frames(menu["kettoLogo"].character)[0])
        self.assertEqual(sorted(letters), sorted(TITLE_LETTERS))
        self.assertEqual(menu["infoPanel2"].character, self.symbols["index_vxl.infoPanel2_121"])
        self.assertEqual(self.named(self.frames[0])["bg"].character, self.symbols["index_vxl.bg_1"])
        self.assertGreaterEqual(len(self.sprite_frames(self.named(self.frames[0])["logo"].character)), 1)
        self.assertEqual(len(self.sprite_frames(self.named(self.frames[0])["infoPanel"].character)), 101)

    def piece_shape_bounds(self, clip_id):
        (shown,) = self.sprite_frames(clip_id)[0].values()
        code, body = self.chars[shown.character]
        self.assertEqual(code, swf.DEFINE_SHAPE3)
        self.assertEqual((shown.x, shown.y), (0, 0))
        return reader.read_rect(body, 2)[0], reader.shape_contours(body)

    def test_pieces_art_and_homes(self):
        seen = set()
        for level in self.levels:
            frame = self.named(self.frames[level.frame - 1])
            for name in level.pieces:
                kind = self.kinds[tables.kind_of(name)]
                shown = frame[name]
                if kind.name not in seen:
                    seen.add(kind.name)
                    bounds, contours = self.piece_shape_bounds(shown.character)
                    self.assertEqual(bounds, (0, kind.columns * 400, 0, kind.rows * 400), kind.name)
                    corners = [(x * 20, y * 20) for x, y in kind.corners]
                    self.assertEqual(contours, [corners + corners[:1]], kind.name)
                x, y = shown.x / 20, shown.y / 20
                self.assertGreaterEqual(y, 573, name)
                self.assertTrue(0 <= x and x + kind.columns * 20 <= 320, (level.number, name, x))
                for cx, cy in kind.corners:
                    self.assertGreater(math.hypot(x + cx - 160, y + cy - 420), 152.4, (level.number, name))
            self.assertEqual(self.layout["levels"][str(level.number)]["pieces"],
                             [[name, frame[name].x / 20, frame[name].y / 20] for name in level.pieces])
        self.assertEqual(seen, set(self.kinds))

    def test_circle_has_no_fill_over_the_board(self):
        clip = self.named(self.frames[2])["circleBg"].character
        frames = self.sprite_frames(clip)
        self.assertGreaterEqual(len(frames), 90)
        (shown,) = frames[0].values()
        _, body = self.chars[shown.character]
        contours = reader.shape_contours(body)
        self.assertEqual(len(contours), 2)
        # Every edge of the ring keeps outside the board circle: the point of an edge nearest the centre.
        centre = (160 * 20, 420 * 20)
        for contour in contours:
            for (x1, y1), (x2, y2) in zip(contour, contour[1:]):
                dx, dy = x2 - x1, y2 - y1
                t = max(0.0, min(1.0, ((centre[0] - x1) * dx + (centre[1] - y1) * dy) / (dx * dx + dy * dy)))
                nearest = math.hypot(x1 + t * dx - centre[0], y1 + t * dy - centre[1])
                self.assertGreater(nearest, 152.4 * 20)


if __name__ == "__main__":
    unittest.main()
