"""The repeat's frames: run 1 played again on a fresh sandbox must draw the same frames, every one of them. This
file reads the PNG frames tarro writes, measures where two frames differ, and judges two runs' frame-hash lists
and frame files: any difference fails, and the failure names the frames that differ and measures those that
both runs wrote as PNG, so that a difference can be told from its shape.
"""

import hashlib
import os
import re
import struct
import zlib
from collections import namedtuple

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
FRAME_NAME = "frame-%06d.png"  # tarro's frame files, by frame number
FRAME_FILE = re.compile(r"frame-(\d{6})\.png$")

# Where two frames differ: how many pixels, their bounding box (left, top, right, bottom, inclusive) and the
# largest difference of one channel.
Difference = namedtuple("Difference", "pixels box levels")
Measured = namedtuple("Measured", "frame difference")
# The repeat's verdict: the frames whose hashes differ, the frames measured from their PNG files, and, when the
# repeat fails, why (empty when it passes).
Verdict = namedtuple("Verdict", "differing measured refusal")


def read_png(path):
    """The width, height and tight RGBA rows of an 8-bit RGBA, non-interlaced PNG file (what tarro's frame
    writer makes). Anything else raises ValueError."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("%s: not a PNG file" % path)
    pos, header, idat = 8, None, []
    while True:
        if pos + 12 > len(data):
            raise ValueError("%s: cut short" % path)
        size, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if len(body) != size or pos + 12 + size > len(data):
            raise ValueError("%s: chunk %r cut short" % (path, tag))
        if struct.unpack(">I", data[pos + 8 + size:pos + 12 + size])[0] != zlib.crc32(data[pos + 4:pos + 8 + size]):
            raise ValueError("%s: chunk %r fails its check" % (path, tag))
        pos += 12 + size
        if header is None and tag != b"IHDR":
            raise ValueError("%s: no header first" % path)
        if tag == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif tag == b"IDAT":
            idat.append(body)
        elif tag == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0 or width == 0 or height == 0:
        raise ValueError("%s: not an 8-bit RGBA image without interlace" % path)
    stride = width * 4
    expected = height * (stride + 1)
    try:  # never more than the header's rows and one byte, whatever the stream holds
        raw = zlib.decompressobj().decompress(b"".join(idat), expected + 1)
    except zlib.error as e:
        raise ValueError("%s: %s" % (path, e))
    if len(raw) != expected:
        raise ValueError("%s: %d bytes of rows for %d × %d" % (path, len(raw), width, height))
    rows = []
    prior = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, row = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:  # Sub
            for i in range(4, stride):
                row[i] = (row[i] + row[i - 4]) & 255
        elif kind == 2:  # Up
            row = bytearray((a + b) & 255 for a, b in zip(row, prior))
        elif kind == 3:  # Average
            for i in range(stride):
                left = row[i - 4] if i >= 4 else 0
                row[i] = (row[i] + ((left + prior[i]) >> 1)) & 255
        elif kind == 4:  # Paeth
            for i in range(stride):
                a, b, c = (row[i - 4], prior[i], prior[i - 4]) if i >= 4 else (0, prior[i], 0)
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif kind != 0:
            raise ValueError("%s: row %d has filter %d" % (path, y, kind))
        rows.append(bytes(row))
        prior = row
    return width, height, b"".join(rows)


def difference(first, second):
    """Where two images of one size (width, height, RGBA rows) differ; None when they do not."""
    width, height, a = first
    if (width, height) != second[:2]:
        raise ValueError("%d × %d against %d × %d" % (width, height, second[0], second[1]))
    b = second[2]
    stride = width * 4
    pixels, levels = 0, 0
    left, top, right, bottom = width, height, -1, -1
    for y in range(height):
        ra, rb = a[y * stride:(y + 1) * stride], b[y * stride:(y + 1) * stride]
        if ra == rb:
            continue
        for x in range(width):
            pa, pb = ra[4 * x:4 * x + 4], rb[4 * x:4 * x + 4]
            if pa != pb:
                pixels += 1
                levels = max(levels, max(abs(u - v) for u, v in zip(pa, pb)))
                left, right = min(left, x), max(right, x)
                top, bottom = min(top, y), max(bottom, y)
    return Difference(pixels, (left, top, right, bottom), levels) if pixels else None


def describe(d):
    left, top, right, bottom = d.box
    return "%d pixels in %d × %d at (%d, %d), up to %d levels" % (
        d.pixels, right - left + 1, bottom - top + 1, left, top, d.levels)


def frame_files(directory):
    """Frame number -> PNG path of the frame files in a run's frame folder."""
    found = {}
    if os.path.isdir(directory):
        for name in os.listdir(directory):
            m = FRAME_FILE.match(name)
            if m:
                found[int(m.group(1))] = os.path.join(directory, name)
    return found


def judge(hashes1, hashes2, files1, files2):
    """The verdict on a repeat's frames. hashes1/2: the runs' frame-hash lines (frame k on line k, from 1);
    files1/2: frame number -> PNG path of the frames each run wrote.

    The repeat passes when both lists are the same. Otherwise it fails; each differing frame that both runs
    wrote as PNG is measured when its files hold the frames their hash lines name, and the reason says so when
    they do not."""
    differing = [i + 1 for i, (a, b) in enumerate(zip(hashes1, hashes2)) if a != b]
    if len(hashes1) != len(hashes2):
        return Verdict(differing, [], "%d frames against %d" % (len(hashes1), len(hashes2)))
    if not differing:
        return Verdict([], [], "")
    measured, problems = [], []
    for frame in differing:
        if frame not in files1 or frame not in files2:
            continue
        try:
            images = [read_png(files[frame]) for files in (files1, files2)]
            for name, image, hashes in (("run 1", images[0], hashes1), ("the repeat", images[1], hashes2)):
                if hashlib.sha256(image[2]).hexdigest() != hashes[frame - 1].strip():
                    raise ValueError("%s's %s does not hold the frame its hash line names" % (
                        name, os.path.basename(files1[frame])))
            measured.append(Measured(frame, difference(images[0], images[1])))
        except (OSError, ValueError) as e:
            problems.append("frame %d: %s" % (frame, e))
    reason = "%d frames differ: %s" % (len(differing), " ".join(str(f) for f in differing[:20]))
    for m in measured[:10]:
        reason += "; frame %d: %s" % (m.frame, describe(m.difference))
    for p in problems[:10]:
        reason += "; " + p
    return Verdict(differing, measured, reason)
