#!/usr/bin/env python3
"""The game's acceptance run: the bundle played by `tarro --headless` from a scripted input, then what the run
left (script console, sound record, frame hashes, PNG frames, the sandbox's files and the game-center store)
compared with what the game must do.

The input script is written here from the movie's layout.json and the solution table, in view points of the
device profile (stage points through the stage's show-all mapping). Three runs: run 1 on a fresh sandbox, run 1
again on another fresh sandbox (the same console, sounds, files and frames, every one: repeat_check.py names and
measures any frame that differs), and run 2 on run 1's sandbox. `--checks menu` plays the repeat and run 2 only
with `--repeat`: the whole story's run holds every check of theirs.

Checks of the level's play (drops, the win, quitting) need the play code; `--checks menu` leaves them out and
plays a script that reaches the settings and level 1 without solving it, then plays the start once more with
`--audio none` (the same console and menu frame as with a device); `--checks all` plays the whole story.

`--render-mode direct` plays run 1 of the chosen checks twice instead, in software and in render mode "direct"
(the stage drawn through the GL device): the direct run's shell trace names the direct display context, its
frame hashes equal the software run's frame for frame, and its frames equal the software goldens byte for byte.
`--render-mode gpu` plays it twice in render mode "gpu" (the display list drawn by the GPU renderer): the trace
names the GPU display context and no fallback, the second GPU run repeats the first exactly (console, sound
record, WAV, sandbox files, frame hashes and PNG frames), the run has the software run's frame count, every
frame it writes as PNG matches the software run's within the game frames' tolerance (`--frame-match` with
`--game`: the frame tolerance with 6 levels on flat pixels, where faint edges seen by four samples a pixel
differ from the rasteriser's sixteen), and its console, sound record, WAV and sandbox files (saved
data and score store) equal the software run's exactly, since the renderer changes nothing scripts see. With `--software-work` the software run comes from the work folder of an earlier run of the same
checks without `--render-mode` (its run 1, and the sandbox of run 1's repeat where there is one, which run 2 has
not touched, else run 1's own).

Golden frames: tests/game/acceptance/golden/<checks>-<run>-<what>.png, compared byte for byte. When the art or the
renderer changes on purpose, rewrite them for review with
    python3 tests/game/acceptance/run_acceptance.py <the test's arguments> --update-golden
(`ctest --test-dir build/debug -R GameAcceptance -V` prints the arguments).
"""

import argparse
import csv
import hashlib
import json
import os
import shutil
import subprocess
import sys

import repeat_check

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))))
from tools.swfgen.input_script import Script, centre, quit_point  # noqa: E402  (the taps and drags, one writer)

SCREEN = (1242.0, 2208.0)  # the "iphone-plus" profile's pixels (the scripts' default view is its points)
FPS = 60
CELL = 20
LEADERBOARD = "com.plinthor.ketto.leaderboard"
USER_DATA = "plexorPlinthorUserDataV5.sol"
LEVEL_DATA = "plexorPlinthorLevelDataV18.sol"
STORE = "gamecenter_scores.txt"

# Frames of the seeded run (seed 7): the splash ends at frame 463 (the music's start in the sound record).
SEED = 7
MENU_FRAME = 463
LIST_Y = 344  # the strip's row, through the list's container


class Game:
    """What the driver knows of the movie: the layout the bundle writer left and the solutions."""

    def __init__(self, bundle_dir, solutions, pieces):
        with open(os.path.join(bundle_dir, "layout.json")) as f:
            self.layout = json.load(f)
        self.solutions = {}
        with open(solutions) as f:
            for row in csv.reader((line for line in f if not line.startswith("#")), delimiter="\t"):
                if len(row) == 2 and row[0].isdigit():
                    self.solutions[int(row[0])] = [tuple(int(v) for v in c.split(",")) for c in row[1].split()]
        self.sizes = {}
        with open(pieces) as f:
            for row in csv.reader((line for line in f if not line.startswith("#")), delimiter="\t"):
                if len(row) >= 4 and row[2].isdigit():
                    self.sizes[row[0]] = (int(row[2]) * CELL, int(row[3]) * CELL)

    def piece(self, level, index):
        name, x, y = self.layout["levels"][str(level)]["pieces"][index]
        kind = name
        while kind not in self.sizes:  # "s_80x" is another piece of kind "s_80"
            kind = kind[:-1]
        return name, (x, y), self.sizes[kind]

    def cell_point(self, level, index):
        row, column = self.solutions[level][index]
        return 20 + CELL * column, 240 + CELL * row

    def quit_button(self):
        return quit_point(self.layout, SCREEN)


