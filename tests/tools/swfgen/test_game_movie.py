"""The game's movie and bundle as the tool writes them: the header, the frames, the script stub, the linked
classes, the sounds, and the stream reader of the player reading the movie whole."""

import hashlib
import os
import plistlib
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from tools.swfgen import bundle, game_movie, reader, sounds, swf

BLOCK = b"a stand-in for the game block"

# The classes the movie links, as the game's code names them: the 24 clips of package index_vxl, the three clips
# the code creates by class and the six sounds; each with its kind and the frames its clip needs.
INDEX_CLIPS = {
    "aboutUsTxt_5": 11, "bg_1": 100, "followUsTxt_9": 11, "fxBtn_123": 2, "gcTxt_8": 11, "infoPanel2_121": 94,
    "languageBtn_124": 11, "languageTxt_7": 11, "levelBtn_104": 97, "lockAnimation_102": 30, "soonTxt_101": 11,
    "soundBtn_122": 2, "soundsTxt_6": 11, "welcomeTxt_12": 11,
    "n0_115": 1, "n1_105": 1, "n2_107": 1, "n3_108": 1, "n4_109": 1, "n5_110": 1, "n6_111": 1, "n7_112": 1,
    "n8_113": 1, "n9_114": 1,
}
CREATED_CLIPS = {"particlePiece": 15, "rateMeMovieClip": 1, "warningMovieClip": 1}
SOUNDS = ["bgSound", "clickSound", "congrSound", "droppedSound", "selectedSound", "warningSound"]


def movie_tags(data):
    header, rest = reader.read_movie(data)
    return header, reader.tags(rest)


class GameMovieTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = game_movie.game_movie(BLOCK)
        cls.header, cls.tags = movie_tags(cls.data)

    def test_header_and_frames(self):
        h = self.header
        self.assertEqual(h.signature, b"FWS")
        self.assertLessEqual(h.version, 44)
        self.assertEqual((h.frame_rect, h.frame_rate, h.frame_count), ((0, 6400, 0, 13856), 60.0, 90))
        self.assertEqual(h.length, len(self.data))
        self.assertEqual(sum(code == swf.SHOW_FRAME for code, _ in self.tags), 90)
        self.assertEqual(self.tags[-1][0], swf.END)

    def test_script_flag_first_and_the_stub_on_frame_one(self):
        code, body = self.tags[0]
        self.assertEqual(code, swf.FILE_ATTRIBUTES)
        self.assertTrue(struct.unpack("<I", body)[0] & swf.ATTR_SCRIPT3)
        frames = reader.frames(self.tags)
        blocks = [body for frame in frames for code, body in frame if code in (72, swf.DO_ABC2)]
        self.assertEqual(len(blocks), 1)
        self.assertIn((swf.DO_ABC2, blocks[0]), frames[0])
        flags, (name, offset) = struct.unpack_from("<I", blocks[0])[0], reader.cstring(blocks[0], 4)
        self.assertEqual(flags, 0)
        self.assertEqual(blocks[0][offset:], bytes(4) + hashlib.sha1(BLOCK).digest())
        self.assertEqual(len(blocks[0][offset:]), 24)

    def test_symbol_classes_on_their_symbols(self):
        entries = [reader.symbol_classes(body) for code, body in self.tags if code == swf.SYMBOL_CLASS]
        self.assertEqual(len(entries), 1)
        entries = entries[0]
        self.assertEqual(len(entries), 34)
        self.assertEqual(entries[0], (0, "index_vxl.MainTimeline"))
        sprites = {}
        sounds = set()
        for code, body in self.tags:
            if code == swf.DEFINE_SPRITE:
                char_id, frames, _ = reader.sprite(body)
                sprites[char_id] = frames
            elif code == swf.DEFINE_SOUND:
                sounds.add(struct.unpack_from("<H", body)[0])
        expected = {"index_vxl." + k: v for k, v in INDEX_CLIPS.items()}
        expected.update(CREATED_CLIPS)
        by_name = {name: char_id for char_id, name in entries[1:]}
        self.assertEqual(len(by_name), 33)
        self.assertEqual(set(by_name), set(expected) | set(SOUNDS))
        for name, frames in expected.items():
            with self.subTest(name=name):
                self.assertGreaterEqual(sprites.get(by_name[name], 0), frames)
        for name in SOUNDS:
            self.assertIn(by_name[name], sounds, name)

    def test_same_inputs_same_bytes_and_the_block_changes_only_the_stub(self):
        self.assertEqual(game_movie.game_movie(BLOCK), self.data)
        other = game_movie.game_movie(b"another block")
        self.assertEqual(len(other), len(self.data))
        changed = [i for i, (a, b) in enumerate(zip(self.data, other)) if a != b]
        stub_at = self.data.index(bytes(4) + hashlib.sha1(BLOCK).digest()) + 4
        self.assertTrue(changed)
        self.assertTrue(all(stub_at <= i < stub_at + 20 for i in changed), changed)

    def test_sounds_are_16_bit_mono_pcm_and_the_music_loops_without_a_step(self):
        pcm = {}
        for code, body in self.tags:
            if code == swf.DEFINE_SOUND:
                char_id, flags, count = struct.unpack_from("<HBI", body)
                # Format 3 (little-endian PCM) at the tool's rate, 16-bit, mono.
                self.assertEqual((flags >> 4, (flags >> 2) & 3, (flags >> 1) & 1, flags & 1),
                                 (3, swf.SOUND_RATES[sounds.RATE], 1, 0))
                self.assertEqual(len(body) - 7, 2 * count)
                pcm[char_id] = struct.unpack_from("<%dh" % count, body, 7)
        self.assertEqual(len(pcm), 6)
        entries = dict((name, i) for code, body in self.tags if code == swf.SYMBOL_CLASS
                       for i, name in reader.symbol_classes(body))
        music = pcm[entries["bgSound"]]
        self.assertGreater(len(music), 22050)
        largest_step = max(abs(b - a) for a, b in zip(music, music[1:]))
        self.assertLessEqual(abs(music[0] - music[-1]), largest_step)

    def test_the_players_stream_reader_reads_it_whole(self):
        inspect = os.environ.get("MOVIE_INSPECT")
        if not inspect or not os.path.exists(inspect):
            self.skipTest("movie_inspect is not built")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "Ketto.swf")
            with open(path, "wb") as f:
                f.write(self.data)
            for chunk in ("", "1000"):
                with self.subTest(chunk=chunk):
                    run = subprocess.run([inspect, path] + ([chunk] if chunk else []), capture_output=True,
                                         text=True, timeout=120)
                    self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                    out = run.stdout
                    self.assertNotIn("aborted", out)
                    self.assertIn("frame rect       0 6400 0 13856 (twips)", out)
                    self.assertIn("frame rate       60.000 fps", out)
                    self.assertIn("frame count      90", out)
                    listed = [int(m.group(1)) for m in re.finditer(r"^\s+\d+\s+(\d+) ", out, re.M)]
                    self.assertEqual(listed, [code for code, _ in self.tags])


