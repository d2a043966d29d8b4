"""The movie writer: bit records, tags and the file header. Sizes and positions are twips."""

from dataclasses import dataclass
import math
import struct
import zlib

# Tag codes.
END = 0
SHOW_FRAME = 1
SET_BACKGROUND_COLOR = 9
DEFINE_SOUND = 14
PLACE_OBJECT2 = 26
PLACE_OBJECT3 = 70
REMOVE_OBJECT2 = 28
DEFINE_SHAPE3 = 32
DEFINE_BUTTON2 = 34
DEFINE_SPRITE = 39
FILE_ATTRIBUTES = 69
SYMBOL_CLASS = 76
DO_ABC2 = 82
SCENE_AND_FRAME_LABEL_DATA = 86

# FileAttributes flags.
ATTR_SCRIPT3 = 0x08


class MovieError(Exception):
    """A value the movie's format cannot hold, or a movie description that breaks the movie's contract."""


def signed_bits(value):
    """The fewest bits of a two's-complement field that holds value."""
    n = 1
    while not -(1 << (n - 1)) <= value < (1 << (n - 1)):
        n += 1
    return n


def unsigned_bits(value):
    if value < 0:
        raise MovieError("negative unsigned field %d" % value)
    return max(1, value.bit_length())


class BitWriter:
    """Bits written most significant first, flushed to a byte boundary at the end of each record."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def ub(self, value, bits):
        if bits and not 0 <= value < (1 << bits):
            raise MovieError("%d does not fit %d unsigned bits" % (value, bits))
        for i in range(bits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.count = 0

    def sb(self, value, bits):
        if bits and not -(1 << (bits - 1)) <= value < (1 << (bits - 1)):
            raise MovieError("%d does not fit %d signed bits" % (value, bits))
        self.ub(value & ((1 << bits) - 1), bits)

    def flush(self):
        if self.count:
            self.out.append(self.acc << (8 - self.count))
            self.acc = 0
            self.count = 0
        return bytes(self.out)


def rect(xmin, xmax, ymin, ymax):
    """RECT: a 5-bit field width, then the four signed values."""
    n = max(signed_bits(v) for v in (xmin, xmax, ymin, ymax))
    if n > 31:
        raise MovieError("rectangle value too large")
    w = BitWriter()
    w.ub(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        w.sb(v, n)
    return w.flush()


def fixed16(value):
    """A 16.16 fixed-point value from a float."""
    return int(round(value * 65536))


def matrix(tx=0, ty=0, scale=None, rotate=None):
    """MATRIX: optional scale (sx, sy) and rotate/skew (r0, r1) as floats, translation in twips."""
    w = BitWriter()
    for pair in (scale, rotate):
        w.ub(1 if pair else 0, 1)
        if pair:
            values = [fixed16(v) for v in pair]
            n = max(signed_bits(v) for v in values)
            w.ub(n, 5)
            for v in values:
                w.sb(v, n)
    n = max(signed_bits(tx), signed_bits(ty)) if (tx or ty) else 0
    w.ub(n, 5)
    w.sb(tx, n)
    w.sb(ty, n)
    return w.flush()


def cxform_alpha(mult=None, add=None):
    """CXFORMWITHALPHA: multiply terms (r, g, b, a) in 8.8 and add terms (r, g, b, a)."""
    w = BitWriter()
    w.ub(1 if add else 0, 1)
    w.ub(1 if mult else 0, 1)
    values = list(mult or ()) + list(add or ())
    n = max([signed_bits(v) for v in values] or [1])
    w.ub(n, 4)
    for v in values:
        w.sb(v, n)
    return w.flush()


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def encoded_u32(v):
    out = bytearray()
    while True:
        byte = v & 0x7F
        v >>= 7
        if v:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def string(text):
    data = text.encode("utf-8")
    if b"\0" in data:
        raise MovieError("string holds a zero byte: %r" % text)
    return data + b"\0"


def rgb(colour):
    return bytes(((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF))


def rgba(colour):
    """0xRRGGBBAA."""
    return bytes(((colour >> 24) & 0xFF, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF))


def tag(code, body=b""):
    """A tag: the short header (code and a 6-bit length) or the long one (0x3f and a 32-bit length)."""
    if len(body) < 0x3F:
        return u16((code << 6) | len(body)) + body
    return u16((code << 6) | 0x3F) + u32(len(body)) + body


def file_attributes(flags=ATTR_SCRIPT3):
    return tag(FILE_ATTRIBUTES, u32(flags))


def set_background_color(colour):
    return tag(SET_BACKGROUND_COLOR, rgb(colour))


def scene_and_frame_label_data(scenes=(("Scene 1", 0),), labels=()):
    body = bytearray(encoded_u32(len(scenes)))
    for name, offset in scenes:
        body += encoded_u32(offset) + string(name)
    body += encoded_u32(len(labels))
    for frame, name in labels:
        body += encoded_u32(frame) + string(name)
    return tag(SCENE_AND_FRAME_LABEL_DATA, bytes(body))


def do_abc2(data, name="", flags=0):
    return tag(DO_ABC2, u32(flags) + string(name) + data)


def symbol_class(entries):
    """entries: (character id, class name) pairs; id 0 is the document class."""
    body = bytearray(u16(len(entries)))
    for char_id, name in entries:
        body += u16(char_id) + string(name)
    return tag(SYMBOL_CLASS, bytes(body))


def show_frame():
    return tag(SHOW_FRAME)


def end():
    return tag(END)


def _place_fields(depth, character, matrix_bytes, cxform_bytes, name, move):
    """The first flag byte, and the depth and fields that follow the flag bytes, of PlaceObject2 and 3."""
    flags = 0
    body = bytearray(u16(depth))
    if move:
        flags |= 0x01
    if character is not None:
        flags |= 0x02
        body += u16(character)
    if matrix_bytes is not None:
        flags |= 0x04
        body += matrix_bytes
    if cxform_bytes is not None:
        flags |= 0x08
        body += cxform_bytes
    if name is not None:
        flags |= 0x20
        body += string(name)
    return flags, bytes(body)


def place_object2(depth, character=None, matrix_bytes=None, cxform_bytes=None, name=None, move=False):
    """PlaceObject2: a new character at a depth, or (move) a change of what sits there."""
    flags, rest = _place_fields(depth, character, matrix_bytes, cxform_bytes, name, move)
    return tag(PLACE_OBJECT2, u8(flags) + rest)


# Blend modes of PlaceObject3.
BLEND_DIFFERENCE = 7
BLEND_INVERT = 10


def place_object3(depth, character=None, matrix_bytes=None, cxform_bytes=None, name=None, move=False,
                  blend=None):
    """PlaceObject3: PlaceObject2's fields and a blend mode."""
    flags, rest = _place_fields(depth, character, matrix_bytes, cxform_bytes, name, move)
    if blend is None:
        return tag(PLACE_OBJECT3, u8(flags) + u8(0) + rest)
    return tag(PLACE_OBJECT3, u8(flags) + u8(0x02) + rest + u8(blend))


