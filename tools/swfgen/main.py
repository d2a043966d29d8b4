"""swfgen: writes the game's bundle from the game's tables and its compiled blocks.

    python3 -m tools.swfgen.main --game-block game_block.abc --extension-block a.abc ... --out DIR
"""

import argparse
import sys

from tools.swfgen import bundle, swf


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv=None):
    parser = argparse.ArgumentParser(prog="swfgen")
    parser.add_argument("--game-block", required=True, help="the game's generated block file")
    parser.add_argument("--extension-block", action="append", default=[],
                        help="a generated block of the extension, in stub-lookup order (repeated)")
    parser.add_argument("--out", required=True, help="the folder that receives Ketto.app")
    args = parser.parse_args(argv)
    try:
        bundle.write_bundle(args.out, read(args.game_block), [read(p) for p in args.extension_block])
    except (OSError, swf.MovieError) as e:
        print("swfgen: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