def list_drag(script, frame, items):
    """Drags the strip by `items` (positive: towards item 0), slowly, holding still before the release so
    that the strip comes to rest on an item."""
    start = (60.0, LIST_Y) if items > 0 else (260.0, LIST_Y)
    end = (start[0] + 50 * items, LIST_Y)
    return script.drag(frame, start, end, lift_frames=2, step=2.0, hold=20)


def language_button(game):
    """The language button's flag is 40 wide and 10 + 2 × language high from the top of its 40 × 40 box, whose
    centre the layout gives: the tap goes 5 below the box's top."""
    x, y = game.layout["settings"]["languageBtn"]
    return x, y - 15


# ---- the runs' scripts

def menu_script(game):
    """Start, the settings (music off, effects off and on, the next language), then level 1 opened."""
    s = Script()
    frames = {}
    settings = game.layout["settings"]
    f = list_drag(s, 700, 4)  # item 5 to item 1
    frames["sounds page"] = f
    f = s.tap(f + 90, settings["soundBtn"])
    frames["music tap"] = f
    f = s.tap(f + 30, settings["fxBtn"])
    f = s.tap(f + 30, settings["fxBtn"])
    f = list_drag(s, f + 30, -1)  # item 1 to item 2
    f = s.tap(f + 90, language_button(game))
    frames["language tap"] = f
    frames["language page"] = f + 60
    f = list_drag(s, f + 90, -3)  # item 2 to item 5
    f = s.tap(f + 90, game.layout["bubble"])
    frames["bubble tap"] = f
    frames["end"] = f + 300
    return s, frames


def full_script(game):
    """The whole story: start, level 1 opened, a rejected drop, solved, quit, then the settings."""
    s = Script()
    frames = {}
    f = s.tap(700, game.layout["bubble"])
    frames["bubble tap"] = f
    level_start = f + int(2.5 * FPS)
    f = level_start + 60 + 30  # the input opens 2 × 100 + 800 ms into the level
    s_name, s_home, s_size = game.piece(1, 0)
    d_name, d_home, d_size = game.piece(1, 1)
    # A rejected drop: d_80 off the board, flying home for 1 s.
    f = s.drag(f, centre(d_home, d_size), (260.0, 120.0))
    frames["rejected drop"] = f
    f = s.drag(f + 90, centre(s_home, s_size), centre(game.cell_point(1, 0), s_size))
    # The solving drop holds two frames longer than the others: the win's burst then starts a particle on a frame
    # written as a PNG file (1520), which the repeat check needs to measure a burst's differing first frames, and
    # on neither golden frame (1460, 1510), which must not differ from run to run.
    f = s.drag(f + 40, centre(d_home, d_size), centre(game.cell_point(1, 1), d_size), hold=4)
    frames["solved"] = f
    frames["placed"] = f + 16
    frames["burst"] = f + 60
    level2 = f + int(7.3 * FPS)
    f = s.tap(level2 + 120, game.quit_button())
    frames["quit tap"] = f
    settings = game.layout["settings"]
    f = list_drag(s, f + 4 * FPS + 60, 5)  # back on item 6 after the win: to item 1
    f = s.tap(f + 90, settings["soundBtn"])
    frames["music tap"] = f
    f = s.tap(f + 30, settings["fxBtn"])
    f = s.tap(f + 30, settings["fxBtn"])
    f = list_drag(s, f + 30, -1)
    f = s.tap(f + 90, language_button(game))
    frames["language tap"] = f
    frames["language page"] = f + 60
    frames["end"] = f + 120
    return s, frames


# ---- running

