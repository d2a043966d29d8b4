"""Reads a written movie back: the header and the tag list, sprites' control tags included. The tool checks its
movie's contract on what it reads here."""

from dataclasses import dataclass
import struct
import zlib

from tools.swfgen import swf


@dataclass
class Header:
    signature: bytes
    version: int
    length: int
    frame_rect: tuple
    frame_rate: float
    frame_count: int


def read_rect(data, offset):
    """(xmin, xmax, ymin, ymax) and the offset past the record."""
    bits = int.from_bytes(data[offset:offset + 17], "big")
    total = min(17, len(data) - offset) * 8
    n = bits >> (total - 5)
    values = []
    for i in range(4):
        shift = total - 5 - n * (i + 1)
        v = (bits >> shift) & ((1 << n) - 1)
        values.append(v - (1 << n) if n and v >> (n - 1) else v)
    return tuple(values), offset + (5 + 4 * n + 7) // 8


def read_movie(data):
    """The header and the bytes of the tags that follow it."""
    signature, version, length = data[:3], data[3], struct.unpack_from("<I", data, 4)[0]
    if signature == b"CWS":
        rest = zlib.decompress(data[8:])
    elif signature == b"FWS":
        rest = data[8:]
    else:
        raise swf.MovieError("not a movie: %r" % signature)
    if 8 + len(rest) != length:
        raise swf.MovieError("length %d, file %d" % (length, 8 + len(rest)))
    frame_rect, offset = read_rect(rest, 0)
    rate, count = struct.unpack_from("<HH", rest, offset)
    return Header(signature, version, length, frame_rect, rate / 256, count), rest[offset + 4:]


def tags(data):
    """(code, body) of each tag up to and with End."""
    out = []
    offset = 0
    while offset < len(data):
        word = struct.unpack_from("<H", data, offset)[0]
        code, length = word >> 6, word & 0x3F
        offset += 2
        if length == 0x3F:
            length = struct.unpack_from("<I", data, offset)[0]
            offset += 4
        if offset + length > len(data):
            raise swf.MovieError("tag %d runs past the data" % code)
        out.append((code, data[offset:offset + length]))
        offset += length
        if code == swf.END:
            break
    return out


def sprite(body):
    """(id, frame count, control tags) of a DefineSprite body."""
    char_id, frames = struct.unpack_from("<HH", body, 0)
    return char_id, frames, tags(body[4:])


def cstring(data, offset):
    end = data.index(b"\0", offset)
    return data[offset:end].decode("utf-8"), end + 1


def symbol_classes(body):
    count = struct.unpack_from("<H", body, 0)[0]
    offset = 2
    out = []
    for _ in range(count):
        char_id = struct.unpack_from("<H", body, offset)[0]
        name, offset = cstring(body, offset + 2)
        out.append((char_id, name))
    return out


def frames(tag_list):
    """The tags of each frame (those before each ShowFrame)."""
    out, current = [], []
    for code, body in tag_list:
        if code == swf.SHOW_FRAME:
            out.append(current)
            current = []
        elif code != swf.END:
            current.append((code, body))
    return out


