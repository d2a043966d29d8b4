"""The game's tables (game/data): the piece kinds, the levels and their solutions, read once; and the pattern
the play logic computes from pieces lying on the grid, to check that the tables agree."""

from dataclasses import dataclass
import math
import os

from tools.swfgen import swf

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA_DIR = os.path.join(ROOT, "game", "data")

CELL = 20
GRID_COLUMNS = 14
GRID_ROWS = 14
GRID_LEFT, GRID_TOP = 20, 240
BOARD_CENTRE = (160, 420)
BOARD_RADIUS = 152.4


def read_tsv(path):
    """Rows of a tab-separated file, without its '#' comment lines."""
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]


@dataclass(frozen=True)
class Kind:
    name: str
    corners: tuple  # (x, y) pixels from the box's top-left
    columns: int
    rows: int
    mask: tuple  # one value per cell, row by row
    shape: str


@dataclass(frozen=True)
class Level:
    number: int
    frame: int
    pieces: tuple  # instance names
    answer: str
    solution: tuple  # (row, column) of each piece


def kind_of(instance):
    """The kind of an instance name: the part before the first "x"."""
    return instance.split("x")[0]


def read_kinds(data_dir=DATA_DIR):
    kinds = {}
    for name, corners, columns, rows, mask, shape in read_tsv(os.path.join(data_dir, "pieces.tsv")):
        cells = tuple(int(d, 16) for d in mask.replace("/", ""))
        kind = Kind(name, tuple(tuple(int(v) for v in p.split(",")) for p in corners.split()), int(columns),
                    int(rows), cells, shape)
        if len(cells) != kind.columns * kind.rows or any(len(r) != kind.columns for r in mask.split("/")):
            raise swf.MovieError("piece %s: mask %s is not %d x %d" % (name, mask, kind.columns, kind.rows))
        kinds[name] = kind
    return kinds


def read_levels(data_dir=DATA_DIR):
    solutions = {int(level): tuple(tuple(int(v) for v in cell.split(",")) for cell in cells.split())
                 for level, cells in read_tsv(os.path.join(data_dir, "solutions.tsv"))}
    levels = []
    for number, frame, pieces, answer in read_tsv(os.path.join(data_dir, "levels.tsv")):
        number = int(number)
        pieces = tuple(pieces.split(","))
        solution = solutions.get(number, ())
        if len(solution) != len(pieces):
            raise swf.MovieError("level %d: %d pieces, %d cells in its solution" % (number, len(pieces),
                                                                                   len(solution)))
        levels.append(Level(number, int(frame), pieces, answer, solution))
    return levels


def stage_position(row, column):
    return GRID_LEFT + CELL * column, GRID_TOP + CELL * row


def js_round(v):
    """Math.round of the script: halves upwards."""
    return math.floor(v + 0.5)


def placements(level, kinds, dy=0):
    """(kind, x, y) of a level's pieces at their solution's cells, moved down by dy pixels."""
    out = []
    for instance, (row, column) in zip(level.pieces, level.solution):
        kind = kinds.get(kind_of(instance))
        if kind is None:
            raise swf.MovieError("level %d: %s is of no known kind" % (level.number, instance))
        x, y = stage_position(row, column)
        out.append((kind, x, y + dy))
    return out


def grid(placed):
    """The grid's cell values of pieces lying at stage positions: placed is (kind, x, y) triples. Each mask cell
    j goes to grid index c0 + r0 * 14 + j + (14 - columns) * floor(j / columns); the values combine by
    exclusive or."""
    grid = [0] * (GRID_COLUMNS * GRID_ROWS)
    for kind, x, y in placed:
        c0 = js_round((x - GRID_LEFT) / CELL)
        r0 = js_round((y - GRID_TOP) / CELL)
        for j, value in enumerate(kind.mask):
            k = c0 + r0 * GRID_COLUMNS + j + (GRID_COLUMNS - kind.columns) * (j // kind.columns)
            if k < 0:
                continue
            if k >= len(grid):
                grid.extend([0] * (k + 1 - len(grid)))
            grid[k] ^= value
    return grid


def pattern(placed):
    """The pattern string: the grid's hex digits cut to the first and last non-zero digit."""
    digits = "".join("%x" % v for v in grid(placed))
    cut = digits.strip("0")
    return cut if cut else digits[:195]


def distance(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


def check(kinds, levels):
    """The tables' own contract: every piece of a level is of a known kind, and its solution's placements give
    its answer, lie on the board and do so one row higher too. Raises MovieError on the first fault."""
    for level in levels:
        for (kind, x, y), instance in zip(placements(level, kinds), level.pieces):
            for cx, cy in kind.corners:
                if distance((x + cx, y + cy), BOARD_CENTRE) > BOARD_RADIUS:
                    raise swf.MovieError("level %d: corner (%d, %d) of %s off the board" % (
                        level.number, x + cx, y + cy, instance))
        for dy in (0, -CELL):
            got = pattern(placements(level, kinds, dy))
            if got != level.answer:
                raise swf.MovieError("level %d: the solution gives %s, the answer is %s" % (level.number, got,
                                                                                          level.answer))
