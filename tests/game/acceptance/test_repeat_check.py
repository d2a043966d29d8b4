"""The repeat check: the PNG reader against our own writer of every row filter and against a frame pair tarro
wrote, and the judgement of a repeat's frames on small made-up runs (hash lists, every tenth frame as PNG).

repeat_fixture/ holds frame 1440 of `--checks all`'s run 1 and of a repeat that differed there (a particle of
the burst after level 1, from a build whose collector was paced by the real clock and whose tables ordered
names by their addresses), with the two frames' hash lines: a real difference for the reader and the
measurement. Such a repeat was made with
    python3 tests/game/acceptance/run_acceptance.py <GameAcceptance.Play's arguments> \
      --repeat-env TARRO_GC_STRESS=1000
by copying work-all/run1/frames/frame-001440.png and work-all/run1-again/frames/frame-001440.png, and line 1440
of each run's hashes.txt.
"""

import hashlib
import os
import shutil
import struct
import tempfile
import unittest
import zlib

import repeat_check
import run_acceptance
from repeat_check import Difference, judge

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "repeat_fixture")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def png_bytes(width, height, rgba, filters=(0,), colour=6, crc_fix=0, header_height=None):
    """An 8-bit PNG of the tight rows `rgba`, row y filtered with filters[y % len(filters)] (a kind past 4 is
    written with no prediction); its header says `header_height` rows if given."""
    stride = width * 4
    out = bytearray()
    prior = bytes(stride)
    for y in range(len(rgba) // stride):
        row = rgba[y * stride:(y + 1) * stride]
        kind = filters[y % len(filters)]
        out.append(kind)
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = prior[i]
            c = prior[i - 4] if i >= 4 else 0
            predictor = (0, a, b, (a + b) >> 1, paeth(a, b, c), 0)[min(kind, 5)]
            out.append((row[i] - predictor) & 255)
        prior = row

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) ^ crc_fix)

    header = struct.pack(">IIBBBBB", width, header_height or height, 8, colour, 0, 0, 0)
    return (repeat_check.PNG_SIGNATURE + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(out))) +
            chunk(b"IEND", b""))


_written = {}


def write_png(path, width, height, rgba, filters=(0,), **kw):
    key = (width, height, bytes(rgba), filters, tuple(sorted(kw.items())))
    if key not in _written:
        _written[key] = png_bytes(width, height, rgba, filters, **kw)
    with open(path, "wb") as f:
        f.write(_written[key])


def sha(rgba):
    return hashlib.sha256(rgba).hexdigest()


