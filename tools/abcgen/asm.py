"""The text assembler: one .abcasm file in, one ABC block out.

    python3 -m tools.abcgen.asm in.abcasm -o out.abc [--expect out.txt]

The language is described in README.md. The assembler parses the whole file
into the writer's model (interning pool entries in the order they are first
written in the text), resolves method and class references by label, computes
every body limit that the text leaves out, and serialises the block.
"""

import argparse
import sys
from dataclasses import dataclass, field
from typing import Dict, List, Optional

from . import constants as K
from . import encoding as E
from . import opcodes as O
from .code import CodeBuilder, CodeError, TrySpec, min_locals
from .syntax import (
    IDENT,
    SyntaxProblem,
    is_string,
    parse_double,
    parse_int,
    parse_name,
    parse_namespace,
    parse_string,
    parse_value,
    raw_index,
    split_top,
)
from .writer import AbcFile, ClassDef, Metadata, MethodInfo, MultinameEntry, NamespaceEntry, Script, Trait

EXPECT_PREFIX = "expect:"


class AsmError(Exception):
    def __init__(self, filename, line, message):
        super().__init__("%s:%d: %s" % (filename, line, message))
        self.filename, self.line, self.message = filename, line, message


@dataclass
class Ref:
    """A method or class named by label, resolved when the file is complete."""

    kind: str  # "method" or "class"
    label: str
    line: int


@dataclass
class MethodDef:
    label: str
    index: int
    line: int
    info: MethodInfo
    code: CodeBuilder
    flags: int = 0
    body: bool = True
    limits: Dict[str, int] = field(default_factory=dict)
    traits: List[Trait] = field(default_factory=list)
    default_code: Optional[List[str]] = None  # used when the block has no instruction
    has_code: bool = False


@dataclass
class ClassBlock:
    label: str
    index: int
    line: int
    cdef: ClassDef
    iinit: object = None
    cinit: object = None


@dataclass
class ScriptBlock:
    line: int
    script: Script
    init: object = None


@dataclass
class Result:
    abc: AbcFile
    data: bytes
    layout: Dict
    expect: List[str]


RAW_DIRECTIVES = (".byte", ".u30", ".u32", ".s32", ".varint", ".s24", ".d64", ".utf8", ".raw")


def expectations(text: str) -> List[str]:
    """The expected output lines of a test program: the text after every
    '; expect:' comment (one blank after the colon is dropped), in order."""
    out = []
    for line in text.splitlines():
        comment = _comment(line)
        if comment is None:
            continue
        body = comment[1:].lstrip()
        if body.startswith(EXPECT_PREFIX):
            rest = body[len(EXPECT_PREFIX) :]
            out.append(rest[1:] if rest.startswith(" ") else rest)
    return out


def _comment(line: str) -> Optional[str]:
    """The comment part of a line (from its ';'), or None."""
    quote = False
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == '"':
                quote = False
        elif c == '"':
            quote = True
        elif c == ";":
            return line[i:]
        i += 1
    return None


def _strip(line: str) -> str:
    comment = _comment(line)
    return (line if comment is None else line[: len(line) - len(comment)]).strip()


def raw_bytes(directive: str, args: List[str]) -> bytes:
    """Bytes of one raw directive (.byte, .u30, .u32, .s32, .varint, .s24, .d64, .utf8, .raw)."""
    out = bytearray()
    if directive == ".raw":
        hexdigits = "".join(args).replace(",", "").replace(" ", "")
        try:
            return bytes.fromhex(hexdigits)
        except ValueError:
            raise SyntaxProblem("bad hex bytes")
    if directive == ".varint":
        if len(args) not in (1, 2):
            raise SyntaxProblem(".varint VALUE [WIDTH]")
        return E.varint(parse_int(args[0]) & E.U32_MAX, parse_int(args[1]) if len(args) == 2 else 0)
    for a in args:
        if directive == ".byte":
            v = parse_int(a)
            if not -128 <= v <= 255:
                raise SyntaxProblem("byte out of range: %s" % a)
            out.append(v & 0xFF)
        elif directive == ".u30":
            out += E.u30(parse_int(a))
        elif directive == ".u32":
            out += E.u32(parse_int(a))
        elif directive == ".s32":
            out += E.s32(parse_int(a))
        elif directive == ".s24":
            out += E.s24(parse_int(a))
        elif directive == ".d64":
            out += E.d64(parse_double(a))
        elif directive == ".utf8":
            out += E.string(parse_string(a))
    return bytes(out)


