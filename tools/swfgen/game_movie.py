"""The game's movie, written from the game's own tables (game/data) and the movie's description (game/movie)."""

import hashlib
import math
import os

from tools.swfgen import sounds, swf, tables
from tools.swfgen.tables import read_tsv
from tools.swfgen.timeline import Timeline

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MOVIE_DIR = os.path.join(ROOT, "game", "movie")


def settings(movie_dir=MOVIE_DIR):
    return {key: value for key, value in read_tsv(os.path.join(movie_dir, "movie.tsv"))}


def linked_symbols(movie_dir=MOVIE_DIR):
    """(class, kind, frames) of each symbol linked to a class of the game block."""
    return [(name, kind, int(frames)) for name, kind, frames in read_tsv(os.path.join(movie_dir, "symbols.tsv"))]


def stub(block):
    """The block's stand-in in a movie: a zero word, then the block's SHA-1."""
    return bytes(4) + hashlib.sha1(block).digest()


class Dictionary:
    """The movie's characters: ids handed out in definition order, and the definition tags."""

    def __init__(self):
        self.tags = bytearray()
        self.next_id = 1

    def define(self, write):
        char_id = self.next_id
        self.next_id += 1
        self.tags += write(char_id)
        return char_id


TWIPS = 20

# Colours (0xRRGGBBAA) and places of the art: our own choices.
PIECE_COLOUR = 0x3FA7D6FF
RING_COLOUR = 0xFFFFFF40
PANEL_COLOUR = 0x22344AFF
BUTTON_COLOUR = 0xE4572EFF
MARK_COLOUR = 0xF3F3F3FF
STAGE_WIDTH = 320
HOME_TOP = 573  # pieces at home lie below the grid's last counted row and off the board
QUIT_BUTTON = (10, 10, 40, 40)  # x, y, width, height
BUBBLE = (160, 344)
LIST_BUTTONS = 96
RING_SEGMENTS = 48


def twips(points):
    return [(round(x * TWIPS), round(y * TWIPS)) for x, y in points]


def box(width, height, x=0, y=0):
    return [(x, y), (x + width, y), (x + width, y + height), (x, y + height)]


def ring(cx, cy, outer, inner, segments=RING_SEGMENTS):
    """Two contours, the outer one clockwise and the inner one anticlockwise: a ring with a hole."""
    def circle(r, sign):
        return [(cx + r * math.cos(sign * 2 * math.pi * i / segments),
                 cy + r * math.sin(sign * 2 * math.pi * i / segments)) for i in range(segments)]
    return [twips(circle(outer, 1)), twips(circle(inner, -1))]


class Movie:
    """The characters of the movie as they are defined: ids in definition order, the definition tags."""

    def __init__(self):
        self.dictionary = Dictionary()

    def shape(self, contours, colour):
        return self.dictionary.define(lambda i: swf.define_shape3(i, contours, colour))

    def clip(self, frame_count, children=()):
        """A sprite: children are (frames, depth, character, name, x, y) in pixels, one instance each."""
        timeline = Timeline(frame_count)
        for frames, depth, character, name, x, y in children:
            timeline.place(frames, depth, character, name, round(x * TWIPS), round(y * TWIPS))
        return self.dictionary.define(lambda i: swf.define_sprite(i, frame_count, timeline.control_tags()))

    def button(self, up, hit):
        records = [(swf.BUTTON_UP | swf.BUTTON_OVER | swf.BUTTON_DOWN, up, 1, 0, 0), (swf.BUTTON_HIT, hit, 2, 0, 0)]
        return self.dictionary.define(lambda i: swf.define_button2(i, records))

    def sound(self, samples, rate):
        return self.dictionary.define(lambda i: swf.define_sound(i, samples, rate))


def homes(level, kinds):
    """The stage positions of a level's pieces at home: side by side below the board, each in its share of the
    design width (pieces may overlap there)."""
    out = []
    n = len(level.pieces)
    for i, name in enumerate(level.pieces):
        width = kinds[tables.kind_of(name)].columns * tables.CELL
        x = round((i + 0.5) * STAGE_WIDTH / n - width / 2)
        out.append((max(0, min(STAGE_WIDTH - width, x)), HOME_TOP))
    return out


