"""A small TrueType reader: the character map (formats 4 and 12), the glyph locations and the glyph outlines,
composite glyphs included, and the advance widths. Every offset is checked against the file."""

import struct


class FontError(Exception):
    pass


class Font:
    def __init__(self, data):
        self.data = data
        if len(data) < 12:
            raise FontError("not a font")
        count = self.u16(4)
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack_from(">4sIII", data, self.check(12 + 16 * i, 16))
            self.tables[tag.decode("latin-1")] = (self.check(offset, length), length)
        for needed in ("head", "maxp", "cmap", "loca", "glyf", "hhea", "hmtx"):
            if needed not in self.tables:
                raise FontError("no %s table" % needed)
        head = self.tables["head"][0]
        self.units_per_em = self.u16(head + 18)
        self.long_loca = self.s16(head + 50) == 1
        self.glyph_count = self.u16(self.tables["maxp"][0] + 4)
        self.metric_count = self.u16(self.tables["hhea"][0] + 34)
        self.cmap = self.read_cmap()

    def check(self, offset, length):
        if offset < 0 or length < 0 or offset + length > len(self.data):
            raise FontError("offset %d + %d outside the font" % (offset, length))
        return offset

    def u16(self, offset):
        return struct.unpack_from(">H", self.data, self.check(offset, 2))[0]

    def s16(self, offset):
        return struct.unpack_from(">h", self.data, self.check(offset, 2))[0]

    def u32(self, offset):
        return struct.unpack_from(">I", self.data, self.check(offset, 4))[0]

    def read_cmap(self):
        base = self.tables["cmap"][0]
        subtables = {}
        for i in range(self.u16(base + 2)):
            platform, encoding, offset = struct.unpack_from(">HHI", self.data, self.check(base + 4 + 8 * i, 8))
            subtables[(platform, encoding)] = base + offset
        for key in ((3, 10), (0, 4), (3, 1), (0, 3)):
            if key in subtables:
                start = subtables[key]
                form = self.u16(start)
                if form == 12:
                    return self.cmap12(start)
                if form == 4:
                    return self.cmap4(start)
        raise FontError("no Unicode character map")

    def cmap4(self, start):
        segments = self.u16(start + 6) // 2
        ends, starts = start + 14, start + 16 + 2 * segments
        deltas, ranges = starts + 2 * segments, starts + 4 * segments
        out = {}
        for i in range(segments):
            first, last = self.u16(starts + 2 * i), self.u16(ends + 2 * i)
            delta, range_offset = self.s16(deltas + 2 * i), self.u16(ranges + 2 * i)
            for code in range(first, min(last, 0xFFFE) + 1):
                if range_offset == 0:
                    glyph = (code + delta) & 0xFFFF
                else:
                    glyph = self.u16(ranges + 2 * i + range_offset + 2 * (code - first))
                    glyph = (glyph + delta) & 0xFFFF if glyph else 0
                if glyph:
                    out[code] = glyph
        return out

    def cmap12(self, start):
        out = {}
        for i in range(self.u32(start + 12)):
            first, last, glyph = struct.unpack_from(">III", self.data, self.check(start + 16 + 12 * i, 12))
            if last - first > 0x10FFFF:
                raise FontError("character map group too large")
            for code in range(first, last + 1):
                out[code] = glyph + code - first
        return out

    def glyph_range(self, glyph):
        if not 0 <= glyph < self.glyph_count:
            raise FontError("glyph %d outside 0..%d" % (glyph, self.glyph_count - 1))
        loca = self.tables["loca"][0]
        if self.long_loca:
            start, end = self.u32(loca + 4 * glyph), self.u32(loca + 4 * glyph + 4)
        else:
            start, end = 2 * self.u16(loca + 2 * glyph), 2 * self.u16(loca + 2 * glyph + 2)
        base, length = self.tables["glyf"]
        if not start <= end <= length:
            raise FontError("glyph %d outside the glyph table" % glyph)
        return base + start, end - start

    def advance(self, glyph):
        hmtx = self.tables["hmtx"][0]
        return self.u16(hmtx + 4 * min(glyph, self.metric_count - 1))

    def contours(self, glyph, depth=0):
        """The glyph's contours, each a list of (x, y, on_curve) in font units (y upwards)."""
        if depth > 8:
            raise FontError("composite glyphs nested too deep")
        offset, length = self.glyph_range(glyph)
        if length == 0:
            return []
        count = self.s16(offset)
        if count >= 0:
            return self.simple(offset, count)
        out = []
        p = offset + 10
        while True:
            flags, component = self.u16(p), self.u16(p + 2)
            p += 4
            if flags & 0x0001:
                a, b = self.s16(p), self.s16(p + 2)
                p += 4
            else:
                a, b = struct.unpack_from(">bb", self.data, self.check(p, 2))
                p += 2
            xx, xy, yx, yy = 1.0, 0.0, 0.0, 1.0
            if flags & 0x0008:
                xx = yy = self.s16(p) / 16384
                p += 2
            elif flags & 0x0040:
                xx, yy = self.s16(p) / 16384, self.s16(p + 2) / 16384
                p += 4
            elif flags & 0x0080:
                xx, xy, yx, yy = (self.s16(p + 2 * i) / 16384 for i in range(4))
                p += 8
            dx, dy = (a, b) if flags & 0x0002 else (0, 0)
            for contour in self.contours(component, depth + 1):
                out.append([(xx * x + yx * y + dx, xy * x + yy * y + dy, on) for x, y, on in contour])
            if not flags & 0x0020:
                return out

    def simple(self, offset, count):
        ends = [self.u16(offset + 10 + 2 * i) for i in range(count)]
        points = ends[-1] + 1 if ends else 0
        p = offset + 10 + 2 * count
        p += 2 + self.u16(p)  # instructions
        flags = []
        while len(flags) < points:
            flag = self.data[self.check(p, 1)]
            p += 1
            repeat = 1
            if flag & 0x08:
                repeat += self.data[self.check(p, 1)]
                p += 1
            flags += [flag] * repeat
        flags = flags[:points]
        coords = []
        for short, same in ((0x02, 0x10), (0x04, 0x20)):
            value, values = 0, []
            for flag in flags:
                if flag & short:
                    d = self.data[self.check(p, 1)]
                    p += 1
                    value += d if flag & same else -d
                elif not flag & same:
                    value += self.s16(p)
                    p += 2
                values.append(value)
            coords.append(values)
        out, start = [], 0
        for end in ends:
            if end < start or end >= points:
                raise FontError("contour end %d out of order" % end)
            out.append([(coords[0][i], coords[1][i], bool(flags[i] & 1)) for i in range(start, end + 1)])
            start = end + 1
        return out


def segments(contour):
    """A TrueType contour as shape points: the start, then (x, y) for a line or ((cx, cy), (x, y)) for a
    quadratic curve; implied on-curve points between two off-curve ones are made explicit."""
    if not contour:
        return []
    n = len(contour)
    first = next((i for i, p in enumerate(contour) if p[2]), None)
    if first is None:
        a, b = contour[0], contour[1 % n]
        start = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)  # between the first two points
        order = contour[1:] + contour[:1]
    else:
        start = contour[first][:2]
        order = contour[first + 1:] + contour[:first + 1]
    out = [start]
    control = None
    for x, y, on in order:
        if on:
            out.append(((control, (x, y)) if control else (x, y)))
            control = None
        else:
            if control:
                mid = ((control[0] + x) / 2, (control[1] + y) / 2)
                out.append((control, mid))
            control = (x, y)
    if control:
        out.append((control, start))
    return out
