"""The game movie's contract with the game's code: every instance the code reads is on its frame, with the
right symbol kind; the level frames hold their rows' pieces as new instances; the pieces' art and homes."""

import math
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
        self.assertEqual({self.chars[s.character][0] for s in letters.values()}, {CLIP})
        self.assertEqual(menu["infoPanel2"].character, self.symbols["index_vxl.infoPanel2_121"])
        self.assertEqual(self.named(self.frames[0])["bg"].character, self.symbols["index_vxl.bg_1"])
        self.assertGreaterEqual(len(self.sprite_frames(self.named(self.frames[0])["logo"].character)), 1)
        self.assertEqual(len(self.sprite_frames(self.named(self.frames[0])["infoPanel"].character)), 101)

    def piece_body(self, clip_id):
        """The shape a piece is drawn by difference with, and the bounds of all its art."""
        children = list(self.sprite_frames(clip_id)[0].values())
        bodies = [s for s in children if s.blend == swf.BLEND_DIFFERENCE]
        self.assertEqual(len(bodies), 1)
        bounds = []
        for shown in children:
            code, body = self.chars[shown.character]
            self.assertEqual(code, swf.DEFINE_SHAPE3)
            self.assertEqual((shown.x, shown.y), (0, 0))
            bounds.append(reader.read_rect(body, 2)[0])
        whole = (min(b[0] for b in bounds), max(b[1] for b in bounds), min(b[2] for b in bounds),
                 max(b[3] for b in bounds))
        body = self.chars[bodies[0].character][1]
        return whole, reader.shape_contours(body)

    def test_pieces_art_and_homes(self):
        seen = set()
        for level in self.levels:
            frame = self.named(self.frames[level.frame - 1])
            at = []
            for name in level.pieces:
                kind = self.kinds[tables.kind_of(name)]
                shown = frame[name]
                if kind.name not in seen:
                    seen.add(kind.name)
                    # The fitting reads the piece's columns from its width: the art fills its box exactly.
                    bounds, contours = self.piece_body(shown.character)
                    self.assertEqual(bounds, (0, kind.columns * 400, 0, kind.rows * 400), kind.name)
                    corners = [(x * 20, y * 20) for x, y in kind.corners]
                    self.assertEqual(contours, [corners + corners[:1]], kind.name)
                x, y = shown.x / 20, shown.y / 20
                # Inside the stage, from the grid's first column on, off the board and clear of the quit
                # button and the level's panel.
                self.assertTrue(10 <= x and x + kind.columns * 20 <= 320, (level.number, name, x))
                self.assertTrue(0 <= y and y + kind.rows * 20 <= 692.8, (level.number, name, y))
                polygon = [(x + cx, y + cy) for cx, cy in kind.corners]
                self.assertGreater(game_movie.board_distance(polygon), 0, (level.number, name))
                self.assertFalse(x < 60 and y < 60, (level.number, name))
                self.assertGreaterEqual(game_movie.polygon_distance(polygon, game_movie.LEVEL_PANEL),
                                        game_movie.HOME_GAP, (level.number, name))
                at.append((name, polygon))
            # No two pieces at home touch.
            for i, (a, pa) in enumerate(at):
                for b, pb in at[i + 1:]:
                    self.assertGreaterEqual(game_movie.polygon_distance(pa, pb), game_movie.HOME_GAP,
                                            (level.number, a, b))
            # A level is solved only with every piece moved from its home.
            solution = tables.placements(level, self.kinds)
            for i, name in enumerate(level.pieces):
                trial = list(solution)
                trial[i] = (trial[i][0], frame[name].x / 20, frame[name].y / 20)
                self.assertNotEqual(tables.pattern(trial), level.answer, (level.number, name))
            self.assertEqual(self.layout["levels"][str(level.number)]["pieces"],
                             [[name, frame[name].x / 20, frame[name].y / 20] for name in level.pieces])
        self.assertEqual(seen, set(self.kinds))

    def test_polygon_distances(self):
        square = [(0, 0), (10, 0), (10, 10), (0, 10)]
        cases = [([(20, 0), (30, 0), (30, 10), (20, 10)], 10),  # side by side
                 ([(10, 0), (20, 0), (20, 10), (10, 10)], 0),  # sharing an edge
                 ([(5, 5), (15, 5), (15, 15), (5, 15)], 0),  # overlapping
                 ([(2, 2), (8, 2), (8, 8), (2, 8)], 0),  # inside
                 ([(13, 14), (23, 14), (23, 24), (13, 24)], 5)]  # corner to corner
        for other, distance in cases:
            self.assertAlmostEqual(game_movie.polygon_distance(square, other), distance, msg=other)
        cx, cy = tables.BOARD_CENTRE
        r = tables.BOARD_RADIUS
        self.assertLess(game_movie.board_distance([(cx - 5, cy - 5), (cx + 5, cy - 5), (cx, cy + 5)]), 0)
        self.assertAlmostEqual(game_movie.board_distance([(cx - 5, cy + r + 3), (cx + 5, cy + r + 3),
                                                          (cx, cy + r + 9)]), 3)

    def test_circle_has_no_fill_over_the_board(self):
        clip = self.named(self.frames[2])["circleBg"].character
        frames = self.sprite_frames(clip)
        self.assertGreaterEqual(len(frames), 90)
        self.assertEqual(frames[0], {})  # hidden
        self.assertEqual([(s.x, s.y) for s in frames[59].values()], [(0, 0)])  # the board look, in place
        self.assertEqual(len(frames[89]), 2)  # the warning look
        contours = []
        for shown in list(frames[59].values()) + list(frames[89].values()):
            _, body = self.chars[shown.character]
            contours += reader.shape_contours(body)
        self.assertEqual(len(contours), 6)  # two contours a ring
        # Every edge of the rings keeps outside the board circle: the point of an edge nearest the centre.
        centre = (160 * 20, 420 * 20)
        for contour in contours:
            for (x1, y1), (x2, y2) in zip(contour, contour[1:]):
                dx, dy = x2 - x1, y2 - y1
                t = max(0.0, min(1.0, ((centre[0] - x1) * dx + (centre[1] - y1) * dy) / (dx * dx + dy * dy)))
                nearest = math.hypot(x1 + t * dx - centre[0], y1 + t * dy - centre[1])
                self.assertGreater(nearest, 152.4 * 20)


    def assert_depths_keep_their_character(self, frames):
        """A jump back in a timeline keeps a clip it finds at a depth it places again, whatever the character:
        a depth that several frames use must hold the same character on all of them."""
        seen = {}
        for number, frame in enumerate(frames, start=1):
            for depth, shown in frame.items():
                first = seen.setdefault(depth, (number, shown.character))
                self.assertEqual(first[1], shown.character, "depth %d on frames %d and %d" % (depth, first[0], number))

    def test_pages_keep_their_children_on_a_jump_back(self):
        panel = self.sprite_frames(self.named(self.frames[1])["infoPanel"].character)
        self.assert_depths_keep_their_character(panel)
        self.assert_depths_keep_their_character(self.clip_frames("index_vxl.infoPanel2_121"))

    def art_bounds(self, char_id):
        """The bounds (twips) of a shape, or of the shapes of a clip's first frame."""
        code, body = self.chars[char_id]
        if code == swf.DEFINE_SHAPE3:
            return reader.read_rect(body, 2)[0]
        boxes = [self.art_bounds(s.character) for s in self.sprite_frames(char_id)[0].values()]
        return (min(b[0] for b in boxes), max(b[1] for b in boxes), min(b[2] for b in boxes), max(b[3] for b in boxes))

    def clip_frames(self, class_name):
        return self.sprite_frames(self.symbols[class_name])

    def test_panel_pages(self):
        panel = self.sprite_frames(self.named(self.frames[1])["infoPanel"].character)
        self.assertEqual(len(panel), 101)
        texts = {1: "aboutUsTxt", 2: "soundsTxt", 3: "languageTxt", 4: "gcTxt", 5: "followUsTxt", 6: "welcomeTxt",
                 94: "soonTxt"}
        text_classes = {"aboutUsTxt": "index_vxl.aboutUsTxt_5", "soundsTxt": "index_vxl.soundsTxt_6",
                        "languageTxt": "index_vxl.languageTxt_7", "gcTxt": "index_vxl.gcTxt_8",
                        "followUsTxt": "index_vxl.followUsTxt_9", "welcomeTxt": "index_vxl.welcomeTxt_12",
                        "soonTxt": "index_vxl.soonTxt_101"}
        for page, name in texts.items():
            self.assertEqual(self.named(panel[page - 1])[name].character, self.symbols[text_classes[name]], name)
        for level in range(1, 89):
            self.assertLessEqual({"thumb", "thumbGrid"}, set(self.named(panel[level + 4])), level)
        lock = self.named(panel[100])["lockSign"]
        self.assertEqual(lock.character, self.symbols["index_vxl.lockAnimation_102"])
        self.assertEqual(len(self.clip_frames("index_vxl.lockAnimation_102")), 30)
        welcome = self.clip_frames("index_vxl.welcomeTxt_12")
        self.assertTrue(all("handSign" in self.named(f) for f in welcome))
        for cls in text_classes.values():
            frames = self.clip_frames(cls)
            self.assertEqual(len(frames), 11, cls)
            self.assertTrue(all(frames), cls)  # something shown in every language
        for cls in ("warningMassage", "rateMassage"):
            dialog = self.named(self.clip_frames("warningMovieClip" if cls == "warningMassage" else
                                                 "rateMeMovieClip")[0])
            frames = self.sprite_frames(dialog[cls].character)
            self.assertEqual(len(frames), 11)
            self.assertTrue(all(frames), cls)

    def test_settings_pages(self):
        pages = self.clip_frames("index_vxl.infoPanel2_121")
        self.assertEqual(len(pages), 94)
        expected = {2: {"soundBtn": CLIP, "fxBtn": CLIP}, 3: {"languageBtn": CLIP}, 4: {"gameCenterBtn": BUTTON},
                    5: {"fbBtn": BUTTON, "twBtn": BUTTON}}
        for page, children in expected.items():
            self.assert_instances(pages[page - 1], children)
        clip_frames = {"soundBtn": 2, "fxBtn": 2, "languageBtn": 11}
        for page in pages:
            for shown in page.values():
                # No content over the strip's band (the panel sits at the stage's origin).
                self.assertFalse(319 * 20 <= shown.y <= 369 * 20 or 319 * 20 <= shown.y + 40 * 20 <= 369 * 20)
                if shown.name in clip_frames:
                    frames = self.sprite_frames(shown.character)
                    self.assertEqual(len(frames), clip_frames[shown.name])
                    for frame in frames:  # shapes only: a touch's target is the named clip
                        self.assertTrue(frame)
                        self.assertTrue(all(self.chars[s.character][0] == swf.DEFINE_SHAPE3 for s in frame.values()))

    def test_list_buttons_and_particles_and_dialogs(self):
        frames = self.clip_frames("index_vxl.levelBtn_104")
        self.assertEqual(len(frames), 97)
        for number, frame in enumerate(frames, start=1):
            named = self.named(frame)
            self.assertEqual((named["r1"].placed, named["r2"].placed), (number, number))
            for mark in ("r1", "r2"):
                self.assertEqual(len(self.sprite_frames(named[mark].character)), 2)
            if number <= 94 or number == 97:
                art = [self.art_bounds(s.character) for s in frame.values() if not s.name]
                self.assertGreaterEqual(len(art), 1, number)
                self.assertLessEqual(max(b[1] for b in art) - min(b[0] for b in art), 50 * 20)  # the spacing
                # The scroll window shows the list from its y 0 down: no art above the button's origin.
                self.assertGreaterEqual(min(b[2] for b in art), 0, number)
        self.assert_depths_keep_their_character(frames)
        particles = self.clip_frames("particlePiece")
        self.assertEqual(len(particles), 15)
        for value, frame in enumerate(particles, start=1):
            (shown,) = frame.values()
            contours = reader.shape_contours(self.chars[shown.character][1])
            self.assertEqual(len(contours), bin(value).count("1"))
            # The cell's triangles meet at its centre; the cell spans 0..20 from the registration point.
            for contour in contours:
                self.assertIn((200, 200), contour)
                self.assertTrue(all(0 <= x <= 400 and 0 <= y <= 400 for x, y in contour))
        warning = self.named(self.clip_frames("warningMovieClip")[0])
        self.assertEqual({n: self.chars[s.character][0] for n, s in warning.items()},
                         {"okBtn": BUTTON, "warningMassage": CLIP})
        rate = self.named(self.clip_frames("rateMeMovieClip")[0])
        self.assertEqual({n: self.chars[s.character][0] for n, s in rate.items()},
                         {"yesBtn": BUTTON, "maybeBtn": BUTTON, "noBtn": BUTTON, "rateMassage": CLIP,
                          "k_letter": CLIP, "e_letter": CLIP, "t_letter": CLIP})
        # The menu brings the bubble to the top after a dialog: the dialogs keep above it.
        for cls in ("warningMovieClip", "rateMeMovieClip"):
            for shown in self.clip_frames(cls)[0].values():
                if self.chars[shown.character][0] != BUTTON:
                    self.assertLess(shown.y + self.art_bounds(shown.character)[3], -72 * 20, (cls, shown.name))
        for name, (x, y) in self.layout["dialogs"].items():
            self.assertLess(y + 20, 344 - 72, name)
        bg = self.clip_frames("index_vxl.bg_1")
        self.assertGreaterEqual(len(bg), 100)


if __name__ == "__main__":
    unittest.main()