def remove_object2(depth):
    return tag(REMOVE_OBJECT2, u16(depth))


def define_sprite(char_id, frame_count, control_tags):
    """DefineSprite: the sprite's own control tags (places, removes, frames) closed by End."""
    return tag(DEFINE_SPRITE, u16(char_id) + u16(frame_count) + bytes(control_tags) + end())


# DefineSound formats, rates and sizes.
SOUND_FORMAT_PCM_LE = 3
SOUND_RATES = {5512: 0, 11025: 1, 22050: 2, 44100: 3}


def define_sound(char_id, samples, rate=22050):
    """DefineSound of 16-bit mono little-endian PCM (format 3)."""
    if rate not in SOUND_RATES:
        raise MovieError("sound rate %d not one of %s" % (rate, sorted(SOUND_RATES)))
    flags = (SOUND_FORMAT_PCM_LE << 4) | (SOUND_RATES[rate] << 2) | (1 << 1) | 0
    data = struct.pack("<%dh" % len(samples), *samples)
    return tag(DEFINE_SOUND, u16(char_id) + u8(flags) + u32(len(samples)) + data)


def header(version, frame_rect, frame_rate, frame_count, body, compressed=False):
    """The file: signature, version, the whole file's length, then (zlib-compressed for "CWS") the frame
    rectangle, the 8.8 frame rate, the frame count and the tags."""
    if not 1 <= version <= 255:
        raise MovieError("version %d" % version)
    rest = rect(*frame_rect) + u16(int(round(frame_rate * 256))) + u16(frame_count) + bytes(body)
    length = 8 + len(rest)
    if compressed:
        return b"CWS" + u8(version) + u32(length) + zlib.compress(rest, 9)
    return b"FWS" + u8(version) + u32(length) + rest


def _straight_edge(w, dx, dy):
    n = max(2, signed_bits(dx), signed_bits(dy))
    w.ub(1, 1)  # edge
    w.ub(1, 1)  # straight
    w.ub(n - 2, 4)
    if dx and dy:
        w.ub(1, 1)  # general line
        w.sb(dx, n)
        w.sb(dy, n)
    else:
        w.ub(0, 1)
        w.ub(1 if dx == 0 else 0, 1)  # vertical
        w.sb(dy if dx == 0 else dx, n)


