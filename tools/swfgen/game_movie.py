"""The game's movie, written from the game's own tables (game/data) and the movie's description (game/movie)."""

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

# Colours (0xRRGGBBAA) and places of the art: our own choices.
PIECE_COLOUR = 0x3FA7D6FF
RING_COLOUR = 0xFFFFFF40
PANEL_COLOUR = 0x22344AFF
BUTTON_COLOUR = 0xE4572EFF
MARK_COLOUR = 0xF3F3F3FF
WARNING_COLOUR = 0xE4572E80
ITEM_COLOURS = (0x7FB069FF, 0xE6AA68FF, 0xCA3C25FF, 0x1D1A05FF, 0x5E6472FF)
LANGUAGES = 11
STRIP_BAND = (344 - 25, 344 + 25)  # the strip's band of the stage: no settings content there
STAGE_WIDTH = 320
HOME_TOP = 573  # pieces at home lie below the grid's last counted row and off the board
QUIT_BUTTON = (10, 10, 40, 40)  # x, y, width, height
BUBBLE = (160, 344)
LIST_BUTTONS = 96
RING_SEGMENTS = 48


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


def text_shape(m, words, language, size=16, max_width=260, colour=None):
    """A text drawn as one shape, centred on x 0 with its baseline at y 0, narrowed to fit max_width."""
    contours, width = text.outline(words, language, size)
    if width > max_width:
        contours, width = text.outline(words, language, size * max_width / width)
    contours = [[(p[0] - width / 2, p[1]) if not isinstance(p[0], tuple) else
                 tuple((x - width / 2, y) for x, y in p) for p in c] for c in contours]
    contours = [c for c in contours if len(c) > 1]
    if not contours:
        raise swf.MovieError("text %r (%s) draws nothing" % (words, language))
    return m.shape([twips_contour(c) for c in contours], colour or MARK_COLOUR)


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

    def clip(self, frame_count, children=(), moves=()):
        """A sprite: children are (frames, depth, character, name, x, y[, fresh]) in pixels, one instance over
        the frames or, with fresh, a new one on each; moves are (frame, depth, x, y)."""
        timeline = Timeline(frame_count)
        for child in children:
            frames, depth, character, name, x, y = child[:6]
            timeline.place(frames, depth, character, name, round(x * TWIPS), round(y * TWIPS),
                           fresh=len(child) > 6 and child[6])
        for frame, depth, x, y in moves:
            timeline.move(frame, depth, round(x * TWIPS), round(y * TWIPS))
        return self.dictionary.define(lambda i: swf.define_sprite(i, frame_count, timeline.control_tags()))

    def button(self, up, hit):
        records = [(swf.BUTTON_UP | swf.BUTTON_OVER | swf.BUTTON_DOWN, up, 1, 0, 0), (swf.BUTTON_HIT, hit, 2, 0, 0)]
        return self.dictionary.define(lambda i: swf.define_button2(i, records))

    def sound(self, samples, rate):
        return self.dictionary.define(lambda i: swf.define_sound(i, samples, rate))


CELL_TRIANGLES = {1: [(0, 0), (20, 0), (10, 10)], 2: [(20, 0), (20, 20), (10, 10)],
                  4: [(20, 20), (0, 20), (10, 10)], 8: [(0, 20), (0, 0), (10, 10)]}


def cell_contours(value, x=0, y=0, size=20):
    """The triangles of a cell value (bits 1 top, 2 right, 4 bottom, 8 left) as contours, in pixels."""
    k = size / 20
    return [[(x + px * k, y + py * k) for px, py in CELL_TRIANGLES[bit]] for bit in (1, 2, 4, 8) if value & bit]