def build(block, movie_dir=MOVIE_DIR):
    """The movie's characters, main timeline and layout: (movie bytes, layout dict)."""
    s = settings(movie_dir)
    frame_count = int(s["frame_count"])
    version = int(s["version"])
    if version > 44:
        raise swf.MovieError("version %d above the descriptor's default maximum 44" % version)
    kinds = tables.read_kinds()
    levels = tables.read_levels()
    tables.check(kinds, levels)
    if len(levels) + 2 != frame_count:
        raise swf.MovieError("%d levels for %d frames" % (len(levels), frame_count))

    m = Movie()
    # The symbols linked to classes.
    linked = {}
    for name, kind, frames in linked_symbols(movie_dir):
        if kind == "clip":
            linked[name] = m.clip(frames)
        elif kind == "sound":
            linked[name] = m.sound(sounds.SOUNDS[name](), sounds.RATE)
        else:
            raise swf.MovieError("symbol %s of unknown kind %s" % (name, kind))
    classes = [(0, s["document_class"])] + [(char_id, name) for name, char_id in linked.items()]

    # The pieces: a filled polygon on the kind's corner points, registration at the box's top-left.
    piece_clips = {}
    for kind in kinds.values():
        art = m.shape([twips(kind.corners)], PIECE_COLOUR)
        piece_clips[kind.name] = m.clip(1, [([1], 1, art, None, 0, 0)])

    mark = m.shape([twips(box(20, 20))], MARK_COLOUR)
    panel = m.shape([twips(box(300, 120, -150, -60))], PANEL_COLOUR)
    logo = m.clip(1, [([1], 1, mark, None, 0, 0)])
    loading = m.clip(1, [([1], 1, mark, None, 0, 0)])
    info_panel = m.clip(101, [(range(1, 102), 1, panel, None, 0, 0)])
    # The ring's inner edge runs outside the board circle, so its fill takes no touch over the board.
    inner = tables.BOARD_RADIUS / math.cos(math.pi / RING_SEGMENTS) + 0.5
    circle = m.clip(90, [(range(1, 91), 1, m.shape(ring(*tables.BOARD_CENTRE, inner + 4, inner), RING_COLOUR), None,
                          0, 0)])
    hand = m.clip(1, [([1], 1, mark, None, 0, 0)])
    quit_art = m.shape([twips(box(QUIT_BUTTON[2], QUIT_BUTTON[3]))], BUTTON_COLOUR)
    quit_button = m.button(quit_art, quit_art)
    level_button = linked["index_vxl.levelBtn_104"]
    buttons = [([1], i, level_button, "lvlBtn_%d" % i, (i - 1) * 50, 0) for i in range(1, LIST_BUTTONS + 1)]
    mode_list = m.clip(1, buttons)
    fake_inner = m.clip(1, buttons)
    fake = m.clip(1, [([1], 1, fake_inner, "fakeDisplayerInner", 0, 0)])
    empty = m.clip(1)
    letters = m.clip(1, [([1], 1, mark, "k_letter", 0, 0), ([1], 2, mark, "e_letter", 30, 0),
                         ([1], 3, mark, "t_letter", 60, 0), ([1], 4, empty, "letter_k", 0, 0),
                         ([1], 5, empty, "letter_e", 30, 0), ([1], 6, empty, "letter_t", 60, 0)])

    # The main timeline: 1 the splash, 2 the menu, n + 2 level n.
    timeline = Timeline(frame_count)

    def place(frames, depth, character, name=None, x=0, y=0):  # in pixels
        timeline.place(frames, depth, character, name, round(x * TWIPS), round(y * TWIPS))

    level_frames = range(3, frame_count + 1)
    place(range(1, frame_count + 1), 1, linked["index_vxl.bg_1"], "bg")
    place([1], 2, info_panel, "infoPanel", 160, BUBBLE[1])
    place([2], 2, info_panel, "infoPanel", 160, BUBBLE[1])
    place(level_frames, 2, info_panel, "infoPanel", 160, BUBBLE[1])
    place([1], 3, logo, "logo", 150, 300)
    place([1], 4, loading, "loadingSign", 150, 400)
    place([2], 5, mode_list, "modeList", BUBBLE[0], BUBBLE[1])
    place([2], 6, fake, "fakeDisplayer", BUBBLE[0], BUBBLE[1])
    place([2], 7, letters, "kettoLogo", 100, 100)
    place([2], 8, linked["index_vxl.infoPanel2_121"], "infoPanel2", 0, 0)
    layout = {"quitBtn": list(QUIT_BUTTON), "bubble": list(BUBBLE), "levels": {}}
    for level in levels:
        at = homes(level, kinds)
        for depth, (name, (x, y)) in enumerate(zip(level.pieces, at), start=10):
            place([level.frame], depth, piece_clips[tables.kind_of(name)], name, x, y)
        layout["levels"][str(level.number)] = {"frame": level.frame,
                                               "pieces": [[name, x, y] for name, (x, y) in zip(level.pieces, at)]}
    place(level_frames, 30, circle, "circleBg")
    place(level_frames, 31, quit_button, "quitBtn", QUIT_BUTTON[0], QUIT_BUTTON[1])
    place([3], 32, hand, "hand", 160, 600)

    body = bytearray()
    body += swf.file_attributes(swf.ATTR_SCRIPT3)
    body += swf.set_background_color(int(s["background"], 16))
    body += swf.scene_and_frame_label_data()
    body += m.dictionary.tags
    body += swf.do_abc2(stub(block), flags=0)
    body += swf.symbol_class(classes)
    body += timeline.control_tags()
    body += swf.end()
    frame_rect = (0, int(s["width_twips"]), 0, int(s["height_twips"]))
    return swf.header(version, frame_rect, float(s["frame_rate"]), frame_count, body), layout


def game_movie(block, movie_dir=MOVIE_DIR):
    """The movie's bytes for the game block's bytes."""
    return build(block, movie_dir)[0]
