"""The play logic's tables as C++, written from the game's tables (game/data) as the movie is: the piece kinds
in the order the play logic tests them (name, corner points, cell mask) and the levels (frame, piece instance
names in the order the frame hands them over, answer). `python3 -m tools.swfgen.play_tables OUT.h`."""

import sys

from tools.abcgen.optable import write_if_changed
from tools.swfgen import tables


def cxx_text(text):
    return '"%s"' % text


def write(out_path, data_dir=tables.DATA_DIR):
    kinds = tables.read_kinds(data_dir)
    levels = tables.read_levels(data_dir)
    lines = [
        "// Written by tools/swfgen/play_tables.py from game/data; not to be edited.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace game::play_tables {",
        "",
        "struct Corner {",
        "  int32_t x, y;",
        "};",
        "",
        "struct PieceKind {",
        "  const char* name;",
        "  const Corner* corners;",
        "  uint32_t cornerCount;",
        "  const int32_t* mask;  // one value per cell of the box, row by row",
        "  uint32_t maskCount;",
        "};",
        "",
        "struct Level {",
        "  int32_t frame;",
        "  const char* const* pieces;  // instance names, in the order the frame hands them over",
        "  uint32_t pieceCount;",
        "  const char* answer;",
        "};",
        "",
    ]
    for i, kind in enumerate(kinds.values()):
        lines.append("inline constexpr Corner kCorners%d[] = {%s};" % (
            i, ", ".join("{%d, %d}" % p for p in kind.corners)))
        lines.append("inline constexpr int32_t kMask%d[] = {%s};" % (i, ", ".join(str(v) for v in kind.mask)))
    lines.append("")
    lines.append("inline constexpr PieceKind kKinds[] = {")
    for i, kind in enumerate(kinds.values()):
        lines.append("    {%s, kCorners%d, %d, kMask%d, %d}," % (cxx_text(kind.name), i, len(kind.corners), i,
                                                               len(kind.mask)))
    lines.append("};")
    lines.append("")
    for level in levels:
        lines.append("inline constexpr const char* kPieces%d[] = {%s};" % (
            level.number, ", ".join(cxx_text(p) for p in level.pieces)))
    lines.append("")
    lines.append("// Level n at index n - 1.")
    lines.append("inline constexpr Level kLevels[] = {")
    for level in levels:
        lines.append("    {%d, kPieces%d, %d, %s}," % (level.frame, level.number, len(level.pieces),
                                                       cxx_text(level.answer)))
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace game::play_tables")
    write_if_changed(out_path, "\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python3 -m tools.swfgen.play_tables OUT.h")
    write(sys.argv[1])
