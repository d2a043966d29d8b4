"""The library generator: declarations in, block and C++ out.

    python3 -m tools.abcgen.gen --decl DIR --out DIR --name LIB [--import DIR]... [--glue HEADER]...

--decl      the library's *.asd files: every one in the folder and its subfolders, in the order of the folder's
            scripts.order file, else by relative path
--import    declarations of libraries this one builds on (bases, Object, Class): laid out, not written
--glue      a header the tables include for the complete native class types named in [native(...)]
--name      the library's name: the C++ namespace and the file prefix
--script-per-file  one script per declaration file (files in that order, the last one the entry script),
            its definitions and classes in declaration order; without it one script holds everything
--block-per-file  one block, record, id header and fallbacks per declaration file, named LIB_<path> (the
            file's path in the folder without ".asd", '/' as '_'); the folder's other files are laid out as
            imports of each
--no-natives  no native table: a native method is an error (a block bound through its record alone)
--compiled-only  no bytecode: a left-out constructor is base_ctor(), a class initializer empty(), a script
            initializer the shared creation of its classes; an assembler body is an error

Writes <out>/<LIB>.abc, <LIB>_ids.h, <LIB>_natives.h, <LIB>_abc.cpp, <LIB>_tables.cpp, <LIB>_fallbacks.cpp;
a file whose content is unchanged is not rewritten (its time stamp stays), so the build recompiles only what
changed; the build rule tracks a stamp of its own. Errors name the declaration file and line and exit with
status 1, leaving the outputs as they were.
"""

import argparse
import os
import re
import sys
from typing import Dict, List

from .build import build
from .decl import DeclError, load_dir
from .emit_cpp import Emitter
from .library import Library

OUTPUT_SUFFIXES = (".abc", "_ids.h", "_natives.h", "_fallbacks.h", "_abc.cpp", "_tables.cpp", "_fallbacks.cpp")


def generate(decl_dir: str, name: str, imports: List[str] = (), glue: List[str] = (), script_per_file: bool = False,
             native_namespace: str = "korvex", types: List[str] = (), parts: int = 1,
             generic_glue: bool = False, compiled_only: bool = False, block_per_file: bool = False,
             no_natives: bool = False) -> Dict[str, bytes]:
    """File name -> content for one library; raises DeclError."""
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        raise DeclError(name, 0, "a library name is a C++ identifier")
    files = load_dir(decl_dir)
    if not files:
        raise DeclError(decl_dir, 0, "no *.asd declaration files")
    imported = [f for d in imports for f in load_dir(d)]
    if not block_per_file:
        lib = Library(files, imported, name, script_per_file)
        built = build(lib, compiled_only, no_natives)
        return Emitter(lib, built, name, glue, native_namespace, types, parts, generic_glue).files()
    out: Dict[str, bytes] = {}
    for f in files:
        if f.placeholder:
            raise DeclError(f.filename, 0, "a library of one block per file has no reserved class indices")
        block = block_name(name, decl_dir, f.filename)
        others = [g for g in files if g is not f]
        lib = Library([f], others + imported, block, script_per_file)
        built = build(lib, compiled_only, no_natives)
        out.update(Emitter(lib, built, block, glue, native_namespace, types, parts, generic_glue).files())
    return out


def block_name(name: str, decl_dir: str, filename: str) -> str:
    """LIB_<path>: the declaration file's path in the folder, without ".asd", its '/' as '_'."""
    rel = os.path.relpath(filename, decl_dir).replace(os.sep, "/")
    block = name + "_" + rel[: -len(".asd")].replace("/", "_")
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", block):
        raise DeclError(filename, 0, "the block name %s is not a C++ identifier" % block)
    return block


def write_outputs(out_dir: str, outputs: Dict[str, bytes]):
    os.makedirs(out_dir, exist_ok=True)
    for fname, content in sorted(outputs.items()):
        path = os.path.join(out_dir, fname)
        try:
            with open(path, "rb") as f:
                if f.read() == content:
                    continue
        except OSError:
            pass
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(content)
        os.replace(tmp, path)


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(prog="python3 -m tools.abcgen.gen", description="Generate a script library")
    ap.add_argument("--decl", required=True, help="folder of the library's *.asd declaration files (and subfolders)")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--name", required=True, help="library name (C++ namespace and file prefix)")
    ap.add_argument("--import", dest="imports", action="append", default=[], help="declarations of a library this one builds on")
    ap.add_argument("--glue", action="append", default=[], help="header with the native class types")
    ap.add_argument("--script-per-file", action="store_true", help="one script per declaration file, in file order")
    ap.add_argument("--native-namespace", default="korvex", help="C++ namespace of the [native] type names written without one")
    ap.add_argument("--generic-glue", action="store_true", help="native classes without a construct rule get the generic class glue too")
    ap.add_argument("--parts", type=int, default=1, help="spread thunks, adapters and fallbacks over N files LIB_part_K.cpp")
    ap.add_argument("--compiled-only", action="store_true", help="a library without bytecode: default bodies are shared compiled bodies, assembler bodies are errors")
    ap.add_argument("--block-per-file", action="store_true", help="one block per declaration file, named LIB_<path>")
    ap.add_argument("--no-natives", action="store_true", help="no native table: a native method is an error")
    ap.add_argument("--types", action="append", default=[], help="header declaring the native namespace's type names (no forward declarations then)")
    args = ap.parse_args(argv)
    try:
        if not 1 <= args.parts <= 64:
            raise DeclError("--parts", 0, "a library is written in 1 to 64 parts")
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*", args.native_namespace):
            raise DeclError(args.native_namespace, 0, "a native namespace is a C++ namespace name")
        outputs = generate(args.decl, args.name, args.imports, args.glue, args.script_per_file, args.native_namespace, args.types, args.parts, args.generic_glue, args.compiled_only, args.block_per_file, args.no_natives)
        write_outputs(args.out, outputs)
    except DeclError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("error: cannot write %s: %s" % (e.filename or args.out, e.strerror), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
