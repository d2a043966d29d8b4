"""An independent reader (Debian's python3-yaswfp, test-only) parses the game movie and lists the same tags
as the tool's own reader."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from tools.swfgen import game_movie, reader, swf

NAMES = {swf.SHOW_FRAME: "ShowFrame", swf.SET_BACKGROUND_COLOR: "SetBackgroundColor",
         swf.DEFINE_SOUND: "DefineSound", swf.PLACE_OBJECT2: "PlaceObject2", swf.PLACE_OBJECT3: "PlaceObject3",
         swf.REMOVE_OBJECT2: "RemoveObject2",
         swf.DEFINE_SHAPE3: "DefineShape3", swf.DEFINE_BUTTON2: "DefineButton2", swf.DEFINE_SPRITE: "DefineSprite",
         swf.FILE_ATTRIBUTES: "FileAttributes", swf.SYMBOL_CLASS: "SymbolClass", swf.DO_ABC2: "DoABC",
         swf.SCENE_AND_FRAME_LABEL_DATA: "DefineSceneAndFrameLabelData"}

# Run in the interpreter the package is installed for: the header and every tag's name, sprites' tags nested.
LIST_TAGS = r"""
import json, sys
from yaswfp import swfparser
p = swfparser.parsefile(sys.argv[1])
def names(tags):
    return [[t.name, names(t.ControlTags)] if t.name == "DefineSprite" else t.name for t in tags]
h = p.header
print(json.dumps({"rate": h.FrameRate, "count": h.FrameCount, "version": h.Version, "tags": names(p.tags)}))
"""


def interpreter():
    """A Python that has yaswfp: this one, or the system's, where Debian installs it."""
    for candidate in (shutil.which("python3"), "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import yaswfp"], capture_output=True).returncode == 0:
            return candidate
    return None


def expected_names(tag_list):
    """The names the independent reader gives, which lists no End tag."""
    out = []
    for code, body in tag_list:
        if code == swf.END:
            continue
        if code == swf.DEFINE_SPRITE:
            out.append(["DefineSprite", expected_names(reader.sprite(body)[2])])
        else:
            out.append(NAMES[code])
    return out


class IndependentReaderTest(unittest.TestCase):
    def test_it_lists_the_same_tags(self):
        python = interpreter()
        if python is None:
            self.skipTest("python3-yaswfp is not installed (tools/setup/packages.txt)")
        data = game_movie.game_movie(b"block")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "Ketto.swf")
            with open(path, "wb") as f:
                f.write(data)
            run = subprocess.run([python, "-c", LIST_TAGS, path], capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        listed = json.loads(run.stdout)
        self.assertEqual((listed["rate"], listed["count"], listed["version"]), (60 * 256, 90, data[3]))
        _, rest = reader.read_movie(data)
        self.assertEqual(listed["tags"], expected_names(reader.tags(rest)))


if __name__ == "__main__":
    unittest.main()