class Run:
    def __init__(self, name, work, data, end_frame):
        self.name = name
        self.dir = os.path.join(work, name)
        self.data = data
        self.end_frame = end_frame
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

    def path(self, what):
        return os.path.join(self.dir, what)

    def play(self, tarro, app, script, planted_env=(), seed=SEED, audio=None, prefix=(), extra=()):
        with open(self.path("input.txt"), "w") as f:
            f.write(script.text())
        env = dict(os.environ, TARRO_GAMECENTER_SERVICE="local")
        env.update(planted_env)
        args = list(prefix) + [tarro, "--headless", "--clock", "virtual", "--input", self.path("input.txt"),
                "--data-dir", self.data, "--device", "iphone-plus", "--lang", "en-US",
                "--audio", audio or "wav:" + self.path("sound.wav"), "--frame-hashes", self.path("hashes.txt"),
                "--frame-dir", self.path("frames"), "--frame-every", "10",
                "--sound-record", self.path("sounds.txt"), "--trace", self.path("shell-trace.txt"),
                "--frames", str(self.end_frame), "--random-seed", str(seed)] + list(extra) + [app]
        with open(self.path("console.txt"), "wb") as out:
            code = subprocess.call(args, stdout=out, stderr=subprocess.STDOUT, env=env)
        with open(self.path("console.txt"), encoding="utf-8", errors="replace") as f:
            self.console = [line.rstrip("\n") for line in f]
        with open(self.path("sounds.txt")) as f:
            self.sounds = [line.split() for line in f if line.strip()]
        return code

    def frame_file(self, frame):
        return os.path.join(self.path("frames"), repeat_check.FRAME_NAME % frame)

    def sound_frames(self, event, cls):
        return [int(r[0]) for r in self.sounds if len(r) >= 3 and r[1] == event and r[2] == cls]


def sandbox_documents(data):
    found = []
    for root, _, files in os.walk(data):
        for name in files:
            found.append(os.path.join(root, name))
    return sorted(found)


def find_file(data, name):
    for path in sandbox_documents(data):
        if os.path.basename(path) == name:
            return path
    return None


