"""The game's movie, written from the game's own tables (game/data) and the movie's description (game/movie)."""

import functools
import hashlib
import math
import os

from tools.swfgen import sounds, swf, tables, text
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

# The art's colours (0xRRGGBBAA) and places: our own choices.
STAGE_WIDTH = 320
STAGE_HEIGHT = 692.8
INK = 0xF4F1EAFF  # text and marks
DIM_INK = 0xF4F1EA99
SKY_TOP, SKY_BOTTOM = 0x0B1626FF, 0x1C3350FF
LOCK_TINT = 0x7A1E2AFF
BOARD_INNER, BOARD_OUTER = 0x1B2D46FF, 0x111E31FF
GRID_LINE = 0x3A5478A0
SILHOUETTE = 0x34506FFF
# Pieces are drawn by difference with one light colour over the darker board: where two pieces cover the same
# point the difference is taken twice and the board shows again, so overlaps cut holes as the fitting check's
# exclusive or does. Every channel of PIECE_LIGHT is above the board's, the grid's and the silhouette's.
PIECE_LIGHT = 0xFFDC8CFF
PIECE_EDGE = 3
PIECE_HUES = {"s": 0.55, "d": 0.92, "t": 0.36, "k": 0.77, "p": 0.04, "r": 0.48}  # by the kind's shape letter
ACCENT = 0xFF8A4CFF
ACCENT_DARK = 0xC4552AFF
PANEL_FILL = 0x1A2C45F0
PANEL_EDGE = 0x5C7DA8FF
OPEN_FILL, OPEN_EDGE = 0x2D4B70FF, 0x6F95C4FF
MENU_FILL = 0x9C4A7AFF
SOLVED = 0x7BD389FF
ON_COLOUR, OFF_COLOUR = 0x5DBB73FF, 0x55606FFF
WARNING_COLOUR = 0xFF5A4AC0
RING_COLOUR = 0x8FB3E0A0
BLOB_COLOURS = (0xFF8A4C, 0x4FC3F7, 0xF06292)
LANGUAGES = 11
LANGUAGE_NAMES = ("English", "Deutsch", "Français", "Español", "Italiano", "Русский", "Português", "Türkçe",
                  "日本語", "中文", "한국어")
STRIP_BAND = (344 - 25, 344 + 25)  # the strip's band of the stage: no settings content there
HOME_GAP = 8  # the least distance between two pieces at home
HOME_BOARD_GAPS = (14, 8, 3, 0.5)  # and from the board's circle: room for its ring, else as much as there is
HOME_TOP = 60  # homes lie below the level's top row of controls
HOME_KEEP_CLEAR = (0, 0, 60, 60)  # the quit button's corner
HOME_STEP = 4  # the lattice of the places tried
HOME_MARGIN = 6  # the bottom row of homes keeps this far from the stage's edge where there is room
HOME_LEFT = 10  # and never in a column before the first
QUIT_BUTTON = (8, 8, 44, 44)  # x, y, width, height
BUBBLE = (160, 344)
BUBBLE_RADIUS = 72
DIALOG_TOP, DIALOG_HEIGHT = -200, 122  # the dialogs' card, from the bubble's centre: above the bubble
LIST_BUTTONS = 96
BUTTON_RADIUS = 19
BUTTON_ART_X = -100  # the list button's art lies 100 left of its registration point
BUTTON_ART_Y = BUTTON_RADIUS + 3.5  # and below it: the scroll window shows the list from its y 0 down
RING_SEGMENTS = 48
SETTINGS_Y = 432  # the settings buttons' top
SETTINGS_SIZE = 48
THUMB_CELL = 7
LEVEL_PANEL = [(160 + 78 * math.cos(2 * math.pi * i / 24), 125 + 78 * math.sin(2 * math.pi * i / 24))
               for i in range(24)]  # the level's panel (the bubble at y 125) with a margin, as a polygon
LEVEL_PANEL_BOTTOM = 125 + 78


def twips(points):
    return [(round(x * TWIPS), round(y * TWIPS)) for x, y in points]


def twips_contour(points):
    """Contour points (straight (x, y) or curved ((cx, cy), (x, y))) in twips."""
    out = []
    for point in points:
        if isinstance(point[0], tuple):
            out.append(tuple((round(x * TWIPS), round(y * TWIPS)) for x, y in point))
        else:
            out.append((round(point[0] * TWIPS), round(point[1] * TWIPS)))
    return out


def read_texts(movie_dir=MOVIE_DIR):
    """{key: [text of each language, in the language frames' order]}"""
    rows = read_tsv(os.path.join(movie_dir, "texts.tsv"))
    texts = {}
    for row in rows:
        if len(row) != 1 + len(text.LANGUAGES):
            raise swf.MovieError("texts.tsv: %s has %d languages, not %d" % (row[0], len(row) - 1,
                                                                            len(text.LANGUAGES)))
        texts[row[0]] = row[1:]
    return texts


def text_contours(words, language, size=16, max_width=260, bold=False, x=0, y=0):
    """A text's contours in pixels, centred on x with its baseline at y, narrowed to fit max_width."""
    contours, width = text.outline(words, language, size, bold)
    if width > max_width:
        contours, width = text.outline(words, language, size * max_width / width, bold)
    contours = [[(p[0] - width / 2 + x, p[1] + y) if not isinstance(p[0], tuple) else
                 tuple((px - width / 2 + x, py + y) for px, py in p) for p in c] for c in contours]
    contours = [c for c in contours if len(c) > 1]
    if not contours:
        raise swf.MovieError("text %r (%s) draws nothing" % (words, language))
    return contours


def text_shape(m, words, language, size=16, max_width=260, colour=None, bold=False, x=0, y=0):
    """A text drawn as one shape, centred on x with its baseline at y, narrowed to fit max_width."""
    return m.shape(text_contours(words, language, size, max_width, bold, x, y), colour or INK)


def page_depth(frame, d):
    """The depth of a clip's d-th child (1 to 9) on one of its frames when no two frames share a depth: a jump
    back in a timeline keeps a clip that it finds at a depth it places again, whatever the character."""
    return 10 * frame + d


def box(width, height, x=0, y=0):
    return [(x, y), (x + width, y), (x + width, y + height), (x, y + height)]


