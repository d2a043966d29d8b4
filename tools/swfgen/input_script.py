"""Input scripts of the main program (`@<frame> down|move|up <finger> <x> <y>` lines) that play the game: taps
and drags at stage points, mapped to the view points of a device profile by the stage's show-all scaling; and
the demo that `make run` plays without a display, written next to the bundle from its layout."""

import os

from tools.swfgen import tables

STAGE_WIDTH = 320.0
STAGE_HEIGHT = 692.8
FPS = 60
# View points and screen pixels of the device profiles the scripts are written for.
PROFILES = {"iphone": ((375.0, 667.0), (750.0, 1334.0)), "iphone-plus": ((414.0, 736.0), (1242.0, 2208.0))}


def to_view(x, y, view):
    """Stage point to view point: show-all scales by the view's height and centres the stage."""
    scale = view[1] / STAGE_HEIGHT
    return (view[0] - STAGE_WIDTH * scale) / 2 + x * scale, (view[1] - STAGE_HEIGHT * scale) / 2 + y * scale


class Script:
    """The input script: one finger's taps and drags at stage points, frame by frame."""

    def __init__(self, view=PROFILES["iphone-plus"][0]):
        self.lines = []
        self.frame = 0
        self.view = view

    def _event(self, frame, phase, x, y):
        if frame < self.frame:
            raise ValueError("events out of order at frame %d" % frame)
        self.frame = frame
        vx, vy = to_view(x, y, self.view)
        self.lines.append("@%d %s 1 %.3f %.3f" % (frame, phase, vx, vy))

    def tap(self, frame, point):
        self._event(frame, "down", *point)
        self._event(frame + 2, "up", *point)
        return frame + 2

    def drag(self, frame, start, end, lift_frames=12, step=3.0, hold=2):
        """Press at start, wait for the lift (0.2 s), move a few pixels a frame, hold, release at end."""
        self._event(frame, "down", *start)
        f = frame + lift_frames
        dx, dy = end[0] - start[0], end[1] - start[1]
        steps = max(1, int(max(abs(dx), abs(dy)) / step + 0.999))
        for i in range(1, steps + 1):
            f += 1
            self._event(f, "move", start[0] + dx * i / steps, start[1] + dy * i / steps)
        f += hold
        self._event(f, "up", *end)
        return f

    def text(self):
        return "\n".join(self.lines) + "\n"


def centre(origin, size):
    return origin[0] + size[0] / 2, origin[1] + size[1] / 2


def quit_point(layout, screen):
    """The level moves the quit button left by the wide screen's margin (extraWidth, from the screen's pixels:
    (692.8 / (height / width) - 320) / 2)."""
    x, y, w, h = layout["quitBtn"]
    extra = (STAGE_HEIGHT / (screen[1] / screen[0]) - STAGE_WIDTH) * 0.5
    return x - extra + w / 2, y + h / 2


def demo(layout, profile="iphone"):
    """The demo of `make run`: the start, level 1 opened from the menu and solved (a piece laid over the other cuts
    the figure's hole), the win and its burst, level 2 opened, then the quit back to the menu. Returns the
    script and the frame it ends on."""
    view, screen = PROFILES[profile]
    kinds = tables.read_kinds()
    level = next(l for l in tables.read_levels() if l.number == 1)
    s = Script(view)
    f = s.tap(700, layout["bubble"])
    f += int(2.5 * FPS) + 90  # the level opens, its input 2 x 100 + 800 ms later
    for (name, x, y), (row, column) in zip(layout["levels"]["1"]["pieces"], level.solution):
        kind = kinds[tables.kind_of(name)]
        size = (kind.columns * tables.CELL, kind.rows * tables.CELL)
        f = s.drag(f, centre((x, y), size), centre(tables.stage_position(row, column), size)) + 40
    f += int(7.3 * FPS) + 80  # the win, then level 2 sets up
    f = s.tap(f, quit_point(layout, screen))
    return s, f + 5 * FPS


def write_demo(out_dir, layout):
    script, end = demo(layout)
    with open(os.path.join(out_dir, "demo-input.txt"), "w") as f:
        f.write(script.text())
    with open(os.path.join(out_dir, "demo-frames.txt"), "w") as f:
        f.write("%d\n" % end)
