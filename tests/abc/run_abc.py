"""Runs one VM test program: assembles the .abcasm file, runs it with vmrun and compares standard output
with the file's '; expect:' lines and the exit status with its '; status: N' line (0 without one).
A '; vmrun: ARGS' line gives vmrun's options; '; output: tail' compares the expected lines with the end of
standard output only (for programs whose failing verification first prints its trace); '; mask: REGEX'
replaces every match in standard output by '#' before the comparison (object addresses in traces);
'; compare: ARGS' runs the program once more with those options (a debugger attached, which runs the
interpreter's generic handlers) and requires the same standard output and exit status.

    python3 tests/abc/run_abc.py --vmrun PATH --work DIR file.abcasm
"""

import argparse
import os
import re
import shlex
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, ROOT)

from tools.abcgen import asm  # noqa: E402


def directive(text: str, key: str):
    for line in text.splitlines():
        s = line.strip()
        if s.startswith(";") and s[1:].lstrip().startswith(key + ":"):
            return s[1:].lstrip()[len(key) + 1 :].strip()
    return None


def main(argv=None) -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--vmrun", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("file")
    args = ap.parse_args(argv)
    with open(args.file, encoding="utf-8") as f:
        text = f.read()
    os.makedirs(args.work, exist_ok=True)
    block = os.path.join(args.work, os.path.splitext(os.path.basename(args.file))[0] + ".abc")
    built = subprocess.run([sys.executable, "-m", "tools.abcgen.asm", args.file, "-o", block], cwd=ROOT,
                           capture_output=True, text=True)
    if built.returncode != 0:
        print("assembling failed:\n" + built.stderr)
        return 1
    options = shlex.split(directive(text, "vmrun") or "")
    status = int(directive(text, "status") or "0")
    try:
        ran = subprocess.run([args.vmrun] + options + [block], capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        print("vmrun did not finish in 120 s")
        return 1
    compare = directive(text, "compare")
    if compare is not None:
        try:
            again = subprocess.run([args.vmrun] + shlex.split(compare) + options + [block], capture_output=True,
                                   text=True, timeout=120)
        except subprocess.TimeoutExpired:
            print("vmrun %s did not finish in 120 s" % compare)
            return 1
        if (again.stdout, again.returncode) != (ran.stdout, ran.returncode):
            print("with %s, standard output or exit status differs\n--- got\n%s--- with %s (status %d)\n%s"
                  % (compare, ran.stdout, compare, again.returncode, again.stdout))
            return 1
    want = asm.expectations(text)
    got = ran.stdout.splitlines()
    mask = directive(text, "mask")
    if mask:
        got = [re.sub(mask, "#", line) for line in got]
    if directive(text, "output") == "tail" and len(got) > len(want):
        got = got[len(got) - len(want) :]
    ok = True
    if got != want:
        ok = False
        print("standard output differs\n--- expected\n" + "\n".join(want) + "\n--- got\n" + "\n".join(got))
    if ran.returncode != status:
        ok = False
        print("exit status %d, expected %d" % (ran.returncode, status))
    if not ok and ran.stderr:
        print("--- standard error\n" + ran.stderr)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