class BitReader:
    def __init__(self, data, offset):
        self.data, self.bit = data, offset * 8

    def ub(self, n):
        v = 0
        for _ in range(n):
            byte = self.data[self.bit // 8]
            v = (v << 1) | ((byte >> (7 - self.bit % 8)) & 1)
            self.bit += 1
        return v

    def sb(self, n):
        v = self.ub(n)
        return v - (1 << n) if n and v >> (n - 1) else v

    def offset(self):
        return (self.bit + 7) // 8


def read_matrix(data, offset):
    """(scale, rotate, tx, ty) and the offset past the record; scale and rotate are None or 16.16 pairs."""
    r = BitReader(data, offset)
    pairs = []
    for _ in range(2):
        if r.ub(1):
            n = r.ub(5)
            pairs.append((r.sb(n), r.sb(n)))
        else:
            pairs.append(None)
    n = r.ub(5)
    tx, ty = r.sb(n), r.sb(n)
    return (pairs[0], pairs[1], tx, ty), r.offset()


@dataclass
class Place:
    depth: int
    move: bool
    character: int = None
    matrix: tuple = None
    name: str = None
    blend: int = None


def place_object2(body, third=False):
    """A PlaceObject2, or with third a PlaceObject3 (its class name and filters are not written here)."""
    if third:
        flags, flags2, depth = struct.unpack_from("<BBH", body)
        place, offset = Place(depth, bool(flags & 0x01)), 4
        if flags2 & 0x09:
            raise swf.MovieError("PlaceObject3 with a class name or filters")
    else:
        flags, depth = struct.unpack_from("<BH", body)
        place, offset = Place(depth, bool(flags & 0x01)), 3
    if flags & 0x02:
        place.character = struct.unpack_from("<H", body, offset)[0]
        offset += 2
    if flags & 0x04:
        place.matrix, offset = read_matrix(body, offset)
    if flags & 0x08:
        r = BitReader(body, offset)
        has_add, has_mult, n = r.ub(1), r.ub(1), r.ub(4)
        r.ub(n * 4 * (has_add + has_mult))
        offset = r.offset()
    if flags & 0x10:
        offset += 2
    if flags & 0x20:
        place.name, offset = cstring(body, offset)
    if flags & 0x40:
        offset += 2
    if third and flags2 & 0x02:
        place.blend = body[offset]
    return place


@dataclass
class Shown:
    character: int
    name: str
    x: int  # twips
    y: int
    placed: int  # the frame (1-based) on which this instance was placed
    blend: int = None  # the blend mode of a PlaceObject3, None for normal


def display_lists(tag_list):
    """What a timeline shows on each of its frames: [{depth: Shown}], replayed from its control tags."""
    out, current = [], {}
    for code, body in tag_list:
        if code in (swf.PLACE_OBJECT2, swf.PLACE_OBJECT3):
            p = place_object2(body, code == swf.PLACE_OBJECT3)
            if p.character is not None:
                if p.depth in current and not p.move:
                    raise swf.MovieError("a place on the taken depth %d" % p.depth)
                x, y = (p.matrix[2], p.matrix[3]) if p.matrix else (0, 0)
                current[p.depth] = Shown(p.character, p.name, x, y, len(out) + 1, p.blend)
            elif p.depth in current and p.matrix:
                old = current[p.depth]
                current[p.depth] = Shown(old.character, old.name, p.matrix[2], p.matrix[3], old.placed, old.blend)
        elif code == swf.REMOVE_OBJECT2:
            current.pop(struct.unpack_from("<H", body)[0], None)
        elif code == swf.SHOW_FRAME:
            out.append(dict(current))
    return out


def characters(tag_list):
    """{id: (code, body)} of the definition tags."""
    out = {}
    for code, body in tag_list:
        if code in (swf.DEFINE_SHAPE3, swf.DEFINE_SPRITE, swf.DEFINE_BUTTON2, swf.DEFINE_SOUND):
            out[struct.unpack_from("<H", body)[0]] = (code, body)
    return out


def skip_fill_style(body, offset):
    """The offset after a DefineShape3 fill style: a solid colour, or a gradient's matrix and stops."""
    kind = body[offset]
    if kind == 0x00:
        return offset + 5
    if kind in (0x10, 0x12):
        _, offset = read_matrix(body, offset + 1)
        return offset + 1 + (body[offset] & 0x0F) * 5
    raise swf.MovieError("fill style kind 0x%02x" % kind)


def fill_kinds(body):
    """The kinds of a DefineShape3's fill styles (0x00 solid, 0x10 linear, 0x12 radial)."""
    _, offset = read_rect(body, 2)
    count, offset = body[offset], offset + 1
    kinds = []
    for _ in range(count):
        kinds.append(body[offset])
        offset = skip_fill_style(body, offset)
    return kinds


def shape_contours(body):
    """The contours of a DefineShape3 (one fill style, no line styles) as lists of points in twips; a curve's
    anchor point stands for it."""
    _, offset = read_rect(body, 2)
    fills = body[offset]
    offset += 1
    for _ in range(fills):
        offset = skip_fill_style(body, offset)
    lines = body[offset]
    offset += 1 + lines * 6
    r = BitReader(body, offset)
    fill_bits, line_bits = r.ub(4), r.ub(4)
    contours, pen = [], (0, 0)
    while True:
        if r.ub(1) == 0:
            flags = r.ub(5)
            if flags == 0:
                break
            if flags & 0x10:
                raise swf.MovieError("new styles inside a shape")
            if flags & 0x01:
                n = r.ub(5)
                pen = (r.sb(n), r.sb(n))
                contours.append([pen])
            if flags & 0x02:
                r.ub(fill_bits)
            if flags & 0x04:
                r.ub(fill_bits)
            if flags & 0x08:
                r.ub(line_bits)
        elif r.ub(1):
            n = r.ub(4) + 2
            if r.ub(1):
                dx, dy = r.sb(n), r.sb(n)
            elif r.ub(1):
                dx, dy = 0, r.sb(n)
            else:
                dx, dy = r.sb(n), 0
            pen = (pen[0] + dx, pen[1] + dy)
            contours[-1].append(pen)
        else:
            n = r.ub(4) + 2
            cdx, cdy, adx, ady = r.sb(n), r.sb(n), r.sb(n), r.sb(n)
            pen = (pen[0] + cdx + adx, pen[1] + cdy + ady)
            contours[-1].append(pen)
    return contours