class BundleTest(unittest.TestCase):
    def test_bundle_files(self):
        blocks = [b"extension block %d" % i for i in range(16)]
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        root = bundle.write_bundle(tmp, BLOCK, blocks)
        self.assertEqual(root, os.path.join(tmp, "Ketto.app"))
        with open(os.path.join(root, "Info.plist"), "rb") as f:
            info = plistlib.load(f)
        self.assertEqual((info["CFBundleIdentifier"], info["CFBundleExecutable"], info["CTInitialWindowContent"],
                          info["Extensions"]), ("com.plinthor.ketto", "Ketto", "Ketto.swf",
                                                ["com.quarnel.nex.gameCenter"]))
        with open(os.path.join(root, "Ketto.swf"), "rb") as f:
            self.assertEqual(f.read(), game_movie.game_movie(BLOCK))

        app = ET.parse(os.path.join(root, "META-INF", "TARRO", "application.xml")).getroot()
        ns = {"a": app.tag[1:app.tag.index("}")]}
        self.assertEqual(app.find("a:id", ns).text, "com.plinthor.ketto")
        self.assertEqual(app.find("a:initialWindow/a:content", ns).text, "Ketto.swf")
        self.assertEqual(app.find("a:extensions/a:extensionID", ns).text, "com.quarnel.nex.gameCenter")

        nex = os.path.join(root, "META-INF", "TARRO", "extensions", "com.quarnel.nex.gameCenter", "META-INF", "NEX")
        ext = ET.parse(os.path.join(nex, "extension.xml")).getroot()
        self.assertEqual(ext.find("id").text, "com.quarnel.nex.gameCenter")
        platforms = [(p.get("name"), p.find(".//initializer").text, p.find(".//finalizer").text)
                     for p in ext.iter("platform")]
        self.assertEqual(platforms, [(name, "gameCenterExtInitializer", "gameCenterExtFinalizer")
                                     for name in ("iPhone-ARM", "default")])

        with open(os.path.join(nex, "iPhone-ARM", "library.swf"), "rb") as f:
            header, tags = movie_tags(f.read())
        self.assertEqual(header.frame_count, 1)
        self.assertEqual(tags[0][0], swf.FILE_ATTRIBUTES)
        stubs = [body[reader.cstring(body, 4)[1]:] for code, body in tags if code == swf.DO_ABC2]
        self.assertEqual(stubs, [bytes(4) + hashlib.sha1(b).digest() for b in blocks])
        self.assertEqual([code for code, _ in tags][-2:], [swf.SHOW_FRAME, swf.END])

        # Written again, the bundle is the same file for file.
        again = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, again)
        bundle.write_bundle(again, BLOCK, blocks)
        for folder, _, files in os.walk(root):
            for name in files:
                path = os.path.join(folder, name)
                with open(path, "rb") as a, open(os.path.join(again, os.path.relpath(path, tmp)), "rb") as b:
                    self.assertEqual(a.read(), b.read(), path)


if __name__ == "__main__":
    unittest.main()