def read_store(data):
    path = find_file(data, STORE)
    if not path:
        return []
    with open(path) as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def read_shared_object(dump, data, name):
    path = find_file(data, name)
    if not path:
        return None
    out = subprocess.run([dump, path], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    values = {}
    for line in out.stdout.splitlines():
        key, _, value = line.partition("=")
        values[key] = value
    return values


def sandbox_digest(data):
    """Each file of the sandbox by its path under it and its content; the game-center store's dates (the wall
    clock's) and the shared-object folder's random name are left out."""
    digest = {}
    for path in sandbox_documents(data):
        rel = os.path.relpath(path, data).split(os.sep)
        # The shared-object folder's name is drawn at random once per sandbox.
        if "#SharedObjects" in rel:
            rel[rel.index("#SharedObjects") + 1] = "*"
        rel = "/".join(rel)
        with open(path, "rb") as f:
            content = f.read()
        if os.path.basename(path) == STORE:
            content = b"\n".join(b"\t".join(line.split(b"\t")[:4]) for line in content.splitlines())
        digest[rel] = hashlib.sha256(content).hexdigest()
    return digest


# ---- checks

class Checks:
    def __init__(self):
        self.failed = []
        self.count = 0

    def expect(self, ok, what, detail=""):
        self.count += 1
        print("%s  %s%s" % ("ok  " if ok else "FAIL", what, (" — " + detail) if detail and not ok else ""))
        if not ok:
            self.failed.append(what)


def in_order(lines, wanted):
    """True when each wanted text begins a line, in this order (other lines between them)."""
    i = 0
    for line in lines:
        if i < len(wanted) and line.startswith(wanted[i]):
            i += 1
    return i == len(wanted)


def lines_after(lines, first):
    for i, line in enumerate(lines):
        if line.startswith(first):
            return lines[i + 1:]
    return []


def has_error(lines):
    return [line for line in lines if "Error #" in line]


def wav_loud(path, start_frame, end_frame):
    """True when the WAV holds a sample away from zero between the two frames (16-bit PCM)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 44 or data[:4] != b"RIFF":
        return False
    channels = int.from_bytes(data[22:24], "little")
    rate = int.from_bytes(data[24:28], "little")
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if tag == b"data":
            body = data[pos + 8:pos + 8 + size]
            frame_bytes = 2 * channels
            first = int(start_frame / FPS * rate) * frame_bytes
            last = min(len(body), int(end_frame / FPS * rate) * frame_bytes)
            for i in range(first, last - 1, 2):
                if abs(int.from_bytes(body[i:i + 2], "little", signed=True)) > 64:
                    return True
            return False
        pos += 8 + size
    return False


def check_start(c, run, store_after):
    console = run.console
    c.expect(in_order(console, ["languageDetection", ",".join(["0"] * 200), "totalScore...0",
                                "game center login"]),
             "run 1: languageDetection, the 200 zeros, totalScore...0, game center login")
    music = run.sound_frames("start", "bgSound")
    c.expect(bool(music) and music[0] == MENU_FRAME, "run 1: bgSound starts at the splash's end",
             str(music[:3]))
    starts = [r for r in run.sounds if len(r) >= 4 and r[1:3] == ["start", "bgSound"]]
    c.expect(bool(starts) and all(r[3] == "0" for r in starts),
             "run 1: bgSound always starts from 0")
    scores = [r for r in store_after if r and r[0] == LEADERBOARD]
    c.expect([r[2] for r in scores] == ["0"], "run 1: the store holds one score 0 for the leaderboard",
             str(store_after))


def check_level_open(c, run, frames):
    console = run.console
    c.expect(in_order(console, ["totalScore...0", "___5", "itemsArray.length...2", "tut started"]),
             "level 1 opens: ___5, itemsArray.length...2, tut started")
    selected = run.sound_frames("start", "selectedSound")
    c.expect(len(selected) == 1 and abs(selected[0] - frames["bubble tap"]) <= 2,
             "selectedSound at the level's opening", str(selected))


def check_settings_sounds(c, run, frames):
    clicks = run.sound_frames("start", "clickSound")
    music_tap = frames["music tap"]
    language_tap = frames["language tap"]
    c.expect(any(abs(f - music_tap) <= 2 for f in clicks), "clickSound at the music tap", str(clicks))
    c.expect(any(abs(f - language_tap) <= 2 for f in clicks), "clickSound at the language tap", str(clicks))
    # Music off, effects off (no click), effects on (a click): two clicks between the music and language taps
    # are the music's and the effects-on tap's.
    between = [f for f in clicks if music_tap - 2 <= f < language_tap - 2]
    c.expect(len(between) == 2, "clicks at music off and effects on, none at effects off", str(between))
    # The music's channel is stopped 2 s after the switch (or has played to its end before), and the music is
    # not started again.
    ended = run.sound_frames("stop", "bgSound") + run.sound_frames("end", "bgSound")
    c.expect(any(0 < f - music_tap <= 2 * FPS + 4 for f in ended), "bgSound stopped after the music switch",
             str(ended))
    c.expect(not [f for f in run.sound_frames("start", "bgSound") if f > music_tap],
             "bgSound not started again after the music switch")


def check_saved(c, dump, data, scores_first):
    user = read_shared_object(dump, data, USER_DATA)
    c.expect(user is not None and user.get("playerInfo") == "false_true_2_5",
             "the user data holds playerInfo false_true_2_5", str(user))
    level = read_shared_object(dump, data, LEVEL_DATA)
    stored = level.get("storage", "").split(",") if level else []
    c.expect(stored == [str(scores_first)] + ["0"] * 199,
             "the level data holds storage: %d then 199 zeros" % scores_first, ",".join(stored[:5]))


def compare_golden(c, run, golden_dir, mode, shots, update):
    for what, frame in shots.items():
        made = run.frame_file(frame)
        golden = os.path.join(golden_dir, "%s-%s-%s.png" % (mode, run.name, what))
        if update:
            os.makedirs(golden_dir, exist_ok=True)
            shutil.copyfile(made, golden)
            print("wrote %s (frame %d)" % (golden, frame))
            continue
        same = os.path.exists(made) and os.path.exists(golden) and open(made, "rb").read() == open(golden, "rb").read()
        c.expect(same, "golden frame %s-%s (frame %d)" % (run.name, what, frame), made)


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def check_repeat_frames(c, run1, again, what="run 1"):
    """The repeat's frame hashes and PNG frames: the same, every one (repeat_check names and measures any that
    differ)."""
    with open(run1.path("hashes.txt")) as f1, open(again.path("hashes.txt")) as f2:
        hashes1, hashes2 = f1.read().splitlines(), f2.read().splitlines()
    verdict = repeat_check.judge(hashes1, hashes2, repeat_check.frame_files(run1.path("frames")),
                                 repeat_check.frame_files(again.path("frames")))
    c.expect(not verdict.refusal, "%s repeated: identical frame hashes (%d)" % (what, len(hashes1)),
             verdict.refusal)
    pngs = sorted(os.listdir(run1.path("frames")))
    again_pngs = sorted(os.listdir(again.path("frames")))
    changed = [n for n in pngs if n in again_pngs and
               file_bytes(os.path.join(run1.path("frames"), n)) != file_bytes(os.path.join(again.path("frames"), n))]
    c.expect(pngs == again_pngs and not changed, "%s repeated: identical PNG frames (%d)" % (what, len(pngs)),
             "%d of %d frame files differ: %s; files only in one run: %s" %
             (len(changed), len(pngs), " ".join(changed[:10]), sorted(set(pngs) ^ set(again_pngs))[:10]))


def check_repeat(c, run1, again, what="run 1"):
    """The repeat: the same console, sound record, files and frames."""
    c.expect(run1.console == again.console, "%s repeated: identical console" % what,
             "diff %s %s" % (run1.path("console.txt"), again.path("console.txt")))
    check_repeat_frames(c, run1, again, what)
    c.expect(open(run1.path("sounds.txt")).read() == open(again.path("sounds.txt")).read(),
             "%s repeated: identical sound record" % what, "diff %s %s" % (run1.path("sounds.txt"),
                                                                         again.path("sounds.txt")))
    c.expect(open(run1.path("sound.wav"), "rb").read() == open(again.path("sound.wav"), "rb").read(),
             "%s repeated: identical WAV" % what)
    c.expect(sandbox_digest(run1.data) == sandbox_digest(again.data), "%s repeated: identical sandbox files" % what)


def round_down(frame, every=10):
    return frame - frame % every


def check_second_start(c, a, app, full, data1):
    """Run 2 on run 1's sandbox: the stored settings and results come back."""
    run2 = Run("run2", a.work, data1, MENU_FRAME + 6 * FPS)
    code = run2.play(a.tarro, app, Script())
    c.expect(code == 0, "run2: tarro exits 0", "exit %d" % code)
    console = run2.console
    c.expect(not any(line.startswith("languageDetection") for line in console), "run 2: no languageDetection")
    first = "1,0,0" if full else "0,0,0"
    c.expect(any(line.startswith(first) and line.count(",") == 199 for line in console),
             "run 2: the scores line begins %s" % first)
    total = "totalScore...%d" % (1 if full else 0)
    c.expect(in_order(console, [total, "game center login"]), "run 2: %s, then game center login" % total)
    c.expect(not run2.sound_frames("start", "bgSound"), "run 2: bgSound never starts (music off)")
    user = read_shared_object(a.dump, data1, USER_DATA)
    c.expect(user is not None and user.get("playerInfo") == "false_true_2_5", "run 2: playerInfo unchanged")
    scores = [r[2] for r in read_store(data1) if r and r[0] == LEADERBOARD]
    c.expect(scores == (["0", "1"] if full else ["0", "0"]), "run 2: the store holds a second score",
             str(scores))
    menu2 = round_down(MENU_FRAME + 3 * FPS)
    c.expect(not has_error(console), "run 2: no error line on the console", str(has_error(console)[:3]))
    compare_golden(c, run2, a.golden, a.checks, {("menu-item6" if full else "menu"): menu2}, a.update_golden)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tarro", required=True)
    p.add_argument("--dump", required=True, help="the shared-object reader program")
    p.add_argument("--bundle", required=True, help="the build tree's game/bundle folder")
    p.add_argument("--solutions", required=True)
    p.add_argument("--golden", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--checks", choices=["menu", "all"], default="all")
    p.add_argument("--update-golden", action="store_true")
    p.add_argument("--render-mode", choices=["direct", "gpu"],
                   help="compare run 1 in this render mode with software")
    p.add_argument("--software-work", metavar="DIR",
                   help="with --render-mode: the work folder of a run of the same checks without --render-mode, "
                        "whose run 1 is the software run, so that it is not played again")
    p.add_argument("--frame-match", metavar="PROGRAM",
                   help="with --render-mode gpu: the frame_match program (GPU frames against software ones "
                        "within the frame tolerance)")
    p.add_argument("--repeat", action="store_true",
                   help="with --checks menu: play run 1's repeat and run 2 as well (--checks all always does)")
    # To prove the repeat check: plant a difference in the repeat only.
    p.add_argument("--repeat-env", action="append", default=[], metavar="NAME=VALUE",
                   help="an environment variable for the repeat's tarro only (e.g. TARRO_GC_STRESS=1000)")
    p.add_argument("--repeat-seed", type=int, default=SEED, help="the repeat's random seed")
    p.add_argument("--repeat-prefix", default="", metavar="WORDS",
                   help="words the repeat's tarro runs under (e.g. 'setarch x86_64 -R': without address space "
                        "layout randomisation)")
    a = p.parse_args()
    if a.render_mode == "gpu" and not a.frame_match:
        p.error("--render-mode gpu takes --frame-match")
    if any("=" not in v for v in a.repeat_env):
        p.error("--repeat-env takes NAME=VALUE")
    planted = dict(v.split("=", 1) for v in a.repeat_env)

    game = Game(a.bundle, a.solutions, os.path.join(os.path.dirname(a.solutions), "pieces.tsv"))
    app = os.path.join(a.bundle, "Ketto.app")
    full = a.checks == "all"
    script, frames = (full_script if full else menu_script)(game)
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    c = Checks()
    if a.render_mode:
        return render_mode_run(c, a, app, script, frames)

    # Run 1 and its repeat, each on a fresh sandbox.
    repeat = full or a.repeat
    runs = []
    for name in ("run1", "run1-again") if repeat else ("run1",):
        data = os.path.join(a.work, name + "-data")
        run = Run(name, a.work, data, frames["end"])
        if runs:
            code = run.play(a.tarro, app, script, planted, a.repeat_seed, prefix=a.repeat_prefix.split())
        else:
            code = run.play(a.tarro, app, script)
        c.expect(code == 0, "%s: tarro exits 0" % name, "exit %d; see %s" % (code, run.path("console.txt")))
        runs.append(run)
    run1 = runs[0]
    data1 = run1.data
    store1 = read_store(data1)

    check_start(c, run1, store1)
    check_level_open(c, run1, frames)
    check_settings_sounds(c, run1, frames)
    c.expect(not has_error(run1.console), "run 1: no error line on the console", str(has_error(run1.console)[:3]))
    dropped = run1.sound_frames("start", "droppedSound")
    c.expect(MENU_FRAME in dropped, "droppedSound when the splash's panel is shown", str(dropped[:4]))
    c.expect(wav_loud(run1.path("sound.wav"), MENU_FRAME + 2 * FPS, frames["music tap"]),
             "run 1: the WAV is not silent while the music plays")
    if full:
        console = run1.console
        after_drop = lines_after(console, "tut started")
        c.expect(any(line.startswith("userAnswer...") for line in after_drop), "the rejected drop's userAnswer line")
        c.expect(in_order(console, ["tut started", "tut removed"]), "the hand is gone after the first press")
        c.expect(in_order(console, ["userAnswer...", "userAnswer...f93f000000000090030000000000c0060000000000fc6f",
                                    "particleNum...12", "itemsArray.length...3"]),
                 "level 1 solved: the answer, 12 particles, then level 2")
        c.expect(in_order(console, ["itemsArray.length...3", "totalScore...1"]), "quit: totalScore...1")
        c.expect(bool(run1.sound_frames("start", "warningSound")), "warningSound at the rejected drop")
        c.expect(bool(run1.sound_frames("start", "congrSound")), "congrSound at the win")
        c.expect(any(abs(f - frames["quit tap"]) <= 2 for f in run1.sound_frames("start", "clickSound")),
                 "clickSound at the quit")
    check_saved(c, a.dump, data1, 1 if full else 0)

    if repeat:
        check_repeat(c, run1, runs[1])

    shots1 = {"menu": round_down(MENU_FRAME + 2 * FPS), "language-page": round_down(frames["language page"])}
    if full:
        shots1["placed"] = round_down(frames["placed"])
        shots1["burst"] = round_down(frames["burst"])
    compare_golden(c, run1, a.golden, a.checks, shots1, a.update_golden)

    if repeat:
        check_second_start(c, a, app, full, data1)

    if not full:
        # Without an audio device the game runs as with one: the music's channel is answered, no error stops
        # the start, and the menu looks the same.
        quiet = Run("run1-audio-none", a.work, os.path.join(a.work, "audio-none-data"), shots1["menu"] + 1)
        code = quiet.play(a.tarro, app, Script(), audio="none")
        c.expect(code == 0, "audio none: tarro exits 0", "exit %d" % code)
        c.expect(not has_error(quiet.console), "audio none: no error line on the console",
                 str(has_error(quiet.console)[:3]))
        music = quiet.sound_frames("start", "bgSound")
        c.expect(music[:1] == [MENU_FRAME], "audio none: bgSound starts at the splash's end", str(music[:3]))
        golden = os.path.join(a.golden, "%s-run1-menu.png" % a.checks)
        made = quiet.frame_file(shots1["menu"])
        c.expect(os.path.exists(made) and file_bytes(made) == file_bytes(golden),
                 "audio none: the menu's golden frame (frame %d)" % shots1["menu"], made)

    print("%d checks, %d failed" % (c.count, len(c.failed)))
    return 1 if c.failed and not a.update_golden else 0


def render_mode_run(c, a, app, script, frames):
    """Run 1 in software and in the render mode asked for: the same frames (hash for hash in "direct", within
    the frame tolerance in "gpu"), and what scripts see unchanged."""
    name = "run1-" + a.render_mode
    plays = [(name, os.path.join(a.work, name + "-data"), ("--render-mode", a.render_mode))]
    if a.render_mode == "gpu":
        # The GPU frames are not the software ones, so only a second GPU run shows that they repeat.
        plays.append((name + "-again", os.path.join(a.work, name + "-again-data"), ("--render-mode", "gpu")))
    if a.software_work:
        # Run 1's sandbox as run 1 left it: its repeat's where run 2 played on run 1's own.
        soft_dir, soft_data = os.path.join(a.software_work, "run1"), os.path.join(a.software_work, "run1-again-data")
        if not os.path.isdir(soft_data):
            soft_data = os.path.join(a.software_work, "run1-data")
    else:
        soft_dir, soft_data = os.path.join(a.work, "run1"), os.path.join(a.work, "run1-data")
        plays.insert(0, ("run1", soft_data, ()))
    runs = {}
    for run_name, data, extra in plays:
        run = Run(run_name, a.work, data, frames["end"])
        code = run.play(a.tarro, app, script, extra=extra)
        c.expect(code == 0, "%s: tarro exits 0" % run_name, "exit %d; see %s" % (code, run.path("console.txt")))
        runs[run_name] = run
    other = runs[name]
    with open(other.path("shell-trace.txt")) as f:
        trace = [line.rstrip("\n") for line in f]
    created = {"direct": "display.create kind=1 engine=4 gl=surfaceless",
               "gpu": "display.create kind=2 engine=3 gl=surfaceless"}[a.render_mode]
    c.expect(created in trace, "%s: the %s display context is made" % (a.render_mode, a.render_mode))
    c.expect(not any(line.startswith("display.fallback") for line in trace), "%s: no fallback" % a.render_mode)
    with open(os.path.join(soft_dir, "hashes.txt")) as f:
        soft_hashes = f.read().split()
    with open(other.path("hashes.txt")) as f:
        other_hashes = f.read().split()
    if a.render_mode == "direct":
        differing = [i + 1 for i, (x, y) in enumerate(zip(soft_hashes, other_hashes)) if x != y]
        c.expect(len(soft_hashes) == len(other_hashes) and not differing,
                 "%s: the frame hashes are the software run's, frame for frame" % a.render_mode,
                 "%d against %d frames; first differing frames %s" % (len(other_hashes), len(soft_hashes),
                                                                      differing[:5]))
        shots = {"menu": round_down(MENU_FRAME + 2 * FPS), "language-page": round_down(frames["language page"])}
        for what, frame in sorted(shots.items()):
            golden = os.path.join(a.golden, "%s-run1-%s.png" % (a.checks, what))
            made = other.frame_file(frame)
            c.expect(os.path.exists(made) and file_bytes(made) == file_bytes(golden),
                     "%s: the golden frame %s (frame %d)" % (a.render_mode, what, frame), made)
    else:
        check_repeat(c, other, runs[name + "-again"], "gpu")
        check_gpu_frames(c, a.frame_match, soft_dir, other, soft_hashes, other_hashes)
        check_unchanged(c, soft_dir, soft_data, other)
    print("%d checks, %d failed" % (c.count, len(c.failed)))
    return 1 if c.failed else 0


def check_gpu_frames(c, frame_match, soft_dir, gpu, soft_hashes, gpu_hashes):
    """The GPU run has the software run's frames: as many, each PNG file within the game frames' tolerance of
    its software twin (frame_match --game: every pixel within the frame tolerance's bounds, flat pixels within
    6 levels, where a faint edge seen by the GPU's four samples a pixel differs from the rasteriser's sixteen)."""
    c.expect(len(gpu_hashes) == len(soft_hashes), "gpu: the software run's frame count",
             "%d against %d frames" % (len(gpu_hashes), len(soft_hashes)))
    soft_files = repeat_check.frame_files(os.path.join(soft_dir, "frames"))
    gpu_files = repeat_check.frame_files(gpu.path("frames"))
    c.expect(sorted(gpu_files) == sorted(soft_files) and soft_files, "gpu: the software run's PNG frames",
             "frames only in one run: %s" % sorted(set(gpu_files) ^ set(soft_files))[:10])
    pairs = []
    for frame in sorted(set(gpu_files) & set(soft_files)):
        pairs += [gpu_files[frame], soft_files[frame]]
    out = subprocess.run([frame_match, "--game"] + pairs, capture_output=True, text=True) if pairs else None
    with open(gpu.path("frame-match.txt"), "w") as f:
        f.write(out.stdout + out.stderr if out else "")
    differ = [line for line in out.stdout.splitlines() if not line.startswith("match ")] if out else []
    c.expect(out is not None and out.returncode == 0,
             "gpu: %d PNG frames within the game frames' tolerance of the software run's" % (len(pairs) // 2),
             "%s%s; see %s" % (" | ".join(differ[:3]), out.stderr.strip() if out else "",
                               gpu.path("frame-match.txt")))


def check_unchanged(c, soft_dir, soft_data, gpu):
    """What scripts see is the software run's: console, sound record, WAV and the sandbox's files."""
    for what in ("console.txt", "sounds.txt", "sound.wav"):
        mine, theirs = gpu.path(what), os.path.join(soft_dir, what)
        c.expect(os.path.exists(mine) and os.path.exists(theirs) and file_bytes(mine) == file_bytes(theirs),
                 "gpu: the software run's %s" % what, "cmp %s %s" % (gpu.path(what), os.path.join(soft_dir, what)))
    c.expect(sandbox_digest(gpu.data) == sandbox_digest(soft_data),
             "gpu: the software run's saved data and score store", "%s against %s" % (gpu.data, soft_data))


if __name__ == "__main__":
    sys.exit(main())