class ReadPng(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.path = os.path.join(self.dir, "f.png")

    def test_every_row_filter_reads_back_the_rows_written(self):
        # 7 × 5 with values that make each predictor pick each neighbour somewhere; rows of every filter in
        # turn, so that a filter also follows rows of the others.
        width, height = 7, 5
        rgba = bytes((x * 37 + y * 91 + ch * 53 + (x * y * ch) % 7 * 29) & 255
                     for y in range(height) for x in range(width) for ch in range(4))
        for filters in [(0,), (1,), (2,), (3,), (4,), (4, 3, 2, 1, 0), (2, 4, 1, 3)]:
            with self.subTest(filters=filters):
                write_png(self.path, width, height, rgba, filters)
                self.assertEqual(repeat_check.read_png(self.path), (width, height, rgba))

    def test_a_frame_pair_tarro_wrote_reads_as_its_hash_lines_name(self):
        with open(os.path.join(FIXTURE, "burst-1440-hashes.txt")) as f:
            hashes = f.read().split()
        images = [repeat_check.read_png(os.path.join(FIXTURE, "burst-1440-%s.png" % run))
                  for run in ("run1", "repeat")]
        self.assertEqual([image[:2] for image in images], [(414, 736)] * 2)
        self.assertEqual([sha(image[2]) for image in images], hashes)
        self.assertEqual(repeat_check.difference(*images), Difference(68, (163, 363, 185, 387), 10))

    def test_what_is_not_a_frame_file_is_refused(self):
        rgba = bytes(range(16)) * 4
        cases = [
            ("not a PNG", lambda: self._write(b"GIF89a" + bytes(40)), "not a PNG"),
            ("cut short", lambda: self._cut(30), "cut short"),
            ("a chunk failing its check", lambda: write_png(self.path, 4, 4, rgba, crc_fix=1), "fails its check"),
            ("RGB without alpha", lambda: write_png(self.path, 4, 4, rgba, colour=2), "not an 8-bit RGBA"),
            ("rows too short for the header", lambda: write_png(self.path, 4, 4, rgba, header_height=5), "bytes of rows"),
            ("rows beyond the header", lambda: write_png(self.path, 4, 4, rgba, header_height=3), "bytes of rows"),
            ("an unknown row filter", lambda: write_png(self.path, 4, 4, rgba, filters=(5,)), "filter 5"),
        ]
        for name, make, message in cases:
            with self.subTest(name):
                make()
                with self.assertRaisesRegex(ValueError, message):
                    repeat_check.read_png(self.path)

    def _write(self, data):
        with open(self.path, "wb") as f:
            f.write(data)

    def _cut(self, size):
        self._write(png_bytes(4, 4, bytes(64))[:size])


# The made-up runs: 200 frames of 64 × 64, every tenth written as PNG.
SIZE = 64
FRAMES = 200


def base_image():
    return bytearray((x * 2 + ch * 40 + y) & 255 for y in range(SIZE) for x in range(SIZE) for ch in range(4))


def changed(pixels, levels=5, channel=0):
    """The base image with `levels` added to one channel (red by default) of each (x, y) of `pixels`."""
    image = base_image()
    for x, y in pixels:
        i = (y * SIZE + x) * 4 + channel
        image[i] = (image[i] + levels) & 255
    return bytes(image)


def outline(left, top, width, height):
    """The pixels of a rectangle's edge."""
    return ([(x, y) for x in range(left, left + width) for y in (top, top + height - 1)] +
            [(x, y) for y in range(top + 1, top + height - 1) for x in (left, left + width - 1)])


BASE = bytes(base_image())
EDGE = changed(outline(40, 40, 24, 24))  # 92 pixels in 24 × 24, 5 levels


class Runs:
    """Run 1 and a repeat of FRAMES frames; the repeat draws `repeat[frame]` in place of the base image."""

    def __init__(self, directory, repeat, lost_frames=0, misnamed=()):
        base = BASE
        self.hashes1 = [sha(base)] * FRAMES
        self.hashes2 = [sha(repeat.get(f, base)) for f in range(1, FRAMES + 1 - lost_frames)]
        for f in misnamed:  # a hash line naming another picture than the file written for the frame
            self.hashes2[f - 1] = sha(changed([(0, 0)], 1))
        self.files1, self.files2 = {}, {}
        for run, files in (("run1", self.files1), ("again", self.files2)):
            os.makedirs(os.path.join(directory, run))
            for f in range(10, FRAMES + 1, 10):
                files[f] = os.path.join(directory, run, repeat_check.FRAME_NAME % f)
                write_png(files[f], SIZE, SIZE, repeat.get(f, base) if run == "again" else base, (4, 1, 2))

    def judge(self):
        return judge(self.hashes1, self.hashes2, self.files1, self.files2)


class Judge(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def runs(self, repeat, **kw):
        return Runs(tempfile.mkdtemp(dir=self.dir), repeat, **kw)

    def test_the_same_frames_pass(self):
        self.assertEqual(self.runs({}).judge(), repeat_check.Verdict([], [], ""))

    def test_any_difference_fails_naming_the_frames_and_measuring_those_written_as_png(self):
        one_edge = "92 pixels in 24 × 24 at (40, 40), up to 5 levels"
        cases = [
            ("one small frame written as PNG", {110: EDGE}, {}, [110], "1 frames differ: 110; frame 110: " + one_edge),
            ("one pixel by one level", {120: changed([(3, 4)], 1)}, {}, [120],
             "frame 120: 1 pixels in 1 × 1 at (3, 4), up to 1 levels"),
            ("frames written as hashes only", {101: EDGE, 102: EDGE}, {}, [], "2 frames differ: 101 102"),
            ("a difference in alpha only", {130: changed([(0, 0)], 9, 3)}, {}, [130], "up to 9 levels"),
            ("a frame lost", {}, {"lost_frames": 1}, [], "200 frames against 199"),
            ("a PNG that is not the frame its hash names", {110: EDGE}, {"misnamed": [110]}, [],
             "does not hold the frame"),
        ]
        for name, repeat, kw, measured, reason in cases:
            with self.subTest(name):
                verdict = self.runs(repeat, **kw).judge()
                self.assertIn(reason, verdict.refusal)
                self.assertEqual(verdict.differing, sorted(repeat))
                self.assertEqual([m.frame for m in verdict.measured], measured)

    def test_the_recorded_repeat_pair_fails_and_is_measured(self):
        with open(os.path.join(FIXTURE, "burst-1440-hashes.txt")) as f:
            first, second = f.read().split()
        hashes1, hashes2 = ["0"] * 1500, ["0"] * 1500
        hashes1[1439], hashes2[1439] = first, second
        files1 = {1440: os.path.join(FIXTURE, "burst-1440-run1.png")}
        files2 = {1440: os.path.join(FIXTURE, "burst-1440-repeat.png")}
        verdict = judge(hashes1, hashes2, files1, files2)
        self.assertEqual(verdict.measured, [repeat_check.Measured(1440, Difference(68, (163, 363, 185, 387), 10))])
        self.assertIn("1 frames differ: 1440", verdict.refusal)
        # The files swapped against their hash lines are not measured.
        self.assertIn("does not hold", judge(hashes1, hashes2, files2, files1).refusal)


class FakeChecks:
    def __init__(self):
        self.results = []

    def expect(self, ok, what, detail=""):
        self.results.append((ok, what, detail))


class HarnessRepeatChecks(unittest.TestCase):
    """check_repeat_frames over two runs' folders as tarro leaves them."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def check(self, repeat, rewrite=None):
        made = Runs(os.path.join(self.dir, "made"), repeat)
        runs = []
        for name, hashes, files in (("run1", made.hashes1, made.files1), ("run1-again", made.hashes2, made.files2)):
            run = run_acceptance.Run(name, self.dir, os.path.join(self.dir, name + "-data"), FRAMES)
            with open(run.path("hashes.txt"), "w") as f:
                f.write("".join(h + "\n" for h in hashes))
            os.makedirs(run.path("frames"))
            for path in files.values():
                shutil.copy(path, run.path("frames"))
            runs.append(run)
        if rewrite:
            rewrite(runs[1])
        c = FakeChecks()
        run_acceptance.check_repeat_frames(c, runs[0], runs[1])
        return c.results

    def test_identical_runs_pass_both_checks(self):
        (hashes_ok, hashes_what, _), (pngs_ok, pngs_what, _) = self.check({})
        self.assertTrue(hashes_ok and pngs_ok)
        self.assertIn("identical frame hashes (200)", hashes_what)
        self.assertIn("identical PNG frames (20)", pngs_what)

    def test_a_differing_frame_fails_both_checks_with_the_frames_and_files(self):
        (hashes_ok, _, detail), (pngs_ok, _, png_detail) = self.check({102: EDGE, 110: EDGE})
        self.assertFalse(hashes_ok or pngs_ok)
        self.assertIn("2 frames differ: 102 110; frame 110: 92 pixels", detail)
        self.assertIn("1 of 20 frame files differ: frame-000110.png", png_detail)

    def test_a_frame_file_missing_or_changed_beside_equal_hashes_fails(self):
        def drop(run):
            os.remove(run.path("frames/frame-000050.png"))

        def recompress(run):  # the same pixels, other bytes: the files are still compared byte for byte
            path = run.path("frames/frame-000050.png")
            write_png(path, SIZE, SIZE, BASE, (0,))

        for name, rewrite, detail in [("missing", drop, "files only in one run: ['frame-000050.png']"),
                                      ("changed", recompress, "1 of 20 frame files differ: frame-000050.png")]:
            with self.subTest(name):
                shutil.rmtree(self.dir)
                os.makedirs(self.dir)
                (hashes_ok, _, _), (pngs_ok, _, png_detail) = self.check({}, rewrite=rewrite)
                self.assertTrue(hashes_ok)
                self.assertFalse(pngs_ok)
                self.assertIn(detail, png_detail)


if __name__ == "__main__":
    unittest.main()
