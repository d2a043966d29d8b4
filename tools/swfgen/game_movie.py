"""The game's movie, written from the game's own tables (game/data) and the movie's description (game/movie)."""

import hashlib
import os

from tools.swfgen import sounds, swf, tables
from tools.swfgen.tables import read_tsv
from tools.swfgen.timeline import Timeline

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MOVIE_DIR = os.path.join(ROOT, "game", "movie")

STUB_LENGTH = 24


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


def sprite(frame_count):
    timeline = Timeline(frame_count)
    return lambda char_id: swf.define_sprite(char_id, frame_count, timeline.control_tags())


def game_movie(block, movie_dir=MOVIE_DIR):
    """The movie's bytes for the game block's bytes."""
    s = settings(movie_dir)
    frame_count = int(s["frame_count"])
    version = int(s["version"])
    if version > 44:
        raise swf.MovieError("version %d above the descriptor's default maximum 44" % version)
    tables.check(tables.read_kinds(), tables.read_levels())
    dictionary = Dictionary()
    classes = [(0, s["document_class"])]
    for name, kind, frames in linked_symbols(movie_dir):
        if kind == "clip":
            classes.append((dictionary.define(sprite(frames)), name))
        elif kind == "sound":
            samples = sounds.SOUNDS[name]()
            classes.append((dictionary.define(lambda i, samples=samples: swf.define_sound(i, samples, sounds.RATE)),
                            name))
        else:
            raise swf.MovieError("symbol %s of unknown kind %s" % (name, kind))

    main = Timeline(frame_count)
    body = bytearray()
    body += swf.file_attributes(swf.ATTR_SCRIPT3)
    body += swf.set_background_color(int(s["background"], 16))
    body += swf.scene_and_frame_label_data()
    body += dictionary.tags
    body += swf.do_abc2(stub(block), flags=0)
    body += swf.symbol_class(classes)
    body += main.control_tags()
    body += swf.end()
    frame_rect = (0, int(s["width_twips"]), 0, int(s["height_twips"]))
    return swf.header(version, frame_rect, float(s["frame_rate"]), frame_count, body)