def figure_contours(level, kinds, size):
    """The figure of a level's solution as triangles, from the top-left of the cells it covers."""
    grid = tables.grid(tables.placements(level, kinds))
    cells = [(k // tables.GRID_COLUMNS, k % tables.GRID_COLUMNS, v) for k, v in enumerate(grid) if v]
    top = min(r for r, _, _ in cells)
    left = min(c for _, c, _ in cells)
    contours = []
    for row, column, value in cells:
        contours += cell_contours(value, (column - left) * size, (row - top) * size, size)
    return contours


def linked_clips(m, symbols, texts):
    """The clips and sounds linked to classes, their content first; returns ({class: id}, layout)."""
    frames = {name: count for name, _, count in symbols}
    ids = {}
    layout = {}
    mark = m.shape([twips(box(20, 20))], MARK_COLOUR)

    def language_frames(key):
        # One frame per language, in the language order.
        return [([lang + 1], 1, text_shape(m, words, text.LANGUAGES[lang]), None, 0, 0)
                for lang, words in enumerate(texts[key])]

    def text_clip(name, extra=()):
        key = name.split(".")[-1].rsplit("_", 1)[0]
        return m.clip(frames[name], language_frames(key) + list(extra))

    for name, kind, count in symbols:
        if kind == "sound":
            ids[name] = m.sound(sounds.SOUNDS[name](), sounds.RATE)
    for name in ("index_vxl.aboutUsTxt_5", "index_vxl.soundsTxt_6", "index_vxl.languageTxt_7",
                 "index_vxl.gcTxt_8", "index_vxl.followUsTxt_9", "index_vxl.soonTxt_101"):
        ids[name] = text_clip(name)
    hand_sign = m.clip(1, [([1], 1, mark, None, 0, 0)])
    ids["index_vxl.welcomeTxt_12"] = text_clip("index_vxl.welcomeTxt_12", [(range(1, LANGUAGES + 1), 2, hand_sign,
                                                                           "handSign", 40, 20)])
    for digit in range(10):
        name = [n for n, _, _ in symbols if n.startswith("index_vxl.n%d_" % digit)][0]
        art = m.shape([twips(box(6 + digit, 16))], MARK_COLOUR)
        ids[name] = m.clip(frames[name], [([1], 1, art, None, 0, 0)])
    lock = m.shape([twips(box(30, 30, -15, -15))], MARK_COLOUR)
    ids["index_vxl.lockAnimation_102"] = m.clip(30, [(range(1, 31), 1, lock, None, 0, 0)],
                                                [(f, 1, 0, -(f % 10)) for f in range(1, 31)])
    ids["index_vxl.bg_1"] = m.clip(100, [(range(1, 101), 1, m.shape([twips(box(320, 693))], 0x1B2A3CFF), None, 0, 0),
                                         (range(1, 101), 2, m.shape([twips(box(320, 40))], 0x2E4A66FF), None, 0, 0)],
                                   [(f, 2, 0, f * 6.5) for f in range(1, 101)])
    # The settings buttons: clips of shapes only (a touch's target is the named clip), and simple buttons.
    on_off = [m.shape([twips(box(40, 40))], c) for c in (0x7FB069FF, 0x5E6472FF)]
    ids["index_vxl.soundBtn_122"] = m.clip(2, [([f + 1], 1, on_off[f], None, 0, 0) for f in range(2)])
    ids["index_vxl.fxBtn_123"] = m.clip(2, [([f + 1], 1, on_off[f], None, 0, 0) for f in range(2)])
    flags = [m.shape([twips(box(40, 10 + 2 * lang))], ITEM_COLOURS[lang % 5]) for lang in range(LANGUAGES)]
    ids["index_vxl.languageBtn_124"] = m.clip(LANGUAGES, [([lang + 1], 1, flags[lang], None, 0, 0)
                                                           for lang in range(LANGUAGES)])
    button_art = m.shape([twips(box(40, 40))], BUTTON_COLOUR)
    simple = m.button(button_art, button_art)
    settings_y = 420
    pages = {2: [("soundBtn", ids["index_vxl.soundBtn_122"], 80), ("fxBtn", ids["index_vxl.fxBtn_123"], 200)],
             3: [("languageBtn", ids["index_vxl.languageBtn_124"], 140)], 4: [("gameCenterBtn", simple, 140)],
             5: [("fbBtn", simple, 80), ("twBtn", simple, 200)]}
    children = []
    layout["settings"] = {}
    for page, buttons in pages.items():
        for depth, (child, character, x) in enumerate(buttons, start=1):
            children.append(([page], depth, character, child, x, settings_y))
            layout["settings"][child] = [x + 20, settings_y + 20]
    if not settings_y > STRIP_BAND[1]:
        raise swf.MovieError("settings buttons over the strip's band")
    ids["index_vxl.infoPanel2_121"] = m.clip(94, children)
    # The list buttons: frame f item f - 1, 97 the link element; every frame its own completion marks.
    marks = [m.clip(2, [([2], 1, m.shape([twips(box(8, 8, x, 14))], 0x7FB069FF), None, 0, 0)]) for x in (-20, 12)]
    item_art = m.shape([twips(box(40, 40, -120, -20))], ITEM_COLOURS[0])
    menu_art = m.shape([twips(box(40, 40, -120, -20))], ITEM_COLOURS[1])
    link_art = m.shape([twips(box(50, 6, -125, -3))], MARK_COLOUR)
    button_children = []
    for f in range(1, 98):
        if f <= 94:
            button_children.append(([f], 1, menu_art if f <= 5 else item_art, None, 0, 0))
        elif f == 97:
            button_children.append(([f], 1, link_art, None, 0, 0))
        button_children.append(([f], 2, marks[0], "r1", -100, 0, True))
        button_children.append(([f], 3, marks[1], "r2", -100, 0, True))
    ids["index_vxl.levelBtn_104"] = m.clip(97, button_children)
    # particlePiece: frame v one cell with the triangle bits v.
    cells = [m.shape([twips(c) for c in cell_contours(v)], PIECE_COLOUR) for v in range(1, 16)]
    ids["particlePiece"] = m.clip(15, [([v], 1, cells[v - 1], None, 0, 0) for v in range(1, 16)])
    # The dialogs, placed by the code at the bubble's centre.
    dialog = m.shape([twips(box(240, 160, -120, -80))], PANEL_COLOUR)

    def message(key):
        return ([1], 2, m.clip(LANGUAGES, language_frames(key)), key, 0, 0)

    ok = [("okBtn", -20, 30)]
    ids["warningMovieClip"] = m.clip(1, [([1], 1, dialog, None, 0, 0), message("warningMassage")] +
                                     [([1], 3, simple, n, x, y) for n, x, y in ok])
    rate = [("yesBtn", -100, 30), ("maybeBtn", -20, 30), ("noBtn", 60, 30)]
    ids["rateMeMovieClip"] = m.clip(1, [([1], 1, dialog, None, 0, 0), message("rateMassage")] +
                                    [([1], 3 + i, simple, n, x, y) for i, (n, x, y) in enumerate(rate)] +
                                    [([1], 6 + i, m.clip(1, [([1], 1, mark, None, 0, 0)]), n, -60 + 40 * i, -30)
                                     for i, n in enumerate(("k_letter", "e_letter", "t_letter"))])
    layout["dialogs"] = {n: [BUBBLE[0] + x + 20, BUBBLE[1] + y + 20] for n, x, y in ok + rate}
    missing = [name for name, _, _ in symbols if name not in ids]
    if missing:
        raise swf.MovieError("no content for %s" % ", ".join(missing))
    for name, kind, count in symbols:
        if kind == "clip" and frames[name] < count:
            raise swf.MovieError("%s: fewer frames than %d" % (name, count))
    return ids, layout


def info_panel_clip(m, linked, levels, kinds, panel):
    """101 pages: page n + 1 shows list item n; 101 the locked page."""
    children = [(range(1, 102), 1, panel, None, 0, 0)]
    texts = ["aboutUsTxt", "soundsTxt", "languageTxt", "gcTxt", "followUsTxt"]
    classes = ["index_vxl.aboutUsTxt_5", "index_vxl.soundsTxt_6", "index_vxl.languageTxt_7", "index_vxl.gcTxt_8",
               "index_vxl.followUsTxt_9"]
    for page, (name, cls) in enumerate(zip(texts, classes), start=1):
        children.append(([page], 2, linked[cls], name, 0, 0))
    children.append(([6], 3, linked["index_vxl.welcomeTxt_12"], "welcomeTxt", 60, -30))
    grid = m.shape([twips(box(84, 84, -42, -42))], 0xFFFFFF30)
    thumb_grid = m.clip(1, [([1], 1, grid, None, 0, 0)])
    for level in levels:
        figure = m.shape([twips(c) for c in figure_contours(level, kinds, 6)], PIECE_COLOUR)
        thumb = m.clip(1, [([1], 1, figure, None, -42, -42)])
        page = level.number + 5
        children.append(([page], 4, thumb, "thumb", -80, 0))
        children.append(([page], 5, thumb_grid, "thumbGrid", -80, 0))
    # The coming-soon and locked pages carry the grid too (hidden there).
    children.append(([94, 101], 5, thumb_grid, "thumbGrid", -80, 0))
    children.append(([94], 2, linked["index_vxl.soonTxt_101"], "soonTxt", 0, 0))
    children.append(([101], 2, linked["index_vxl.lockAnimation_102"], "lockSign", 0, 0))
    return m.clip(101, children)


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
    linked, layout = linked_clips(m, linked_symbols(movie_dir), read_texts(movie_dir))
    classes = [(0, s["document_class"])] + [(linked[name], name) for name, _, _ in linked_symbols(movie_dir)]

    # The pieces: a filled polygon on the kind's corner points, registration at the box's top-left.
    piece_clips = {}
    for kind in kinds.values():
        art = m.shape([twips(kind.corners)], PIECE_COLOUR)
        piece_clips[kind.name] = m.clip(1, [([1], 1, art, None, 0, 0)])

    mark = m.shape([twips(box(20, 20))], MARK_COLOUR)
    panel = m.shape([twips(box(300, 120, -150, -60))], PANEL_COLOUR)
    logo = m.clip(1, [([1], 1, mark, None, 0, 0)])
    loading = m.clip(1, [([1], 1, mark, None, 0, 0)])
    info_panel = info_panel_clip(m, linked, levels, kinds, panel)
    # The ring's inner edge runs outside the board circle, so its fill takes no touch over the board.
    inner = tables.BOARD_RADIUS / math.cos(math.pi / RING_SEGMENTS) + 0.5
    board_ring = m.shape(ring(*tables.BOARD_CENTRE, inner + 4, inner), RING_COLOUR)
    warning_ring = m.shape(ring(*tables.BOARD_CENTRE, inner + 8, inner), WARNING_COLOUR)
    # 1 hidden; 2 to 60 the ring settles into place; 61 to 90 the warning ring over it.
    circle = m.clip(90, [(range(2, 91), 1, board_ring, None, 0, 0), (range(61, 91), 2, warning_ring, None, 0, 0)],
                    [(f, 1, 0, (60 - f) * 0.5) for f in range(2, 60)])
    hand = m.clip(1, [([1], 1, mark, None, 0, 0)])
    quit_art = m.shape([twips(box(QUIT_BUTTON[2], QUIT_BUTTON[3]))], BUTTON_COLOUR)
    quit_button = m.button(quit_art, quit_art)
    level_button = linked["index_vxl.levelBtn_104"]
    buttons = [([1], i, level_button, "lvlBtn_%d" % i, (i - 1) * 50 + BUBBLE[0] + 50, 0)
               for i in range(1, LIST_BUTTONS + 1)]
    mode_list = m.clip(1, buttons)
    fake_inner = m.clip(1, buttons)
    fake = m.clip(1, [([1], 1, fake_inner, "fakeDisplayerInner", 0, 0)])
    empty = m.clip(1)
    letter = m.clip(1, [([1], 1, mark, None, 0, 0)])
    letters = m.clip(1, [([1], 1, letter, "k_letter", 0, 0), ([1], 2, letter, "e_letter", 30, 0),
                         ([1], 3, letter, "t_letter", 60, 0), ([1], 4, empty, "letter_k", 0, 0),
                         ([1], 5, empty, "letter_e", 30, 0), ([1], 6, empty, "letter_t", 60, 0)])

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
    place([2], 5, mode_list, "modeList", 0, BUBBLE[1])
    place([2], 6, fake, "fakeDisplayer", BUBBLE[0], BUBBLE[1])
    place([2], 7, letters, "kettoLogo", 100, 100)
    place([2], 8, linked["index_vxl.infoPanel2_121"], "infoPanel2", 0, 0)
    layout.update({"quitBtn": list(QUIT_BUTTON), "bubble": list(BUBBLE), "levels": {}})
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
