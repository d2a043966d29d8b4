#!/usr/bin/env python3
"""Writes the font engine's built-in fallback font: a one-glyph OpenType font with CFF outlines whose .notdef
box every character maps to. The bytes are committed as C++ data, so the build needs no font tool:

    python3 tools/fontgen/builtin_font.py > text/engine/fontengine/face/builtin_font_data.cpp

Standard library only. Values the engine reports: unitsPerEm 1000, ascender 678, descender -322, line gap 200.
"""
import struct
import sys


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def sfnt(version, tables):
    """Packs tables ({tag: bytes}) into one sfnt font with sorted records, padding and checksums."""
    tags = sorted(tables)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    entry_selector = power.bit_length() - 1
    header = struct.pack(">IHHHH", version, count, power * 16, entry_selector, count * 16 - power * 16)
    offset = 12 + 16 * count
    records, body = b"", b""
    for tag in tags:
        data = tables[tag]
        records += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset, len(data))
        padded = data + b"\0" * (-len(data) % 4)
        body += padded
        offset += len(padded)
    font = bytearray(header + records + body)
    if "head" in tables:
        head_offset = None
        for i in range(count):
            tag, _, off, _ = struct.unpack_from(">4sIII", font, 12 + 16 * i)
            if tag == b"head":
                head_offset = off
        adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
        struct.pack_into(">I", font, head_offset + 8, adjustment)
    return bytes(font)


def cff_index(items):
    if not items:
        return struct.pack(">H", 0)
    offsets = [1]
    for item in items:
        offsets.append(offsets[-1] + len(item))
    return struct.pack(">HB", len(items), 2) + b"".join(struct.pack(">H", o) for o in offsets) + b"".join(items)


def cff_int(value):
    return b"\x1d" + struct.pack(">i", value)  # the 5-byte form keeps the top DICT's size fixed


def charstring_number(value):
    return b"\x1c" + struct.pack(">h", value)


def cff_table():
    # .notdef: width 500, a 400 x 700 box from (50, 0).
    glyph = (charstring_number(500) + charstring_number(50) + charstring_number(0) + b"\x15" +
             charstring_number(400) + b"\x06" + charstring_number(700) + b"\x07" + charstring_number(-400) +
             b"\x06" + b"\x0e")
    private = b"\x8b\x15"  # nominalWidthX 0
    header = bytes([1, 0, 4, 2])
    names = cff_index([b"EngineFallback"])
    strings = cff_index([])
    subrs = cff_index([])

    def top_dict(charstrings_offset, private_offset):
        return (b"\x8b\x8b" + cff_int(500) + cff_int(700) + b"\x05" +  # FontBBox 0 0 500 700
                cff_int(charstrings_offset) + b"\x11" +
                cff_int(len(private)) + cff_int(private_offset) + b"\x12")

    top_size = len(cff_index([top_dict(0, 0)]))
    charstrings_offset = len(header) + len(names) + top_size + len(strings) + len(subrs)
    charstrings = cff_index([glyph])
    private_offset = charstrings_offset + len(charstrings)
    top = cff_index([top_dict(charstrings_offset, private_offset)])
    return header + names + top + strings + subrs + charstrings + private


def tables():
    ascender, descender, line_gap = 678, -322, 200
    os2 = struct.pack(">HhHHH", 3, 500, 400, 5, 0)
    os2 += struct.pack(">10h", 650, 700, 0, 140, 650, 700, 0, 480, 50, 250)  # sub, super, strikeout
    os2 += struct.pack(">h", 0) + bytes(10) + bytes(16) + b"NONE"
    os2 += struct.pack(">HHH", 0x40, 0xFFFF, 0xFFFF)
    os2 += struct.pack(">hhhHH", ascender, descender, line_gap, 700, 322)
    os2 += struct.pack(">II", 1, 0) + struct.pack(">hhHHH", 500, 700, 0, 32, 1)
    assert len(os2) == 96
    cmap_format4 = struct.pack(">HHHHHHH", 4, 24, 0, 2, 2, 0, 0) + struct.pack(">HHHhH", 0xFFFF, 0, 0xFFFF, 1, 0)
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + cmap_format4
    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 3, 1000, 0, 0,
                       0, 0, 500, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">Ihhh Hhhh hhh 4h hH".replace(" ", ""), 0x00010000, ascender, descender, line_gap,
                       500, 50, 50, 450, 1, 0, 0, 0, 0, 0, 0, 0, 1)
    vhea = struct.pack(">Ihhh Hhhh hhh 4h hH".replace(" ", ""), 0x00011000, 500, -500, 0,
                       700, 0, 0, 700, 0, 1, 0, 0, 0, 0, 0, 0, 1)
    post = struct.pack(">IihhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    return {
        "CFF ": cff_table(),
        "OS/2": os2,
        "VORG": struct.pack(">HHhH", 1, 0, ascender, 0),
        "cmap": cmap,
        "head": head,
        "hhea": hhea,
        "hmtx": struct.pack(">Hh", 500, 50),
        "maxp": struct.pack(">IH", 0x00005000, 1),
        "post": post,
        "vhea": vhea,
        "vmtx": struct.pack(">Hh", 700, 0),
    }


def builtin_font():
    return sfnt(0x4F54544F, tables())


def write_cpp(font, out):
    out.write("// The built-in fallback font (%d bytes), written by tools/fontgen/builtin_font.py; do not edit.\n"
              % len(font))
    out.write('#include "text/engine/fontengine/face/memory_font_source.h"\n\n')
    out.write("namespace fontengine {\n\n")
    out.write("// clang-format off\n")
    out.write("const uint8_t builtinFallbackFont[] = {\n")
    for i in range(0, len(font), 16):
        out.write("    " + ", ".join("0x%02X" % b for b in font[i:i + 16]) + ",\n")
    out.write("};\n// clang-format on\n\nconst uint32_t builtinFallbackFontLength = sizeof builtinFallbackFont;\n\n")
    out.write("}  // namespace fontengine\n")


if __name__ == "__main__":
    write_cpp(builtin_font(), sys.stdout)