def rounded_box(width, height, r, x=0, y=0):
    """A box with quarter-round corners of radius r (quadratic curves), clockwise on the stage."""
    r = min(r, width / 2, height / 2)
    x1, y1 = x + width, y + height
    return [(x + r, y), (x1 - r, y), ((x1, y), (x1, y + r)), (x1, y1 - r), ((x1, y1), (x1 - r, y1)),
            (x + r, y1), ((x, y1), (x, y1 - r)), (x, y + r), ((x, y), (x + r, y))]


def circle(cx, cy, r, segments=RING_SEGMENTS, sign=1):
    return [(cx + r * math.cos(sign * 2 * math.pi * i / segments), cy + r * math.sin(sign * 2 * math.pi * i / segments))
            for i in range(segments)]


def ring(cx, cy, outer, inner, segments=RING_SEGMENTS):
    """Two contours, the outer one clockwise and the inner one anticlockwise: a ring with a hole."""
    return [twips(circle(cx, cy, outer, segments)), twips(circle(cx, cy, inner, segments, -1))]


def inset(points, d):
    """A convex polygon (clockwise on the stage) moved inwards by d on every edge."""
    n = len(points)
    lines = []
    for i in range(n):
        (x1, y1), (x2, y2) = points[i], points[(i + 1) % n]
        length = math.hypot(x2 - x1, y2 - y1)
        nx, ny = -(y2 - y1) / length, (x2 - x1) / length  # the inward normal of a clockwise contour (y down)
        lines.append(((x1 + nx * d, y1 + ny * d), (x2 - x1, y2 - y1)))
    out = []
    for i in range(n):
        (p, r), (q, s) = lines[i - 1], lines[i]
        cross = r[0] * s[1] - r[1] * s[0]
        t = ((q[0] - p[0]) * s[1] - (q[1] - p[1]) * s[0]) / cross
        out.append((p[0] + t * r[0], p[1] + t * r[1]))
    return out


def hsv(h, s, v, alpha=0xFF):
    i, f = int(h * 6) % 6, h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return (round(r * 255) << 24) | (round(g * 255) << 16) | (round(b * 255) << 8) | alpha


def linear(x0, y0, x1, y1, *stops):
    """A linear gradient between two points in pixels; stops are (ratio 0..1, colour)."""
    return swf.Gradient("linear", (round(x0 * TWIPS), round(y0 * TWIPS)), (round(x1 * TWIPS), round(y1 * TWIPS)),
                        tuple((round(r * 255), c) for r, c in stops))


def radial(cx, cy, r, *stops):
    return swf.Gradient("radial", (round(cx * TWIPS), round(cy * TWIPS)), (round((cx + r) * TWIPS), round(cy * TWIPS)),
                        tuple((round(r_ * 255), c) for r_, c in stops))


class Child:
    """A child of a clip's timeline: on frames, at a depth, at (x, y) pixels; fresh makes a new instance on each
    frame; scale, alpha and blend as the timeline's placements take them."""

    def __init__(self, frames, depth, character, name=None, x=0, y=0, fresh=False, scale=None, alpha=None,
                 blend=None):
        self.frames, self.depth, self.character, self.name = list(frames), depth, character, name
        self.x, self.y, self.fresh, self.scale, self.alpha, self.blend = x, y, fresh, scale, alpha, blend


class Movie:
    """The characters of the movie as they are defined: ids in definition order, the definition tags."""

    def __init__(self):
        self.dictionary = Dictionary()

    def shape(self, contours, fill):
        """Contours in pixels (a point may be a curve's (control, anchor)), one fill: a colour or a Gradient."""
        return self.dictionary.define(lambda i: swf.define_shape3(i, [twips_contour(c) for c in contours], fill))

    def clip(self, frame_count, children=(), moves=()):
        """A sprite of Child placements (or (frames, depth, character, name, x, y[, fresh]) tuples); moves are
        (frame, depth, x, y) in pixels."""
        timeline = Timeline(frame_count)
        for child in children:
            if not isinstance(child, Child):
                child = Child(*child)
            timeline.place(child.frames, child.depth, child.character, child.name, round(child.x * TWIPS),
                           round(child.y * TWIPS), fresh=child.fresh, scale=child.scale, alpha=child.alpha,
                           blend=child.blend)
        for frame, depth, x, y in moves:
            timeline.move(frame, depth, round(x * TWIPS), round(y * TWIPS))
        return self.dictionary.define(lambda i: swf.define_sprite(i, frame_count, timeline.control_tags()))

    def layers(self, *shapes):
        """One frame of shapes at depths 1, 2, ...: each (contours, fill)."""
        return self.clip(1, [Child([1], depth, self.shape(contours, fill))
                             for depth, (contours, fill) in enumerate(shapes, start=1)])

    def button(self, up, hit, down=None):
        records = [(swf.BUTTON_UP | swf.BUTTON_OVER | (0 if down else swf.BUTTON_DOWN), up, 1, 0, 0),
                   (swf.BUTTON_HIT, hit, 2, 0, 0)]
        if down:
            records.append((swf.BUTTON_DOWN, down, 3, 0, 0))
        return self.dictionary.define(lambda i: swf.define_button2(i, records))

    def sound(self, samples, rate):
        return self.dictionary.define(lambda i: swf.define_sound(i, samples, rate))


CELL_TRIANGLES = {1: [(0, 0), (20, 0), (10, 10)], 2: [(20, 0), (20, 20), (10, 10)],
                  4: [(20, 20), (0, 20), (10, 10)], 8: [(0, 20), (0, 0), (10, 10)]}


def cell_contours(value, x=0, y=0, size=20):
    """The triangles of a cell value (bits 1 top, 2 right, 4 bottom, 8 left) as contours, in pixels."""
    k = size / 20
    return [[(x + px * k, y + py * k) for px, py in CELL_TRIANGLES[bit]] for bit in (1, 2, 4, 8) if value & bit]