def _curved_edge(w, cdx, cdy, adx, ady):
    n = max(2, *(signed_bits(v) for v in (cdx, cdy, adx, ady)))
    w.ub(1, 1)
    w.ub(0, 1)
    w.ub(n - 2, 4)
    for v in (cdx, cdy, adx, ady):
        w.sb(v, n)


def shape_records(contours, fill_bits=1):
    """Shape records of closed contours in fill style 1 (as the left fill, fill style 0 of the records),
    no line style. A contour is a list of points (twips); a point given as ((cx, cy), (x, y)) is reached by
    a quadratic curve with that control point, any other by a straight edge."""
    w = BitWriter()
    w.ub(fill_bits, 4)
    w.ub(0, 4)
    pen = (0, 0)
    for i, contour in enumerate(contours):
        start = contour[0] if not isinstance(contour[0][0], tuple) else contour[0][1]
        w.ub(0, 1)  # style change
        w.ub(0, 1)  # new styles
        w.ub(0, 1)  # line style
        w.ub(0, 1)  # fill style 1
        w.ub(1 if i == 0 else 0, 1)  # fill style 0: set once
        w.ub(1, 1)  # move to
        n = max(signed_bits(start[0]), signed_bits(start[1]))
        w.ub(n, 5)
        w.sb(start[0], n)
        w.sb(start[1], n)
        if i == 0:
            w.ub(1, fill_bits)
        pen = start
        for point in list(contour[1:]) + [start]:
            if isinstance(point[0], tuple):
                (cx, cy), (x, y) = point
                _curved_edge(w, cx - pen[0], cy - pen[1], x - cx, y - cy)
                pen = (x, y)
            elif point != pen:
                _straight_edge(w, point[0] - pen[0], point[1] - pen[1])
                pen = point
    w.ub(0, 6)  # end of shape
    return w.flush()


def bounds_of(contours):
    xs, ys = [], []
    for contour in contours:
        for point in contour:
            for p in (point if isinstance(point[0], tuple) else (point,)):
                xs.append(p[0])
                ys.append(p[1])
    return min(xs), max(xs), min(ys), max(ys)


@dataclass(frozen=True)
class Gradient:
    """A gradient fill: "linear" from start to end, or "radial" around start out to the distance of end (points
    in twips); stops are (ratio 0..255, 0xRRGGBBAA) in ratio order."""
    kind: str
    start: tuple
    end: tuple
    stops: tuple


def gradient_matrix(g):
    """The matrix that maps the gradient square (-16384..16384 twips) onto the gradient's points."""
    dx, dy = g.end[0] - g.start[0], g.end[1] - g.start[1]
    length = math.hypot(dx, dy)
    if length == 0:
        raise MovieError("a gradient without extent")
    if g.kind == "linear":
        k = length / 32768
        c, s = dx / length * k, dy / length * k
        return matrix(round((g.start[0] + g.end[0]) / 2), round((g.start[1] + g.end[1]) / 2), (c, c), (s, -s))
    if g.kind == "radial":
        k = length / 16384
        return matrix(g.start[0], g.start[1], (k, k))
    raise MovieError("gradient kind %r" % g.kind)


def fill_style(fill):
    """FILLSTYLE of DefineShape3: a solid 0xRRGGBBAA colour or a Gradient."""
    if isinstance(fill, int):
        return u8(0x00) + rgba(fill)
    if not 1 <= len(fill.stops) <= 15 or list(fill.stops) != sorted(fill.stops, key=lambda s: s[0]):
        raise MovieError("gradient stops %r" % (fill.stops,))
    out = u8(0x10 if fill.kind == "linear" else 0x12) + gradient_matrix(fill) + u8(len(fill.stops))
    for ratio, colour in fill.stops:
        out += u8(ratio) + rgba(colour)
    return out


def define_shape3(char_id, contours, colour, bounds=None):
    """DefineShape3: closed contours (twips) filled with one RGBA colour (0xRRGGBBAA) or a Gradient, no
    strokes."""
    body = u16(char_id) + rect(*(bounds or bounds_of(contours)))
    body += u8(1) + fill_style(colour)  # one fill
    body += u8(0)  # no line styles
    body += shape_records(contours)
    return tag(DEFINE_SHAPE3, body)


# Button states.
BUTTON_UP, BUTTON_OVER, BUTTON_DOWN, BUTTON_HIT = 1, 2, 4, 8


def define_button2(char_id, records, menu=False):
    """DefineButton2: records are (states, character, depth, tx, ty); no actions."""
    body = bytearray(u16(char_id) + u8(1 if menu else 0) + u16(0))
    for states, character, depth, tx, ty in records:
        body += u8(states) + u16(character) + u16(depth) + matrix(tx, ty) + cxform_alpha()
    body += u8(0)
    return tag(DEFINE_BUTTON2, bytes(body))
