#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_truetype_glyph_data: DejaVu Sans (fonts-dejavu-core) and Droid Sans
Fallback cut down to their first glyphs with their cvt, fpgm and prep, and small fonts of composite glyphs
(placed by offsets and by matched points, with a scale, an x and y scale and a 2x2 transform, and with
instructions).
Run from the source root: python3 fuzz/truetype_glyph_data/write_seeds.py"""
import importlib.util
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
_programs = importlib.util.spec_from_file_location(
    "program_seeds", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "truetype_programs",
                                  "write_seeds.py"))
program_seeds = importlib.util.module_from_spec(_programs)
_programs.loader.exec_module(program_seeds)
tables = program_seeds.tables


def sfnt(t):
    tags = sorted(t)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 0, 0, 0)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = t[tag]
        out += struct.pack(">4sIII", tag.encode("latin-1"), 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def cut(path, keep):
    t = tables(path)
    head, maxp, hhea = t["head"], t["maxp"], t["hhea"]
    long_loca = struct.unpack(">h", head[50:52])[0] == 1
    width = 4 if long_loca else 2
    fmt = ">I" if long_loca else ">H"
    loca = [struct.unpack(fmt, t["loca"][i * width:(i + 1) * width])[0] for i in range(keep + 1)]
    scale = 1 if long_loca else 2
    glyf = t["glyf"][:loca[keep] * scale]
    long_metrics = min(struct.unpack(">H", hhea[34:36])[0], keep)
    hmtx = t["hmtx"][:4 * long_metrics + 2 * (keep - long_metrics)]
    out = {k: t[k] for k in ("head", "cmap", "cvt ", "fpgm", "prep") if k in t}
    out["maxp"] = maxp[:4] + struct.pack(">H", keep) + maxp[6:]
    out["hhea"] = hhea[:34] + struct.pack(">H", long_metrics) + hhea[36:]
    out["hmtx"] = hmtx
    out["loca"] = b"".join(struct.pack(fmt, v) for v in loca)
    out["glyf"] = glyf
    return sfnt(out)


def composite_font():
    """Glyph 0 a square, glyph 1 a triangle, glyphs 2 to 6 composites of them."""
    square = struct.pack(">hhhhhHH", 1, 0, 0, 100, 100, 3, 0)
    square += bytes([0x3F, 2, 0x17]) + bytes([0, 0, 100, 0]) + bytes([0, 100, 0, 100])
    triangle = struct.pack(">hhhhhHH", 1, 0, 0, 50, 80, 2, 0) + bytes([0x01, 0x01, 0x01])
    triangle += struct.pack(">hhh", 0, 50, -25) + struct.pack(">hhh", 0, 0, 80)

    def composite(records, instructions=b""):
        return struct.pack(">hhhhh", -1, 0, 0, 200, 200) + records + instructions

    offsets = struct.pack(">HHbb", 0x0002 | 0x0020 | 0x0200, 0, 10, 20) + struct.pack(">HHhh", 0x0003, 1, 300, -40)
    points = struct.pack(">HHbb", 0x0002 | 0x0020, 0, 0, 0) + struct.pack(">HHBB", 0x0000, 1, 2, 1)
    scaled = struct.pack(">HHbbh", 0x0002 | 0x0008 | 0x0020 | 0x0800, 0, 5, 5, 0x2000)
    scaled += struct.pack(">HHbbhh", 0x0002 | 0x0040 | 0x0020 | 0x1000, 1, 0, 0, 0x4000, -0x4000)
    scaled += struct.pack(">HHbbhhhh", 0x0002 | 0x0080 | 0x0004, 0, 1, 1, 0, 0x4000, -0x4000, 0)
    instructed = struct.pack(">HHbb", 0x0002 | 0x0100, 0, 1, 2)
    nested = struct.pack(">HHbb", 0x0002 | 0x0020, 2, 0, 0) + struct.pack(">HHbb", 0x0002, 3, 0, 0)
    glyphs = [square, triangle, composite(offsets), composite(points), composite(scaled),
              composite(instructed, struct.pack(">H", 3) + bytes([0xB0, 1, 0x00])), composite(nested)]
    loca = [0]
    glyf = b""
    for g in glyphs:
        glyf += g
        loca.append(len(glyf))
    n = len(glyphs)
    head = struct.pack(">HHIIIHH", 1, 0, 0x10000, 0, 0x5F0F3CF5, 0x000B, 1000) + bytes(16)
    head += struct.pack(">hhhhHHhhh", 0, 0, 300, 200, 0, 8, 2, 1, 0)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x10000, n, 8, 2, 32, 8, 2, 0, 8, 4, 0, 64, 16, 4, 3)
    hhea = struct.pack(">Ihhh", 0x10000, 800, -200, 0) + bytes(24) + struct.pack(">H", n)
    hmtx = b"".join(struct.pack(">Hh", 400, 0) for _ in range(n))
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12)
    cmap += struct.pack(">HHHHHHHHHHhH", 4, 24, 0, 2, 2, 0, 0, 0xFFFF, 0, 0xFFFF, 1, 0)
    loca_bytes = b"".join(struct.pack(">I", v) for v in loca)
    return sfnt({"head": head, "maxp": maxp, "hhea": hhea, "hmtx": hmtx, "cmap": cmap, "loca": loca_bytes,
                 "glyf": glyf, "cvt ": struct.pack(">hhh", 10, -20, 30) + b"\x01"})


def main():
    os.makedirs(HERE, exist_ok=True)
    sources = {"dejavu-sans": ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 160),
               "droid-sans-fallback": ("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 60)}
    for name, (path, keep) in sources.items():
        if os.path.exists(path):
            open(os.path.join(HERE, name), "wb").write(cut(path, keep))
    open(os.path.join(HERE, "composites"), "wb").write(composite_font())


if __name__ == "__main__":
    main()