def figure_cells(level, kinds):
    """(row, column, value) of the cells the level's solution fills."""
    grid = tables.grid(tables.placements(level, kinds))
    return [(k // tables.GRID_COLUMNS, k % tables.GRID_COLUMNS, v) for k, v in enumerate(grid) if v]


def figure_contours(level, kinds, size):
    """The figure of a level's solution as triangles, from the top-left of the cells it covers."""
    cells = figure_cells(level, kinds)
    top = min(r for r, _, _ in cells)
    left = min(c for _, c, _ in cells)
    contours = []
    for row, column, value in cells:
        contours += cell_contours(value, (column - left) * size, (row - top) * size, size)
    return contours


def figure_extent(level, kinds):
    cells = figure_cells(level, kinds)
    rows = [r for r, _, _ in cells]
    columns = [c for _, c, _ in cells]
    return max(columns) - min(columns) + 1, max(rows) - min(rows) + 1


# ---- icons (centred on 0, 0, about 24 pixels across)

def icon_contours(name):
    if name == "about":  # a lower-case i
        return [circle(0, -9, 3, 16), box(5, 14, -2.5, -3)]
    if name == "sounds":  # a note
        return [circle(-4, 7, 5, 16), box(3, 18, 1, -11), [(4, -11), (10, -7), (10, -3), (4, -7)]]
    if name == "language":  # speech bubble with two lines
        return [rounded_box(24, 16, 4, -12, -11) + [], [(-6, 5), (0, 5), (-8, 11)]]
    if name == "gamecenter":  # a podium
        return [box(8, 10, -12, 2), box(8, 18, -4, -6), box(8, 6, 4, 6)]
    if name == "follow":  # a heart
        return [[(0, 10), ((-13, 0), (-11, -5)), ((-8, -11), (-3, -9)), ((-1, -8), (0, -6)), ((1, -8), (3, -9)),
                 ((8, -11), (11, -5)), ((13, 0), (0, 10))]]
    if name == "soon":  # three dots
        return [circle(x, 0, 3, 12) for x in (-8, 0, 8)]
    if name == "speaker":
        return [[(-11, -4), (-5, -4), (2, -10), (2, 10), (-5, 4), (-11, 4)]]
    if name == "waves":
        return [[(5, -5), ((9, 0), (5, 5)), (6, 6), ((11, 0), (6, -6))],
                [(8, -9), ((15, 0), (8, 9)), (9, 10), ((17, 0), (9, -10))]]
    if name == "cross":
        return scaled(moved(icon_contours("no"), 0, 0), 0.6, 10, 0)
    if name == "spark":  # a four-pointed star
        return [[(0, -12), (3, -3), (12, 0), (3, 3), (0, 12), (-3, 3), (-12, 0), (-3, -3)]]
    if name == "check":
        return [[(-9, 0), (-6, -3), (-2, 1), (7, -8), (10, -5), (-2, 7)]]
    if name == "later":  # a clock: ring and hands
        return [circle(0, 0, 10, 24), circle(0, 0, 7.5, 24, -1), box(2.4, 7, -1.2, -6), box(4, 2.4, 1.2, -1.2)]
    if name == "no":
        return [[(-8, -6), (-6, -8), (0, -2), (6, -8), (8, -6), (2, 0), (8, 6), (6, 8), (0, 2), (-6, 8), (-8, 6),
                 (-2, 0)]]
    if name == "back":  # an arrow to the left
        return [[(-10, 0), (-2, -8), (-2, -3), (9, -3), (9, 3), (-2, 3), (-2, 8)]]
    if name == "share":  # three linked dots
        dots = [(-7, 0), (6, -7), (6, 7)]
        return [circle(x, y, 4, 12) for x, y in dots] + [bar(dots[0], dots[1], 4.8, 1.2), bar(dots[0], dots[2], 4.8, 1.2)]
    raise swf.MovieError("no icon %s" % name)


def bar(a, b, margin, half_width):
    """A thin band from near a to near b (margin short of each end)."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    nx, ny = -uy * half_width, ux * half_width
    p, q = (a[0] + ux * margin, a[1] + uy * margin), (b[0] - ux * margin, b[1] - uy * margin)
    return [(p[0] - nx, p[1] - ny), (q[0] - nx, q[1] - ny), (q[0] + nx, q[1] + ny), (p[0] + nx, p[1] + ny)]


def scaled(contours, k, dx=0, dy=0):
    return [[tuple((x * k + dx, y * k + dy) for x, y in p) if isinstance(p[0], tuple) else
             (p[0] * k + dx, p[1] * k + dy) for p in c] for c in contours]


def moved(contours, dx, dy):
    return [[tuple((x + dx, y + dy) for x, y in p) if isinstance(p[0], tuple) else (p[0] + dx, p[1] + dy)
             for p in c] for c in contours]


def darker(colour, k=0.55):
    r, g, b, a = colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF
    return (round(r * k) << 24) | (round(g * k) << 16) | (round(b * k) << 8) | a


def blob(m, colour):
    """A soft disc of light: a radial gradient from the colour to transparent."""
    return m.shape([circle(0, 0, 46, 32)], radial(0, 0, 46, (0, (colour << 8) | 0xB0), (0.6, (colour << 8) | 0x50),
                                                  (1, (colour << 8) | 0x00)))


def linked_clips(m, symbols, texts):
    """The clips and sounds linked to classes, their content first; returns ({class: id}, layout)."""
    frames = {name: count for name, _, count in symbols}
    ids = {}
    layout = {}

    def language_frames(key, size=16, max_width=130, y=0, colour=INK, bold=False):
        # One frame per language, in the language order.
        return [Child([lang + 1], 1, text_shape(m, words, text.LANGUAGES[lang], size, max_width, colour, bold, 0, y))
                for lang, words in enumerate(texts[key])]

    def text_clip(name, extra=(), **style):
        key = name.split(".")[-1].rsplit("_", 1)[0]
        return m.clip(frames[name], language_frames(key, **style) + list(extra))

    for name, kind, count in symbols:
        if kind == "sound":
            ids[name] = m.sound(sounds.SOUNDS[name](), sounds.RATE)
    # The menu entries' titles, under their icons in the bubble.
    for name in ("index_vxl.aboutUsTxt_5", "index_vxl.soundsTxt_6", "index_vxl.languageTxt_7",
                 "index_vxl.gcTxt_8", "index_vxl.followUsTxt_9"):
        ids[name] = text_clip(name, size=17, max_width=118, y=28, bold=True)
    ids["index_vxl.soonTxt_101"] = text_clip("index_vxl.soonTxt_101", size=13, max_width=120, y=30)
    # The welcome text under the bubble, with a finger that taps it.
    finger = m.layers(([circle(0, 0, 9, 24), circle(0, 0, 6, 24, -1)], 0xFFFFFFA0),
                      ([[(-3, 2), ((-3, -12), (0, -12)), ((3, -12), (3, 2)), (9, 4), (9, 14), (-5, 14), (-9, 6)]],
                       INK))
    ids["index_vxl.welcomeTxt_12"] = text_clip("index_vxl.welcomeTxt_12",
                                               [Child(range(1, LANGUAGES + 1), 2, finger, "handSign", 50, -84)],
                                               size=15, max_width=220, y=0, colour=INK)
    digit_classes = {d: [n for n, _, _ in symbols if n.startswith("index_vxl.n%d_" % d)][0] for d in range(10)}
    for digit in (0, 3, 4, 5, 6, 7, 8, 9):
        name = digit_classes[digit]
        ids[name] = m.clip(frames[name], [Child([1], 1, text_shape(m, str(digit), "en", 20, colour=INK, bold=True))])
    # The lock: a padlock that drops into the bubble and settles.
    lock = m.layers(([[(-10, -4), (-10, -12), ((-10, -22), (0, -22)), ((10, -22), (10, -12)), (10, -4), (6, -4),
                       (6, -12), ((6, -18), (0, -18)), ((-6, -18), (-6, -12)), (-6, -4)]], 0xC9D3E0FF),
                    ([rounded_box(28, 24, 4, -14, -5)], linear(0, -5, 0, 19, (0, 0xF2C14EFF), (1, 0xC98A1CFF))),
                    ([circle(0, 5, 3, 12), box(2, 8, -1, 5)], 0x3B2A10FF))
    drop = [max(0.0, 1 - f / 12) * -40 + (4 * math.sin(f / 2) * max(0.0, 1 - f / 30) if f > 12 else 0)
            for f in range(1, 31)]
    ids["index_vxl.lockAnimation_102"] = m.clip(30, [Child(range(1, 31), 1, lock, None, 0, 0)],
                                                [(f, 1, 0, drop[f - 1]) for f in range(1, 31)])
    # The background: 1 the levels' look, 75 the menu's, 100 the locked look; a glow follows the frame.
    sky = m.shape([box(STAGE_WIDTH + 240, 700, -120, 0)],
                  linear(0, 0, 0, 700, (0, SKY_TOP), (1, SKY_BOTTOM)))
    glow = m.shape([circle(0, 0, 220, 48)], radial(0, 0, 220, (0, 0x4F7FBF50), (1, 0x4F7FBF00)))
    tint = m.shape([box(STAGE_WIDTH + 240, 700, -120, 0)], LOCK_TINT)
    motifs = m.clip(1, [Child([1], i + 1, m.shape([inset(pts, 0)], 0xFFFFFF10), None, x, y) for i, (pts, x, y) in
                        enumerate([(box(60, 60), 14, 600), ([(40, 0), (80, 40), (40, 80), (0, 40)], 224, 590),
                                   ([(0, 0), (60, 0), (0, 60)], 250, 20), ([(40, 0), (80, 40), (0, 40)], 12, 180)])])
    bg_children = [Child(range(1, 101), 1, sky), Child(range(1, 101), 2, motifs), Child(range(1, 101), 3, glow, x=160)]
    bg_children += [Child([f], 4, tint, fresh=True, alpha=(f - 75) / 25 * 0.45) for f in range(76, 101)]
    ids["index_vxl.bg_1"] = m.clip(100, bg_children, [(f, 3, 160, 430 - (f - 1) * 4.2) for f in range(1, 101)])
    # The settings buttons: clips of shapes only (a touch's target is the named clip), and simple buttons.
    size = SETTINGS_SIZE
    half = size / 2

    def disc(fill, edge, icons, r=half):
        shapes = [m.shape([circle(half, half, r, RING_SEGMENTS)], edge),
                  m.shape([circle(half, half, r - 2.5, RING_SEGMENTS)],
                          radial(half - r / 3, half - r / 3, r * 1.6, (0, fill), (1, darker(fill))))]
        shapes += [m.shape(moved(icon_contours(i), half, half), INK) for i in icons]
        return shapes

    def shapes_clip(pages):
        return m.clip(len(pages), [Child([f + 1], d + 1, s) for f, shapes in enumerate(pages)
                                   for d, s in enumerate(shapes)])

    ids["index_vxl.soundBtn_122"] = shapes_clip([disc(ON_COLOUR, 0xFFFFFFC0, ["speaker", "waves"]),
                                                 disc(OFF_COLOUR, 0xFFFFFF60, ["speaker", "cross"])])
    ids["index_vxl.fxBtn_123"] = shapes_clip([disc(ON_COLOUR, 0xFFFFFFC0, ["spark"]),
                                              disc(OFF_COLOUR, 0xFFFFFF60, ["spark", "cross"])])
    language_width = 150
    pill = [m.shape([rounded_box(language_width, size, half, 0, 0)], 0xFFFFFFC0),
            m.shape([rounded_box(language_width - 5, size - 5, half - 2.5, 2.5, 2.5)],
                    linear(0, 0, 0, size, (0, ACCENT), (1, ACCENT_DARK)))]
    ids["index_vxl.languageBtn_124"] = shapes_clip(
        [pill + [text_shape(m, LANGUAGE_NAMES[lang], text.LANGUAGES[lang], 18, language_width - 24, INK, True,
                            language_width / 2, half + 6)] for lang in range(LANGUAGES)])

    def simple_button(icons, fill=ACCENT):
        up = m.clip(1, [Child([1], d + 1, s) for d, s in enumerate(disc(fill, 0xFFFFFFC0, icons))])
        down = m.clip(1, [Child([1], d + 1, s) for d, s in enumerate(disc(darker(fill, 0.75), 0xFFFFFFFF, icons))])
        hit = m.shape([circle(half, half, half, RING_SEGMENTS)], 0xFFFFFFFF)
        return m.button(up, hit, down)

    pages = {2: [("soundBtn", ids["index_vxl.soundBtn_122"], 160 - 36 - size / 2, size),
                 ("fxBtn", ids["index_vxl.fxBtn_123"], 160 + 36 - size / 2, size)],
             3: [("languageBtn", ids["index_vxl.languageBtn_124"], 160 - language_width / 2, language_width)],
             4: [("gameCenterBtn", simple_button(["gamecenter"]), 160 - size / 2, size)],
             5: [("fbBtn", simple_button(["share"], 0x3F7FD0FF), 160 - 36 - size / 2, size),
                 ("twBtn", simple_button(["follow"], 0xD04F7FFF), 160 + 36 - size / 2, size)]}
    children = []
    layout["settings"] = {}
    for page, buttons in pages.items():
        for depth, (child, character, x, width) in enumerate(buttons, start=1):
            children.append(Child([page], page_depth(page, depth), character, child, x, SETTINGS_Y))
            layout["settings"][child] = [x + width / 2, SETTINGS_Y + half]
    if not SETTINGS_Y > STRIP_BAND[1]:
        raise swf.MovieError("settings buttons over the strip's band")
    ids["index_vxl.infoPanel2_121"] = m.clip(94, children)
    # The list buttons: frame f item f - 1, 97 the link element; every frame its own completion marks, which
    # show on their frame 2: a ring round a solved level and a tick beside it.
    solved_ring = m.dictionary.define(lambda i: swf.define_shape3(
        i, ring(BUTTON_ART_X, 0, BUTTON_RADIUS + 3.5, BUTTON_RADIUS + 0.5), SOLVED))
    tick = m.layers(([circle(0, 0, 8, 20)], SOLVED), (scaled(icon_contours("check"), 0.55), 0x10301AFF))
    # The marks are the symbols of two digit classes, whose frame script stops them on frame 1 until the list
    # sends a solved level's marks to frame 2 (a plain clip of two frames would play and blink).
    ids[digit_classes[1]] = m.clip(2, [Child([2], 1, solved_ring, None, -BUTTON_ART_X, 0)])
    ids[digit_classes[2]] = m.clip(2, [Child([2], 1, tick, None, 14, -13)])
    marks = [ids[digit_classes[1]], ids[digit_classes[2]]]

    def button_art(fill, edge, label=None, icon=None):
        y = BUTTON_ART_Y
        shapes = [([circle(BUTTON_ART_X, y, BUTTON_RADIUS, 40)], edge),
                  ([circle(BUTTON_ART_X, y, BUTTON_RADIUS - 2, 40)],
                   radial(BUTTON_ART_X - 6, y - 6, 30, (0, fill), (1, darker(fill))))]
        if label:
            shapes.append((text_contours(label, "en", 16 if len(label) < 2 else 15, 30, True, BUTTON_ART_X, y + 5.5),
                           INK))
        if icon:
            shapes.append((moved(icon_contours(icon), BUTTON_ART_X, y), INK))
        return [m.shape(contours, fill) for contours, fill in shapes]

    menu_icons = ("about", "sounds", "language", "gamecenter", "follow")
    link_art = [m.shape([rounded_box(48, 12, 6, BUTTON_ART_X - 24, BUTTON_ART_Y - 6)], 0x6F95C480)]
    button_children = []
    for f in range(1, 98):
        if f <= 5:
            art = button_art(MENU_FILL, 0xE8A2C8FF, icon=menu_icons[f - 1])
        elif f <= 93:
            art = button_art(OPEN_FILL, OPEN_EDGE, label=str(f - 5))
        elif f == 94:
            art = button_art(0x3A4556FF, 0x7A8696FF, icon="soon")
        elif f == 97:
            art = link_art
        else:
            art = []
        # Each frame's own depths: a jump back keeps a clip found at the same depth in its place, so a frame
        # shares no depth with another (marks of another item, or its art, would stay).
        for d, shape in enumerate(art, start=1):
            button_children.append(Child([f], page_depth(f, d), shape))
        button_children.append(Child([f], page_depth(f, 7), marks[0], "r1", BUTTON_ART_X, BUTTON_ART_Y, True))
        button_children.append(Child([f], page_depth(f, 8), marks[1], "r2", BUTTON_ART_X, BUTTON_ART_Y, True))
    ids["index_vxl.levelBtn_104"] = m.clip(97, button_children)
    # particlePiece: frame v one cell with the triangle bits v (the win inverts what lies under it).
    cells = [m.shape(cell_contours(v), 0xFFFFFFFF) for v in range(1, 16)]
    ids["particlePiece"] = m.clip(15, [Child([v], 1, cells[v - 1]) for v in range(1, 16)])
    # The dialogs, placed by the code at the bubble's centre and drawn above it (the menu brings the bubble to the
    # top after them): a card, the message in the chosen language, round buttons with signs any reader knows.
    top, height = DIALOG_TOP, DIALOG_HEIGHT
    card = m.shape([rounded_box(280, height, 18, -140, top)], PANEL_EDGE)
    card_fill = m.shape([rounded_box(275, height - 5, 16, -137.5, top + 2.5)],
                        linear(0, top, 0, top + height, (0, 0x243B5CFF), (1, 0x16263DFF)))
    message_y, button_y = top + 40, top + height - 14 - 44

    def message(key, y, depth=3):
        return Child([1], depth, m.clip(LANGUAGES, language_frames(key, 17, 220, y)), key)

    def dialog_button(icons, fill):
        up = m.clip(1, [Child([1], d + 1, s) for d, s in enumerate(disc(fill, 0xFFFFFFC0, icons, 20))])
        hit = m.shape([circle(half, half, 20, RING_SEGMENTS)], 0xFFFFFFFF)
        return m.button(up, hit)

    ok = [("okBtn", -half, button_y, dialog_button(["check"], ON_COLOUR))]
    warning_sign = m.layers(([[(0, -12), (11, 7), (-11, 7)]], 0xFFC247FF),
                            ([box(2.4, 8, -1.2, -6), box(2.4, 2.4, -1.2, 3)], 0x3B2A10FF))
    ids["warningMovieClip"] = m.clip(1, [Child([1], 1, card), Child([1], 2, card_fill),
                                         message("warningMassage", message_y),
                                         Child([1], 4, warning_sign, None, -116, top + 22)] +
                                     [Child([1], 5, c, n, x, y) for n, x, y, c in ok])
    rate = [("yesBtn", -70 - half, button_y, dialog_button(["check"], ON_COLOUR)),
            ("maybeBtn", -half, button_y, dialog_button(["later"], 0x4F7FBFFF)),
            ("noBtn", 70 - half, button_y, dialog_button(["no"], 0xB8433AFF))]
    letters = [m.clip(1, [Child([1], 1, blob(m, c))]) for c in BLOB_COLOURS]
    ids["rateMeMovieClip"] = m.clip(1, [Child([1], 1, card), Child([1], 2, card_fill)] +
                                    [Child([1], 3 + i, letters[i], n, -50 + 50 * i, top + 30, alpha=0.5)
                                     for i, n in enumerate(("k_letter", "e_letter", "t_letter"))] +
                                    [message("rateMassage", message_y, 6)] +
                                    [Child([1], 7 + i, c, n, x, y) for i, (n, x, y, c) in enumerate(rate)])
    layout["dialogs"] = {n: [BUBBLE[0] + x + half, BUBBLE[1] + y + half] for n, x, y, _ in ok + rate}
    missing = [name for name, _, _ in symbols if name not in ids]
    if missing:
        raise swf.MovieError("no content for %s" % ", ".join(missing))
    for name, kind, count in symbols:
        if kind == "clip" and frames[name] < count:
            raise swf.MovieError("%s: fewer frames than %d" % (name, count))
    return ids, layout


def bubble_shapes(m, fill=PANEL_FILL):
    """The selection bubble behind a panel page."""
    return [m.shape([circle(0, 0, BUBBLE_RADIUS, 64)], PANEL_EDGE),
            m.shape([circle(0, 0, BUBBLE_RADIUS - 3, 64)],
                    radial(-20, -24, BUBBLE_RADIUS * 1.5, (0, 0x2C4A72F4), (1, 0x122036F4)))]


def thumb_grid(m):
    """A 14 x 14 grid of thumbnail cells, centred: the level's grid in small."""
    n, c = tables.GRID_COLUMNS, THUMB_CELL
    half = n * c / 2
    columns = [box(0.8, n * c, -half + i * c - 0.4, -half) for i in range(n + 1)]
    rows = [box(n * c, 0.8, -half, -half + i * c - 0.4) for i in range(n + 1)]
    return m.layers((columns, 0x8FB3E050), (rows, 0x8FB3E050))  # apart: crossings would cancel in one shape


def info_panel_clip(m, linked, levels, kinds):
    """101 pages: page n + 1 shows list item n; 101 the locked page."""
    bubble = bubble_shapes(m)
    children = [Child(range(1, 102), 1, bubble[0]), Child(range(1, 102), 2, bubble[1])]
    texts = ["aboutUsTxt", "soundsTxt", "languageTxt", "gcTxt", "followUsTxt"]
    classes = ["index_vxl.aboutUsTxt_5", "index_vxl.soundsTxt_6", "index_vxl.languageTxt_7", "index_vxl.gcTxt_8",
               "index_vxl.followUsTxt_9"]
    icons = ("about", "sounds", "language", "gamecenter", "follow")
    for page, (name, cls) in enumerate(zip(texts, classes), start=1):
        children.append(Child([page], page_depth(page, 3), linked[cls], name, 0, 0))
        icon = m.shape(scaled(icon_contours(icons[page - 1]), 1.6), INK)
        children.append(Child([page], page_depth(page, 4), icon, None, 0, -14))
    children.append(Child([6], page_depth(6, 6), linked["index_vxl.welcomeTxt_12"], "welcomeTxt", 0, 118))
    thumb_grid_clip = thumb_grid(m)
    n = tables.GRID_COLUMNS
    for level in levels:
        columns, rows = figure_extent(level, kinds)
        left = -n * THUMB_CELL / 2 + THUMB_CELL * ((n - columns) // 2)
        top = -n * THUMB_CELL / 2 + THUMB_CELL * ((n - rows) // 2)
        figure = m.shape(figure_contours(level, kinds, THUMB_CELL),
                         linear(0, 0, 0, rows * THUMB_CELL, (0, 0xFFE7A8FF), (1, 0xF0B85AFF)))
        thumb = m.clip(1, [Child([1], 1, figure, None, left, top)])
        page = level.number + 5
        children.append(Child([page], page_depth(page, 4), thumb, "thumb", 0, -6))
        children.append(Child([page], 5, thumb_grid_clip, "thumbGrid", 0, -6))
        children.append(Child([page], page_depth(page, 3),
                              text_shape(m, str(level.number), "en", 14, 40, DIM_INK, True, 0, 58)))
    # The coming-soon and locked pages carry the grid too (hidden there).
    children.append(Child([94, 101], 5, thumb_grid_clip, "thumbGrid", 0, -6))
    children.append(Child([94], page_depth(94, 3), linked["index_vxl.soonTxt_101"], "soonTxt", 0, 0))
    children.append(Child([94], page_depth(94, 4), m.shape(moved(icon_contours("soon"), 0, -14), INK)))
    children.append(Child([101], page_depth(101, 3), linked["index_vxl.lockAnimation_102"], "lockSign", 0, 0))
    return m.clip(101, children)


# ---- homes: where a level's pieces wait, apart from one another and from the board, inside the stage

def _segment_distance(p, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy)))
    return math.hypot(a[0] + t * dx - p[0], a[1] + t * dy - p[1])


def _inside(p, polygon):
    """Inside a convex polygon, clockwise on the stage."""
    n = len(polygon)
    for i in range(n):
        (x1, y1), (x2, y2) = polygon[i], polygon[(i + 1) % n]
        if (x2 - x1) * (p[1] - y1) - (y2 - y1) * (p[0] - x1) < 0:
            return False
    return True


def polygon_distance(a, b):
    """The least distance between two convex polygons; 0 when they touch or overlap."""
    if any(_inside(p, b) for p in a) or any(_inside(p, a) for p in b):
        return 0.0
    best = float("inf")
    for poly, other in ((a, b), (b, a)):
        for p in poly:
            for i in range(len(other)):
                best = min(best, _segment_distance(p, other[i], other[(i + 1) % len(other)]))
    return best


def board_distance(polygon):
    """How far a convex polygon keeps outside the board's circle (negative: it reaches in)."""
    centre = tables.BOARD_CENTRE
    if _inside(centre, polygon):
        return -tables.BOARD_RADIUS
    nearest = min(_segment_distance(centre, polygon[i], polygon[(i + 1) % len(polygon)])
                  for i in range(len(polygon)))
    return nearest - tables.BOARD_RADIUS


def _bounds(polygon):
    xs, ys = [p[0] for p in polygon], [p[1] for p in polygon]
    return min(xs), min(ys), max(xs), max(ys)


def _box_distance(polygon, box_):
    """The distance between a polygon's bounds and a box: a lower bound of the polygons' distance."""
    x0, y0, x1, y1 = _bounds(polygon)
    dx = max(0, box_[0] - x1, x0 - box_[2])
    dy = max(0, box_[1] - y1, y0 - box_[3])
    return math.hypot(dx, dy)


@functools.lru_cache(maxsize=None)
def _board_distance_at(kind, x, y):
    return board_distance([(x + cx, y + cy) for cx, cy in kind.corners])


def _box_overlap(polygon, box_):
    x0, y0, x1, y1 = box_
    xs, ys = [p[0] for p in polygon], [p[1] for p in polygon]
    return min(xs) < x1 and max(xs) > x0 and min(ys) < y1 and max(ys) > y0


@functools.lru_cache(maxsize=None)
def _home_candidates(width, height):
    """The positions a piece of this size may take at home, best first: nearest the tray's middle at the
    bottom."""
    return tuple((x, y) for _, x, y in sorted(
        (abs(x + width / 2 - 160) + 1.5 * abs(STAGE_HEIGHT - HOME_MARGIN - (y + height)), x, y)
        for y in range(HOME_TOP, int(STAGE_HEIGHT - height) + 1, HOME_STEP)
        for x in range(HOME_LEFT, STAGE_WIDTH - width + 1, HOME_STEP)))


def homes(level, kinds):
    """The stage positions of a level's pieces at home, in the tray round the board: every piece inside the
    stage from the grid's first column on, outside the board's circle (HOME_BOARD_GAPS from it, the widest that
    leaves room), clear of the level's panel and quit button, and HOME_GAP from every other piece. The largest
    pieces are placed first, each where it lies nearest the tray's middle at the bottom; a level whose pieces
    find no place fails the build."""
    def size(i):
        kind = kinds[tables.kind_of(level.pieces[i])]
        return kind.columns * kind.rows

    placed = {}
    placed_boxes = []
    for i in sorted(range(len(level.pieces)), key=lambda i: -size(i)):
        kind = kinds[tables.kind_of(level.pieces[i])]
        width, height = kind.columns * tables.CELL, kind.rows * tables.CELL
        # The candidates best first: the first that keeps every distance is taken.
        best = None
        for gap in HOME_BOARD_GAPS:
            for x, y in _home_candidates(width, height):
                polygon = [(x + cx, y + cy) for cx, cy in kind.corners]
                if _box_overlap(polygon, HOME_KEEP_CLEAR) or _board_distance_at(kind, x, y) < gap:
                    continue
                if y < LEVEL_PANEL_BOTTOM + HOME_GAP and polygon_distance(polygon, LEVEL_PANEL) < HOME_GAP:
                    continue
                if any(_box_distance(polygon, box_) < HOME_GAP and polygon_distance(polygon, other) < HOME_GAP
                       for other, box_ in placed_boxes):
                    continue
                best = (x, y, polygon)
                break
            if best is not None:
                break
        if best is None:
            raise swf.MovieError("level %d: no home for %s" % (level.number, level.pieces[i]))
        placed[i] = (best[2], (best[0], best[1]))
        placed_boxes.append((best[2], _bounds(best[2])))
    at = [placed[i][1] for i in range(len(level.pieces))]
    # Every piece must be moved for the level to be solved: none left at home may complete the figure.
    solution = tables.placements(level, kinds)
    for i, (x, y) in enumerate(at):
        trial = list(solution)
        trial[i] = (trial[i][0], x, y)
        if tables.pattern(trial) == level.answer:
            raise swf.MovieError("level %d: solved with %s at home" % (level.number, level.pieces[i]))
    return at


def piece_clip(m, kind, colour):
    """A piece: its polygon drawn by difference with the light colour (so overlaps cut holes), an edge of its
    own colour inside the outline; the registration point at the box's top-left and the box's width exact."""
    outline = list(kind.corners)
    inner = inset(outline, PIECE_EDGE)
    body = m.shape([outline], PIECE_LIGHT)
    edge = m.dictionary.define(lambda i: swf.define_shape3(i, [twips(outline), twips(list(reversed(inner)))], colour))
    return m.clip(1, [Child([1], 1, body, blend=swf.BLEND_DIFFERENCE), Child([1], 2, edge)])


def board_clip(m):
    """The board under the pieces: a dark disc with its grid."""
    cx, cy = tables.BOARD_CENTRE
    r = tables.BOARD_RADIUS
    disc = m.shape([circle(cx, cy, r, 96)], radial(cx, cy - 30, r * 1.2, (0, BOARD_INNER), (1, BOARD_OUTER)))
    n, c = tables.GRID_COLUMNS, tables.CELL
    x0, y0 = tables.GRID_LEFT, tables.GRID_TOP
    columns = [box(1, n * c, x0 + i * c - 0.5, y0) for i in range(n + 1)]
    rows = [box(n * c, 1, x0, y0 + i * c - 0.5) for i in range(n + 1)]
    return m.clip(1, [Child([1], 1, disc), Child([1], 2, m.shape(columns, GRID_LINE)),
                      Child([1], 3, m.shape(rows, GRID_LINE))])


def silhouette_shape(m, level, kinds):
    """The level's target figure on the board, where its solution builds it."""
    contours = []
    for row, column, value in figure_cells(level, kinds):
        x, y = tables.stage_position(row, column)
        contours += cell_contours(value, x, y)
    return m.shape(contours, SILHOUETTE)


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
    linked, layout = linked_clips(m, linked_symbols(movie_dir), read_texts(movie_dir))
    classes = [(0, s["document_class"])] + [(linked[name], name) for name, _, _ in linked_symbols(movie_dir)]

    # The pieces: each family of shapes its own hue, each kind of it its own shade.
    piece_clips = {}
    families = {}
    for kind in kinds.values():
        families.setdefault(kind.name[0], []).append(kind)
    for f, (letter, members) in enumerate(sorted(families.items())):
        for j, kind in enumerate(members):
            piece_clips[kind.name] = piece_clip(m, kind, hsv(PIECE_HUES[letter], 0.75 - 0.35 * j / len(members),
                                                             1.0 - 0.15 * (j % 2)))

    title_font = 58
    title = m.shape(text_contours("Ketto", "en", title_font, 300, True, 0, 0),
                    linear(0, -44, 0, 0, (0, 0xFFF1C9FF), (1, 0xFFB65CFF)))
    title_shadow = m.shape(text_contours("Ketto", "en", title_font, 300, True, 2, 3), 0x0000005A)
    # The splash: the game's figure (a square with a diamond taken out of it, as two pieces make it) over its
    # title, and a loading bar.
    motif = m.clip(1, [Child([1], 1, m.shape([box(64, 64, -32, -32), [(0, -32), (-32, 0), (0, 32), (32, 0)]],
                                             linear(0, -32, 0, 32, (0, 0xFFE7A8FF), (1, 0xF0B85AFF))))])
    logo = m.clip(1, [Child([1], 1, motif, None, 10, -70), Child([1], 2, title_shadow, None, 10, 30),
                      Child([1], 3, title, None, 10, 30)])
    loading = m.clip(1, [Child([1], 1, m.shape([rounded_box(120, 8, 4, -50, 0)], 0xFFFFFF30)),
                         Child([1], 2, m.shape([rounded_box(70, 8, 4, -50, 0)],
                                               linear(-50, 0, 20, 0, (0, ACCENT_DARK), (1, ACCENT))))])
    info_panel = info_panel_clip(m, linked, levels, kinds)
    # The board's ring round its circle, and the warning's wider red one. The ring's inner edge runs outside
    # the board circle, so its fill takes no touch over the board.
    inner = tables.BOARD_RADIUS / math.cos(math.pi / RING_SEGMENTS) + 0.5
    board_ring = m.dictionary.define(lambda i: swf.define_shape3(i, ring(*tables.BOARD_CENTRE, inner + 4, inner),
                                                                 RING_COLOUR))
    warning_ring = m.dictionary.define(lambda i: swf.define_shape3(i, ring(*tables.BOARD_CENTRE, inner + 9, inner),
                                                                   WARNING_COLOUR))
    # 1 hidden; 2 to 60 the ring settles into place; 61 to 90 the warning ring over it.
    circle_bg = m.clip(90, [(range(2, 91), 1, board_ring, None, 0, 0), (range(61, 91), 2, warning_ring, None, 0, 0)],
                       [(f, 1, 0, (60 - f) * 0.5) for f in range(2, 60)])
    hand = m.clip(1, [Child([1], 1, m.shape([circle(0, 0, 16, 32), circle(0, 0, 11, 32, -1)], 0xFFFFFF90)),
                      Child([1], 2, m.shape([[(-4, 3), ((-4, -17), (0, -17)), ((4, -17), (4, 3)), (12, 6), (12, 20),
                                              (-7, 20), (-12, 9)]], INK), None, 0, 6)])
    quit_up = m.clip(1, [Child([1], 1, m.shape([circle(22, 22, 21, 40)], 0xFFFFFFB0)),
                         Child([1], 2, m.shape([circle(22, 22, 18.5, 40)],
                                               radial(15, 15, 34, (0, ACCENT), (1, ACCENT_DARK)))),
                         Child([1], 3, m.shape(moved(icon_contours("back"), 22, 22), INK))])
    quit_button = m.button(quit_up, m.shape([box(QUIT_BUTTON[2], QUIT_BUTTON[3])], 0xFFFFFFFF))
    level_button = linked["index_vxl.levelBtn_104"]
    buttons = [([1], i, level_button, "lvlBtn_%d" % i, (i - 1) * 50 + BUBBLE[0] + 50, 0)
               for i in range(1, LIST_BUTTONS + 1)]
    mode_list = m.clip(1, buttons)
    fake_inner = m.clip(1, buttons)
    # The overview strip: the same buttons, smaller and fainter, in a band above the list while it is dragged.
    fake = m.clip(1, [Child([1], 1, fake_inner, "fakeDisplayerInner", 0, -150 - 0.8 * BUTTON_ART_Y, scale=(0.8, 0.8),
                            alpha=0.55)])
    empty = m.clip(1)
    blobs = [m.clip(1, [Child([1], 1, blob(m, c))]) for c in BLOB_COLOURS]
    # The title: three lights drift behind the name (the code moves them within 25 of their places).
    letters = m.clip(1, [Child([1], 1, blobs[0], "k_letter", 0, 0), Child([1], 2, blobs[1], "e_letter", 30, 0),
                         Child([1], 3, blobs[2], "t_letter", 60, 0), Child([1], 4, empty, "letter_k", 0, 0),
                         Child([1], 5, empty, "letter_e", 30, 0), Child([1], 6, empty, "letter_t", 60, 0),
                         Child([1], 7, title_shadow, None, 30, 22), Child([1], 8, title, None, 30, 22)])
    board = board_clip(m)

    # The main timeline: 1 the splash, 2 the menu, n + 2 level n.
    timeline = Timeline(frame_count)

    def place(frames, depth, character, name=None, x=0, y=0):  # in pixels
        timeline.place(frames, depth, character, name, round(x * TWIPS), round(y * TWIPS))

    level_frames = range(3, frame_count + 1)
    place(range(1, frame_count + 1), 1, linked["index_vxl.bg_1"], "bg")
    place([1], 2, info_panel, "infoPanel", 160, BUBBLE[1])
    # One panel from the menu through the levels: the chosen level's page stays up while it is played.
    place(range(2, frame_count + 1), 2, info_panel, "infoPanel", 160, BUBBLE[1])
    place([1], 3, logo, "logo", 150, 300)
    place([1], 4, loading, "loadingSign", 150, 400)
    place([2], 5, mode_list, "modeList", 0, BUBBLE[1] - BUTTON_ART_Y)
    place([2], 6, fake, "fakeDisplayer", BUBBLE[0], BUBBLE[1])
    place([2], 7, letters, "kettoLogo", 130, 110)
    place([2], 8, linked["index_vxl.infoPanel2_121"], "infoPanel2", 0, 0)
    # Depths that frames 1 and 2 leave free: a return to the menu takes the level's own art away.
    place(level_frames, 9, board)
    layout.update({"quitBtn": list(QUIT_BUTTON), "bubble": list(BUBBLE), "levels": {}})
    for level in levels:
        place([level.frame], 10, silhouette_shape(m, level, kinds))
        at = homes(level, kinds)
        for depth, (name, (x, y)) in enumerate(zip(level.pieces, at), start=12):
            place([level.frame], depth, piece_clips[tables.kind_of(name)], name, x, y)
        layout["levels"][str(level.number)] = {"frame": level.frame,
                                               "pieces": [[name, x, y] for name, (x, y) in zip(level.pieces, at)]}
    place(level_frames, 30, circle_bg, "circleBg")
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