class Assembler:
    def __init__(self, filename="<text>"):
        self.filename = filename
        self.abc = AbcFile()
        self.pool = self.abc.pool
        self.methods: List[MethodDef] = []
        self.method_labels: Dict[str, int] = {}
        self.classes: List[ClassBlock] = []
        self.class_labels: Dict[str, int] = {}
        self.scripts: List[ScriptBlock] = []
        self.extra_bodies: List[MethodDef] = []
        self.metadata_labels: Dict[str, int] = {}
        self.tail = bytearray()
        self.raw_only = False
        self.truncate: Optional[str] = None
        self.stack: List[object] = []  # open blocks, innermost last
        self.line = 0
        self.anon = 0

    # ---------------------------------------------------------------- errors
    def error(self, message, line=None):
        return AsmError(self.filename, self.line if line is None else line, message)

    # ---------------------------------------------------------------- references
    def method_ref(self, text: str):
        raw = raw_index(text)
        if raw is not None:
            return raw
        if not text:
            raise self.error("expected a method label")
        return Ref("method", text, self.line)

    def class_ref(self, text: str):
        raw = raw_index(text)
        if raw is not None:
            return raw
        return Ref("class", text, self.line)

    def resolve(self, value):
        if not isinstance(value, Ref):
            return value
        table = self.method_labels if value.kind == "method" else self.class_labels
        if value.label not in table:
            raise self.error("undefined %s %s" % (value.kind, value.label), value.line)
        return table[value.label]

    # ---------------------------------------------------------------- pool helpers
    def name_index(self, text: str) -> int:
        n = parse_name(text)
        return n if isinstance(n, int) else self.pool.multiname(n)

    def string_index(self, text: str) -> int:
        raw = raw_index(text)
        if raw is not None:
            return raw
        if text == "none":
            return 0
        if is_string(text):
            return self.pool.string(parse_string(text))
        if IDENT.match(text):
            return self.pool.string(text)
        raise self.error("expected a string: %s" % text)

    def ns_index(self, text: str) -> int:
        ns = parse_namespace(text)
        return ns if isinstance(ns, int) else self.pool.namespace(ns)

    # ---------------------------------------------------------------- blocks
    def new_method(self, label: Optional[str], name: Optional[str] = None) -> MethodDef:
        if label is None:
            self.anon += 1
            label = "$%d" % self.anon
        elif label in self.method_labels:
            raise self.error("method %s defined twice" % label)
        index = len(self.abc.methods)
        info = MethodInfo(return_type=0, name=0 if name is None else self.pool.string(name))
        self.abc.methods.append(info)
        m = MethodDef(label, index, self.line, info, CodeBuilder(self.pool.runtime_parts))
        self.methods.append(m)
        self.method_labels[label] = index
        return m

    # ---------------------------------------------------------------- entry
    def assemble(self, text: str) -> Result:
        for number, line in enumerate(text.splitlines(), 1):
            self.line = number
            stripped = _strip(line)
            if not stripped:
                continue
            try:
                self.statement(stripped)
            except (SyntaxProblem, E.EncodeError, CodeError) as e:
                raise self.error(str(e))
        if self.stack:
            raise self.error("block opened here is not closed with .end", self.stack[-1].line)
        return self.finish(expectations(text))

    def statement(self, text: str):
        top = self.stack[-1] if self.stack else None
        # Labels: "name:" alone or before an instruction.
        head, colon, rest = text.partition(":")
        if colon and IDENT.match(head) and not rest.startswith(":"):
            m = self.in_method()
            if m is None:
                raise self.error("label outside a method body")
            m.code.label(head, self.line)
            rest = rest.strip()
            if rest:
                self.statement(rest)
            return
        word, _, args = text.partition(" ")
        word, args = word.strip(), args.strip()
        if word == ".end":
            if not self.stack:
                raise self.error(".end without an open block")
            self.close(self.stack.pop())
            return
        if word in RAW_DIRECTIVES:
            data = raw_bytes(word, split_top(args, spaces=True))
            m = self.in_method()
            if m is not None:
                m.code.raw(data, self.line)
                m.has_code = True
            elif top is None:
                self.tail += data
            else:
                raise self.error("raw bytes belong in a method body or at the top level")
            return
        if word == ".method":
            label = args.split()[0] if args else None
            if not label:
                raise self.error(".method needs a label")
            m = self.new_method(label, label)
            self.stack.append(m)
            return
        implicit = isinstance(top, ScriptBlock) and (top.init is None or isinstance(top.init, MethodDef))
        if isinstance(top, MethodDef) or (implicit and word != ".trait"):
            if self.method_line(word, args):
                return
        if top is None:
            self.top_directive(word, args)
        elif isinstance(top, ClassBlock):
            self.class_directive(top, word, args)
        elif isinstance(top, ScriptBlock):
            self.script_directive(top, word, args)
        else:
            raise self.error("unknown directive or opcode: %s" % word)

    def in_method(self) -> Optional[MethodDef]:
        """The method whose code the current line adds to (a script block's
        implicit initializer counts)."""
        top = self.stack[-1] if self.stack else None
        if isinstance(top, MethodDef):
            return top
        if isinstance(top, ScriptBlock):
            if top.init is None:
                top.init = self.new_method(None)
                top.init.line = top.line
            return top.init if isinstance(top.init, MethodDef) else None
        return None

    # ---------------------------------------------------------------- top level
    def top_directive(self, word, args):
        a = split_top(args, commas=False, spaces=True)
        if word == ".version":
            if len(a) != 1:
                raise self.error(".version MAJOR.MINOR or .version WORD")
            if "." in a[0] and not a[0].lower().startswith("0x"):
                major, _, minor = a[0].partition(".")
                self.abc.version = AbcFile.version_word(parse_int(major), parse_int(minor))
            else:
                self.abc.version = parse_int(a[0]) & E.U32_MAX
        elif word == ".class":
            self.open_class(a)
        elif word == ".script":
            s = ScriptBlock(self.line, Script(init=0))
            if a:
                s.init = self.method_ref(a[0])
            self.stack.append(s)
            self.scripts.append(s)
        elif word == ".body":
            if len(a) != 1:
                raise self.error(".body METHOD")
            # index is a reference until the file is complete; the signature is the method's own.
            m = MethodDef(a[0], self.method_ref(a[0]), self.line, MethodInfo(), CodeBuilder(self.pool.runtime_parts))
            self.extra_bodies.append(m)
            self.stack.append(m)
        elif word == ".metadata":
            self.metadata(a)
        elif word == ".pool":
            self.pool_entry(a)
        elif word == ".truncate":
            if len(a) != 1:
                raise self.error(".truncate N | SECTION[+N|-N]")
            self.truncate = a[0]
        elif word == ".rawonly":
            self.raw_only = True
        else:
            raise self.error("unknown top-level directive: %s" % word)

    def metadata(self, a):
        if not a:
            raise self.error(".metadata NAME [KEY=VALUE | VALUE]...")
        name = a[0]
        items = []
        for item in a[1:]:
            key, eq, value = item.partition("=")
            if eq:
                items.append((self.string_index(key.strip()), self.string_index(value.strip())))
            else:
                items.append((0, self.string_index(item)))
        label = parse_string(name) if is_string(name) else name
        index = self.abc.add_metadata(Metadata(self.string_index(name), items))
        self.metadata_labels.setdefault(label, index)

    def pool_entry(self, a):
        """Appends one entry without interning: .pool int|uint|double|string VALUE,
        .pool namespace KIND NAME, .pool nsset NS..., .pool multiname KIND FIELD=VALUE...,
        .pool count TABLE N (the count written for a table)."""
        if not a:
            raise self.error(".pool TABLE ...")
        what, args = a[0], a[1:]
        p = self.pool
        if what == "count":
            if len(args) != 2 or args[0] not in p.TABLES:
                raise self.error(".pool count TABLE N, TABLE one of %s" % ", ".join(p.TABLES))
            p.count_overrides[args[0]] = parse_int(args[1])
        elif what in ("int", "uint", "double", "string") and len(args) == 1:
            value = {
                "int": parse_int,
                "uint": parse_int,
                "double": parse_double,
                "string": parse_string,
            }[what](args[0])
            p.append(what + "s", value)
        elif what == "namespace" and len(args) == 2:
            kind = K.NAMESPACE_KIND_BY_NAME.get(args[0])
            kind = parse_int(args[0]) if kind is None else kind
            p.append("namespaces", NamespaceEntry(kind, self.string_index(args[1])))
        elif what == "nsset":
            p.append("nssets", tuple(self.ns_index(x) for x in args))
        elif what == "multiname" and args:
            kind = parse_int(args[0])
            fields = {}
            for f in args[1:]:
                key, eq, value = f.partition("=")
                if not eq or key not in ("ns", "name", "nsset", "base", "params", "raw"):
                    raise self.error("multiname fields: ns= name= nsset= base= params=I,J raw=HEX")
                if key == "name":
                    fields[key] = self.string_index(value)
                elif key == "params":
                    fields[key] = tuple(parse_int(x) for x in value.split(",") if x)
                elif key == "raw":
                    fields[key] = bytes.fromhex(value)
                else:
                    fields[key] = parse_int(value)
            p.append("multinames", MultinameEntry(kind, **fields))
        else:
            raise self.error("bad .pool entry")

    # ---------------------------------------------------------------- classes
    def open_class(self, a):
        if not a:
            raise self.error(".class NAME [extends BASE] [implements I]... [sealed] [final] [interface] [protected NS]")
        label = a[0]
        if label in self.class_labels:
            raise self.error("class %s defined twice" % label)
        cdef = ClassDef(name=self.name_index(label))
        i = 1
        while i < len(a):
            word = a[i]
            needs_arg = word in ("extends", "implements", "protected", "flags")
            if needs_arg and i + 1 >= len(a):
                raise self.error("%s needs a value" % word)
            if word == "extends":
                cdef.super_name = self.name_index(a[i + 1])
            elif word == "implements":
                cdef.interfaces.extend(self.name_index(x) for x in split_top(a[i + 1]))
            elif word == "protected":
                cdef.flags |= K.CLASS_PROTECTED_NS
                cdef.protected_ns = self.ns_index(a[i + 1])
            elif word == "flags":
                cdef.flags |= parse_int(a[i + 1])
            elif word in ("sealed", "final", "interface"):
                cdef.flags |= {"sealed": K.CLASS_SEALED, "final": K.CLASS_FINAL, "interface": K.CLASS_INTERFACE}[word]
            else:
                raise self.error("unknown class attribute: %s" % word)
            i += 2 if needs_arg else 1
        index = self.abc.add_class(cdef)
        block = ClassBlock(label, index, self.line, cdef)
        self.class_labels[label] = index
        self.classes.append(block)
        self.stack.append(block)

    def class_directive(self, c: ClassBlock, word, args):
        a = split_top(args, commas=False, spaces=True)
        if word in (".iinit", ".cinit"):
            if a:
                target = self.method_ref(a[0])
            else:
                target = self.new_method(None)
                self.stack.append(target)
            setattr(c, word[1:], target)
        elif word == ".trait":
            c.cdef.itraits.append(self.trait(a, c.label))
        elif word == ".static":
            c.cdef.ctraits.append(self.trait(a, c.label))
        else:
            raise self.error("unknown class directive: %s" % word)

    def script_directive(self, s: ScriptBlock, word, args):
        a = split_top(args, commas=False, spaces=True)
        if word == ".trait":
            s.script.traits.append(self.trait(a, "script"))
        else:
            raise self.error("unknown script directive or opcode: %s" % word)

    # ---------------------------------------------------------------- traits
    def trait(self, a, owner) -> Trait:
        """.trait KIND NAME [REF] [type=T] [value=V] [slot=N|id=N|disp=N]
        [final] [override] [meta=M]... [attrs=N]; a method kind without REF
        opens an inline method block."""
        if len(a) < 2:
            raise self.error(".trait KIND NAME ...")
        kind_text, name_text = a[0], a[1]
        kind = K.TRAIT_KIND_BY_NAME.get(kind_text)
        if kind is None:
            kind = parse_int(kind_text)
        t = Trait(name=self.name_index(name_text), kind=kind)
        rest = a[2:]
        ref_text = None
        if rest and "=" not in rest[0] and rest[0] not in ("final", "override"):
            ref_text = rest.pop(0)
        for opt in rest:
            key, eq, value = opt.partition("=")
            if opt == "final":
                t.attrs |= K.ATTR_FINAL
            elif opt == "override":
                t.attrs |= K.ATTR_OVERRIDE
            elif key == "type" and eq:
                t.type_name = self.name_index(value)
            elif key == "value" and eq:
                t.value_index, t.value_kind = parse_value(value, self.pool)
            elif key in ("slot", "id") and eq:
                t.slot_id = parse_int(value)
            elif key == "disp" and eq:
                t.disp_id = parse_int(value)
            elif key == "meta" and eq:
                t.attrs |= K.ATTR_METADATA
                raw = raw_index(value)
                if raw is None:
                    label = parse_string(value) if is_string(value) else value
                    if label not in self.metadata_labels:
                        raise self.error("undefined metadata %s" % value)
                    raw = self.metadata_labels[label]
                t.metadata.append(raw)
            elif key == "attrs" and eq:
                t.attrs = parse_int(value)
            else:
                raise self.error("unknown trait option: %s" % opt)
        if kind in (K.TRAIT_METHOD, K.TRAIT_GETTER, K.TRAIT_SETTER, K.TRAIT_FUNCTION):
            if ref_text is None:
                m = self.new_method(None)
                self.stack.append(m)
                t.method = Ref("method", m.label, self.line)
            else:
                t.method = self.method_ref(ref_text)
        elif kind == K.TRAIT_CLASS:
            if ref_text is None:
                raise self.error("a class trait names its class")
            t.class_index = self.class_ref(ref_text)
        elif ref_text is not None:
            raise self.error("unexpected %s in a %s trait" % (ref_text, kind_text))
        return t

    # ---------------------------------------------------------------- method lines
    def method_line(self, word, args) -> bool:
        """Handles one line of a method block; False when it is not one."""
        m = self.in_method()
        a = split_top(args, commas=False, spaces=True)
        signature = (".param", ".returns", ".name", ".flags", ".native", ".nobody")
        if word in signature and m in self.extra_bodies:
            raise self.error("%s belongs to the method's own block, not to a .body" % word)
        if word == ".param":
            if not a:
                raise self.error(".param TYPE [NAME] [= VALUE]")
            m.info.param_types.append(self.name_index(a[0]))
            rest = a[1:]
            if rest and rest[0] != "=":
                m.info.param_names.append(self.string_index(rest.pop(0)))
            if rest:
                if rest[0] != "=" or len(rest) < 2:
                    raise self.error(".param TYPE [NAME] [= VALUE]")
                m.info.options.append(parse_value(" ".join(rest[1:]), self.pool))
            elif m.info.options:
                raise self.error("a parameter without default follows one with a default")
        elif word == ".returns":
            m.info.return_type = self.name_index(args)
        elif word == ".name":
            m.info.name = self.string_index(args)
        elif word == ".flags":
            for f in a:
                m.flags |= K.METHOD_FLAG_NAMES[f] if f in K.METHOD_FLAG_NAMES else parse_int(f)
        elif word == ".native":
            m.flags |= K.METHOD_NATIVE
            m.body = False
        elif word == ".nobody":
            m.body = False
        elif word in (".max_stack", ".locals", ".init_scope", ".max_scope"):
            m.limits[word[1:]] = parse_int(args)
        elif word == ".try":
            if not 3 <= len(a) <= 5:
                raise self.error(".try FROM TO TARGET [TYPE [NAME]]")
            targets = [parse_int(x) if x[0] in "-0123456789" else x for x in a[:3]]
            exc_type = self.name_index(a[3]) if len(a) > 3 else 0
            var_name = self.name_index(a[4]) if len(a) > 4 else 0
            m.code.add_try(TrySpec(*targets, exc_type=exc_type, var_name=var_name, line=self.line))
        elif word == ".trait":
            m.traits.append(self.trait(a, m.label))
        elif not word.startswith("."):
            self.instruction(m, word, args)
        else:
            return False
        return True

    def instruction(self, m: MethodDef, word, args):
        op = O.lookup(word)
        if op is None:
            raise self.error("unknown opcode: %s" % word)
        texts = split_top(args)
        if op.operands == ("switch",):
            if len(texts) == 2 and texts[1].startswith("[") and texts[1].endswith("]"):
                cases = split_top(texts[1][1:-1])
            else:
                cases = texts[1:]
            if not texts or not cases:
                raise self.error("lookupswitch DEFAULT, [CASE, ...]")
            operands = [(self.target(texts[0]), [self.target(c) for c in cases])]
        else:
            if len(texts) != len(op.operands):
                raise self.error("%s takes %d operand(s), got %d" % (op.name, len(op.operands), len(texts)))
            operands = [self.operand(op, kind, t) for kind, t in zip(op.operands, texts)]
        m.code.op(op, *operands, line=self.line)
        m.has_code = True

    def target(self, text):
        if text and (text[0] in "-+0123456789"):
            return parse_int(text)
        if not IDENT.match(text):
            raise self.error("expected a label or an offset: %s" % text)
        return text

    def operand(self, op, kind, text):
        raw = raw_index(text)
        if kind == "s24":
            return self.target(text)
        if kind == "multiname":
            return self.name_index(text)
        if kind == "string":
            return self.string_index(text)
        if kind == "namespace":
            return self.ns_index(text)
        if kind in ("int", "uint", "double"):
            if raw is not None:
                return raw
            if kind == "double":
                return self.pool.double(parse_double(text))
            return getattr(self.pool, kind)(parse_int(text))
        if kind == "method":
            return self.method_ref(text)
        if kind == "class":
            return self.class_ref(text)
        value = parse_int(text)
        if op.name == "pushshort":
            if not -32768 <= value <= 65535:
                raise self.error("pushshort operand out of range: %s" % text)
            value &= 0xFFFF
        return value

    # ---------------------------------------------------------------- closing
    def close(self, block):
        if isinstance(block, ClassBlock):
            self.default_initializers(block)
        elif isinstance(block, ScriptBlock) and block.init is None:
            block.init = self.new_method(None)
            block.init.default_code = ["returnvoid"]

    def default_initializers(self, c: ClassBlock):
        if c.iinit is None:
            m = self.new_method(None)
            if c.cdef.flags & K.CLASS_INTERFACE:
                m.body = False
            elif c.cdef.super_name:
                m.default_code = ["getlocal0", "pushscope", "getlocal0", "constructsuper 0", "returnvoid"]
            else:
                m.default_code = ["getlocal0", "pushscope", "returnvoid"]
            c.iinit = m
        if c.cinit is None:
            c.cinit = self.new_method(None)
            c.cinit.default_code = ["returnvoid"]

    def finish(self, expect) -> Result:
        def index_of(x):
            return x.index if isinstance(x, MethodDef) else self.resolve(x)

        for c in self.classes:
            c.cdef.iinit = index_of(c.iinit)
            c.cdef.cinit = index_of(c.cinit)
        for s in self.scripts:
            s.script.init = index_of(s.init)
            self.abc.add_script(s.script)
        all_traits = [t for c in self.classes for t in c.cdef.itraits + c.cdef.ctraits]
        all_traits += [t for s in self.scripts for t in s.script.traits]
        all_traits += [t for m in self.methods + self.extra_bodies for t in m.traits]
        for t in all_traits:
            t.method = self.resolve(t.method)
            t.class_index = self.resolve(t.class_index)
        for m in self.methods:
            m.info.flags |= m.flags
            m.info.with_flags()
        for m in self.methods + self.extra_bodies:
            if m.body or m in self.extra_bodies:
                self.abc.add_body(self.build_body(m))
        if self.raw_only:
            data, layout = bytes(self.tail), {}
        else:
            try:
                data, layout = self.abc.serialize_with_layout()
            except E.EncodeError as e:
                raise self.error("cannot write the block: %s" % e, 0)
            data += bytes(self.tail)
        if self.truncate is not None:
            try:
                data = data[: self.truncation_point(self.truncate, data, layout)]
            except SyntaxProblem:
                raise self.error(".truncate needs a byte count or one of the sections %s" % ", ".join(layout), 0)
        return Result(self.abc, data, layout, expect)

    def build_body(self, m: MethodDef):
        self.line = m.line
        for item in m.code.items:
            ops = getattr(item, "operands", None)
            if ops is not None:
                item.operands = [self.resolve(v) for v in ops]
        if not m.has_code and m.default_code:
            for text in m.default_code:
                word, _, args = text.partition(" ")
                self.instruction(m, word, args)
        if isinstance(m.index, Ref):
            m.index = self.resolve(m.index)
        info = self.abc.methods[m.index] if 0 <= m.index < len(self.abc.methods) else MethodInfo()
        lim = m.limits
        try:
            return m.code.body(
                m.index,
                min_locals=min_locals(len(info.param_types), info.flags),
                max_stack=lim.get("max_stack"),
                local_count=lim.get("locals"),
                init_scope_depth=lim.get("init_scope", 0),
                max_scope_depth=lim.get("max_scope"),
                traits=m.traits,
            )
        except CodeError as e:
            raise self.error("in method %s: %s" % (m.label, e.message), e.line or m.line)

    def truncation_point(self, spec: str, data: bytes, layout) -> int:
        for sign in ("+", "-"):
            name, found, amount = spec.partition(sign)
            if found and name in layout:
                delta = parse_int(amount)
                return layout[name][1] + (delta if sign == "+" else -delta)
        if spec in layout:
            return layout[spec][1]
        n = parse_int(spec)
        return len(data) + n if n < 0 else n


def assemble_text(text: str, filename: str = "<text>") -> Result:
    return Assembler(filename).assemble(text)


def assemble_file(path: str) -> Result:
    with open(path, encoding="utf-8") as f:
        return assemble_text(f.read(), path)


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(prog="python3 -m tools.abcgen.asm", description="Assemble one ABC block.")
    ap.add_argument("input")
    ap.add_argument("-o", "--output", required=True)
    ap.add_argument("--expect", help="also write the '; expect:' lines to this file")
    args = ap.parse_args(argv)
    try:
        result = assemble_file(args.input)
    except (AsmError, OSError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    try:
        with open(args.output, "wb") as f:
            f.write(result.data)
        if args.expect:
            with open(args.expect, "w", encoding="utf-8") as f:
                f.write("".join(line + "\n" for line in result.expect))
    except OSError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
