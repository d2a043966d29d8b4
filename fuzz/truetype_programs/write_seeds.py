#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_truetype_programs: DejaVu Sans's font and control-value programs with its
CVT (from fonts-dejavu-core), and a small program set that touches each opcode family.
Run from the source root: python3 fuzz/truetype_programs/write_seeds.py"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def tables(path):
    data = open(path, "rb").read()
    count = struct.unpack(">H", data[4:6])[0]
    out = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        out[tag.decode("latin-1")] = data[offset:offset + length]
    return out


def seed(fpgm, prep, glyph, cvt, points, contours, maxp=(512, 64, 64, 8, 16), ppem=12, units=2048):
    stack, storage, fdefs, idefs, twilight = maxp
    head = struct.pack(">HHHBHHBHBBB", stack - 1, storage, fdefs, idefs, twilight, len(points), len(contours),
                       len(cvt), ppem, 1, 0)
    head += bytes([16, 0, 0, 16])  # identity transform
    head += struct.pack(">HhHHH", units - 16, 0, len(fpgm), len(prep), len(glyph))
    body = fpgm + prep + glyph + b"".join(struct.pack(">h", v) for v in cvt)
    body += b"".join(struct.pack(">HH", s, e) for s, e in contours)
    body += b"".join(struct.pack(">hh", x, y) for x, y in points)
    return head + body


def main():
    os.makedirs(HERE, exist_ok=True)
    square = [(0, 0), (1000, 0), (1000, 1000), (0, 1000), (0, 0), (1100, 0), (0, 0), (0, 0)]
    t = tables("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    cvt = list(struct.unpack(">%dh" % (len(t["cvt "]) // 2), t["cvt "]))
    maxp = struct.unpack(">IHHHHHHHHHHHHHH", t["maxp"][:32])
    # Glyph program: a few moves, IUP and a delta, over the square.
    glyph = bytes.fromhex("01 b0 00 2f b1 02 00 e1 30 31 b3 3f 01 01 01 5d")
    with open(os.path.join(HERE, "dejavu-sans"), "wb") as f:
        f.write(seed(t["fpgm"], t["prep"], glyph, cvt, square, [(0, 3)],
                     (maxp[11], maxp[8], maxp[9], maxp[10], maxp[7])))
    families = {
        "stack-and-arithmetic": "b4 01 02 03 04 05 20 23 8a 24 25 26 60 61 63 62 64 65 66 67 50 51 52 53 54 55 5a 5b 5c",
        "flow": "b0 00 58 b0 01 1b b0 02 59 b8 ff fd b0 00 78 b0 03 b0 01 79",
        "vectors": "b1 00 02 06 0e b1 01 03 09 b1 00 02 87 0c 0d b1 00 01 0f",
        "rounding": "18 b0 46 6a 19 b0 46 6a 3d b0 46 6a 7c b0 46 6a 7d b0 46 6a b0 c8 76 b0 46 6a b0 48 77 b0 46 6a",
        "points": "b0 00 2f b1 01 00 e0 b1 02 10 c4 b1 03 40 3a b0 02 3c b1 00 01 27 b0 03 39 b0 01 38 b0 00 34 30 31",
        "storage-and-cvt": "b1 01 05 42 b0 01 43 b1 00 40 44 b0 00 45 b1 01 10 70 b0 00 46 b1 00 01 4a 4b 4c 88",
    }
    for name, hexcode in families.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(seed(b"", b"", bytes.fromhex(hexcode), [0, 64, 128, 192], square, [(0, 3)]))
    fdef = bytes.fromhex("b0 00 2c b0 01 60 2d b0 91 89 b0 02 2d")
    with open(os.path.join(HERE, "definitions"), "wb") as f:
        f.write(seed(fdef, bytes.fromhex("b1 05 00 2a"), bytes.fromhex("b0 00 2b 91"), [0, 64], square, [(0, 3)]))


if __name__ == "__main__":
    main()
