"""The declaration language (`*.asd`): what a script library declares, without
method bodies. Parsing gives a `DeclFile` per file; `load_dir` reads every
`*.asd` of a folder and its subfolders, in the order of the folder's
`scripts.order` file or else by relative path. Nothing here looks across
files: names are resolved by `library.py`.

    package vexil.utils {
        import vexil.events.EventDispatcher;
        namespace AS3 = "http://example.org/AS3";

        [native(cls="TimerClass", instance="TimerObject", methods="auto", construct="check")]
        [index(7)]
        [Event(name="timer", type="vexil.events.TimerEvent")]
        public dynamic class Timer extends EventDispatcher implements IEventDispatcher {
            public var delay:Number = 0;
            public static const MAX:int = 10;
            [API(667)] [Version("10.1")]
            public static const LATE = 1;                   // untyped constant
            [API(662, 663)]
            public native function get memory():Object;     // visible from either API number
            public native function start(count:int = 1, ...rest):void;
            public function get running():Boolean;          // compiled method
            public function get idle():Boolean = forward(running);   // a shared body
            AS3 native function set repeatCount(v:int):void;
            public function reset():int {                   // body in assembler text
                pushbyte 0
                returnvalue
            }
            public native function Timer(delay:Number);     // the constructor
        }
        public native function print(...s):void;
    }

`native` marks a method bound through the native method table; a method with
neither `native` nor a body is compiled (its C++ function is declared by the
generator, unless `= routine(operands)` gives it a shared body: shared.py); a
`{ ... }` body holds assembler lines (tools/abcgen/asm.py syntax) up to a line
that is `}` alone.
"""

import os
import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple


# The names of the declarations that are no traits: a class's compiled class initializer, a script's
# compiled initializer, and the namespace word of function bodies a class makes closures of.
CLASS_INIT = "$cinit"
SCRIPT_INIT = "$init"
CLOSURE_NS = "closure"

# API numbers of [API(N)] metadata: N - API_FIRST is the version that a name's namespace carries.
API_FIRST = 660
API_COUNT = 79

# [Version("x")]: the older form of an API mark, by the API number each release name stands for.
VERSION_APIS = {"10": 662, "10.0.32": 665, "10.1": 667, "tarro2.0": 668}

# Declared metadata: written into the block on the definition's trait, where describeType finds it.
# [native], [index], [API], [Version], [arguments], [cppcall], [activation] and [late] are read by the generator
# and never written.
DECLARED_METADATA = ("Event", "Inspectable", "Exclude", "ExcludeClass", "Deprecated", "ArrayElementType")

# The construct rules of [native(construct=...)]: "override" and "instance" for classes whose class object
# constructs by itself, the rest as the class glue and the manifest flags apply them (emit_cpp.py).
CONSTRUCT_RULES = ("override", "instance", "none", "native", "check", "abstract", "abstract-restricted", "restricted-check")

# The routines a member may share in place of a body of its own (`= routine(operands...)` after its
# signature), as vm/exec/shared_bodies.h names them.
SHARED_ROUTINES = ("empty", "base_ctor", "shell_ctor", "forward", "field_get", "field_set", "event_ctor", "event_clone", "event_toString")
# The fixed answer of an inert member, and the constructor that assigns its parameters through the setters.
SHARED_ROUTINES += ("inert", "assign_ctor")
# An operation passed to a generic native (the operation number, then the member's own arguments).
SHARED_ROUTINES += ("invoke_forward",)
# A member a class refuses (IllegalOperationError with the id), and one that runs a check and then the
# inherited member.
SHARED_ROUTINES += ("refuse", "guarded")

# The package-level word of what a block's compiled code needs from outside it (names, texts, dependents).
USES = "uses"

# The file beside the declarations that lists the library's files in block order.
ORDER_FILE = "scripts.order"

# The order file's word for a class index that no script defines (a placeholder class takes it).
RESERVED = "reserved"


class DeclError(Exception):
    def __init__(self, filename, line, message):
        super().__init__("%s:%d: %s" % (filename, line, message))
        self.filename, self.line, self.message = filename, line, message


# --------------------------------------------------------------------------
# The model.


@dataclass
class Value:
    """A constant: kind is int, double, string, true, false, null, undefined, namespace (a URI)."""

    kind: str
    value: object = None
    line: int = 0


@dataclass
class Param:
    name: str
    type: Optional[str]  # None: untyped (the any type)
    default: Optional[Value] = None
    line: int = 0


@dataclass
class SharedArg:
    """An operand of a shared body. form: value (a literal), name (a parameter, field, member or class),
    get / set (an accessor through the method table), super (the base class's getter), base (the base
    constructor's arguments: args), pair (an event constructor's target = source: args), if (a parameter
    that assign_ctor assigns only when its value converts to true)."""

    form: str
    line: int
    name: Optional[str] = None
    value: Optional[Value] = None
    args: List["SharedArg"] = field(default_factory=list)


@dataclass
class SharedDecl:
    """`= routine(operands...)`: the shared body a member is declared with."""

    routine: str
    args: List[SharedArg]
    line: int


@dataclass
class Member:
    kind: str  # var, const, method, getter, setter, constructor
    name: str
    ns: str  # public, private, protected, internal or a declared namespace's name
    line: int
    static: bool = False
    native: bool = False
    override: bool = False
    final: bool = False
    type: Optional[str] = None  # slot type or return type; None: untyped
    value: Optional[Value] = None
    params: List[Param] = field(default_factory=list)
    rest: Optional[str] = None  # name of the rest parameter
    body: Optional[List[Tuple[int, str]]] = None  # assembler lines (line number, text)
    shared: Optional[SharedDecl] = None  # `= routine(...)`: a shared compiled body
    arguments: bool = False  # [arguments]: the method receives every argument passed (arguments object)
    cppcall: bool = False  # [cppcall]: native code calls the method directly
    api: Optional[int] = None  # [API(N)]: visible only to content of API number N or later
    api_also: Optional[int] = None  # [API(N, M)]: the second API number the name is visible from
    meta: List["MetaDecl"] = field(default_factory=list)  # declared metadata, written into the block
    # [activation(x="T", ...)]: a compiled method's activation object, its variables (name, type or None
    # for `*`) in slot order; the block carries them in an empty-code body of the method.
    activation: Optional[List[Tuple[str, Optional[str]]]] = None
    # [late("x", ...)]: names the member's code reads, sets or calls late-bound, as code inside its class
    # sees them (its private namespace, the public one and its package's).
    late: List[str] = field(default_factory=list)


@dataclass
class MetaDecl:
    """A declared metadata entry: its name and its (key or None, value) items."""

    name: str
    items: List[Tuple[Optional[str], str]]
    line: int = 0


@dataclass
class ClassDecl:
    name: str
    package: str
    visibility: str  # public or internal
    line: int
    filename: str
    base: Optional[str] = None
    interfaces: List[str] = field(default_factory=list)
    interface: bool = False
    final: bool = False
    dynamic: bool = False
    native: Dict[str, str] = field(default_factory=dict)
    pin: Optional[int] = None
    members: List[Member] = field(default_factory=list)
    constructor: Optional[Member] = None
    imports: List[str] = field(default_factory=list)
    # Function bodies the class creates as closures (`closure function f(...)`): methods of the block
    # without a trait.
    closures: List[Member] = field(default_factory=list)
    # `static function $cinit():void`: the class initializer written as a compiled method (or a body).
    class_init: Optional[Member] = None
    api: Optional[int] = None  # [API(N)] or [Version("x")]: the class's name is visible from API N on
    api_also: Optional[int] = None  # always None: a class takes one API number
    meta: List[MetaDecl] = field(default_factory=list)
    # A reserved class index: an internal, memberless class that no script defines ("reserved" in the
    # order file), so that the indices after it keep their places.
    placeholder: bool = False


@dataclass
class NamespaceDecl:
    name: str
    uri: str
    package: str
    line: int
    filename: str


@dataclass
class DeclFile:
    filename: str
    classes: List[ClassDecl] = field(default_factory=list)
    functions: List[Member] = field(default_factory=list)  # package-level members (any kind)
    function_packages: List[str] = field(default_factory=list)  # package of each package-level member
    function_imports: List[List[str]] = field(default_factory=list)
    namespaces: List[NamespaceDecl] = field(default_factory=list)
    # `function $init():void` at package level: the script initializer written as a compiled method.
    script_init: Optional[Member] = None
    # A "reserved" line of the order file: one placeholder class and no script.
    placeholder: bool = False
    # `uses name a.b.C;` / `uses name x;`: names that the library's compiled code works on (classes and
    # functions of other libraries, property names), interned into the block's pool: (package, local, line).
    uses_names: List[Tuple[str, str, int]] = field(default_factory=list)
    # `uses string label = "text";`: texts of the compiled code (traces, error messages): (label, text, line).
    uses_strings: List[Tuple[str, str, int]] = field(default_factory=list)
    # `uses dependent LIB;`: the records this block's record names as its dependents (library names).
    dependents: List[Tuple[str, int]] = field(default_factory=list)


# --------------------------------------------------------------------------
# Tokens.

TOKEN = re.compile(
    r"""(?P<ws>[ \t\r]+)
      | (?P<nl>\n)
      | (?P<lcomment>//[^\n]*)
      | (?P<bcomment>/\*.*?\*/)
      | (?P<string>"(?:[^"\\\n]|\\.)*")
      | (?P<number>-?(?:0[xX][0-9a-fA-F]+|(?:\d+\.?\d*(?:[eE][-+]?\d+)?)|\.\d+(?:[eE][-+]?\d+)?))
      | (?P<ident>[A-Za-z_$][A-Za-z0-9_$]*)
      | (?P<op>\.\.\.|\.<|::|[{}()\[\];:,=.*<>-])
    """,
    re.X | re.S,
)

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", '"': '"', "\\": "\\"}


@dataclass
class Tok:
    kind: str
    text: str
    line: int
    end: int  # offset after the token


def _unescape(body: str, filename: str, line: int) -> str:
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n in ESCAPES:
            out.append(ESCAPES[n])
            i += 2
        elif n == "u" and re.fullmatch(r"[0-9a-fA-F]{4}", body[i + 2 : i + 6] or ""):
            out.append(chr(int(body[i + 2 : i + 6], 16)))
            i += 6
        else:
            raise DeclError(filename, line, "unknown escape \\%s in a string" % n)
    return "".join(out)


NAMESPACE_WORDS = ("public", "private", "protected", "internal")
MODIFIERS = ("static", "native", "override", "final", "dynamic")
BUILTIN_ONLY_TYPES = ("void",)


class Parser:
    def __init__(self, text: str, filename: str):
        self.text = text
        self.filename = filename
        self.pos = 0
        self.line = 1
        self.peeked: Optional[Tok] = None

    def error(self, message, line=None):
        return DeclError(self.filename, self.line if line is None else line, message)

    # ---------------------------------------------------------------- lexing
    def _scan(self) -> Tok:
        while True:
            if self.pos >= len(self.text):
                return Tok("eof", "", self.line, self.pos)
            m = TOKEN.match(self.text, self.pos)
            if not m:
                raise self.error("unexpected character %r" % self.text[self.pos])
            kind, text = m.lastgroup, m.group()
            start_line = self.line
            self.line += text.count("\n")
            self.pos = m.end()
            if kind in ("ws", "nl", "lcomment", "bcomment"):
                continue
            if kind == "string":
                text = _unescape(text[1:-1], self.filename, start_line)
            return Tok(kind, text, start_line, self.pos)

    def peek(self) -> Tok:
        if self.peeked is None:
            self.peeked = self._scan()
        return self.peeked

    def next(self) -> Tok:
        t = self.peek()
        self.peeked = None
        return t

    def accept(self, text: str) -> Optional[Tok]:
        t = self.peek()
        if t.kind in ("op", "ident") and t.text == text:
            return self.next()
        return None

    def expect(self, text: str) -> Tok:
        t = self.next()
        if t.kind not in ("op", "ident") or t.text != text:
            raise self.error("expected '%s', found %s" % (text, self.describe(t)), t.line)
        return t

    def ident(self, what="a name") -> Tok:
        t = self.next()
        if t.kind != "ident":
            raise self.error("expected %s, found %s" % (what, self.describe(t)), t.line)
        return t

    @staticmethod
    def describe(t: Tok) -> str:
        if t.kind == "eof":
            return "the end of the file"
        if t.kind == "string":
            return "a string"
        return "'%s'" % t.text

    def dotted(self) -> str:
        parts = [self.ident().text]
        while self.peek().kind == "op" and self.peek().text == ".":
            self.next()
            parts.append(self.ident().text)
        return ".".join(parts)

    def type_name(self) -> Optional[str]:
        """A type after ':'; '*' is the any type (None); `Vector.<T>` is a typed vector (T may be '*')."""
        if self.accept("*"):
            return None
        name = self.dotted()
        if self.accept(".<"):
            inner = self.type_name()
            self.expect(">")
            name = "%s.<%s>" % (name, "*" if inner is None else inner)
        return name

    # ---------------------------------------------------------------- file
    def parse(self) -> DeclFile:
        out = DeclFile(self.filename)
        while self.peek().kind != "eof":
            t = self.expect("package")
            package = ""
            if self.peek().kind == "ident":
                package = self.dotted()
            self.expect("{")
            self.package_body(out, package, t.line)
        return out

    def package_body(self, out: DeclFile, package: str, line: int):
        imports: List[str] = []
        while True:
            t = self.peek()
            if t.kind == "eof":
                raise self.error("package opened here is not closed with '}'", line)
            if self.accept("}"):
                return
            if self.accept("import"):
                name = self.dotted()
                if self.accept("."):
                    self.expect("*")
                    name += ".*"
                self.expect(";")
                imports.append(name)
                continue
            if self.peek().kind == "ident" and self.peek().text == USES:
                self.uses(out, package)
                continue
            meta = self.metadata()
            attrs = self.attributes()
            t = self.peek()
            if t.text == "namespace" and t.kind == "ident":
                self.next()
                name = self.ident("a namespace name")
                self.expect("=")
                uri = self.next()
                if uri.kind != "string":
                    raise self.error("a namespace needs a string URI", uri.line)
                self.expect(";")
                self.no_metadata(meta, "a namespace")
                out.namespaces.append(NamespaceDecl(name.text, uri.text, package, name.line, self.filename))
                word, _ = self.split_attributes(attrs, ())
                if word is not None:
                    # A namespace with a visibility is also a definition of the script: a constant slot
                    # holding the namespace.
                    if word not in ("public", "internal"):
                        raise self.error("a namespace definition is public or internal, not %s" % word, name.line)
                    m = Member("const", name.text, word, name.line, type="Namespace", value=Value("namespace", uri.text, uri.line))
                    out.functions.append(m)
                    out.function_packages.append(package)
                    out.function_imports.append(list(imports))
            elif t.text in ("class", "interface") and t.kind == "ident":
                out.classes.append(self.class_decl(package, meta, attrs, list(imports)))
            else:
                m = self.member(meta, attrs, owner=None)
                if m.kind == "method" and m.name == SCRIPT_INIT:
                    if out.script_init is not None:
                        raise self.error("the script initializer is declared twice", m.line)
                    if m.params or m.rest or m.type != "void" or m.native or m.body is not None or m.shared is not None:
                        raise self.error("%s is declared as function %s():void;" % (SCRIPT_INIT, SCRIPT_INIT), m.line)
                    out.script_init = m
                    continue
                out.functions.append(m)
                out.function_packages.append(package)
                out.function_imports.append(list(imports))

    def uses(self, out: DeclFile, package: str):
        """`uses name a.b.C;`, `uses name x;` (a name in the package "" namespace), `uses string label =
        "text";`, `uses dependent LIB;`: what the compiled code of the block needs from outside it."""
        start = self.next()
        word = self.ident("name, string or dependent after 'uses'")
        if word.text == "name":
            name = self.dotted()
            pkg, _, local = name.rpartition(".")
            out.uses_names.append((pkg, local, start.line))
        elif word.text == "string":
            label = self.ident("a label for the string")
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", label.text) or "$" in label.text:
                raise self.error("a string label is a C++ identifier", label.line)
            self.expect("=")
            text = self.next()
            if text.kind != "string":
                raise self.error("'uses string %s =' needs a string" % label.text, text.line)
            out.uses_strings.append((label.text, text.text, start.line))
        elif word.text == "dependent":
            lib = self.ident("a library name")
            out.dependents.append((lib.text, start.line))
        else:
            raise self.error("'uses' takes name, string or dependent, not %s" % word.text, word.line)
        self.expect(";")

    # ---------------------------------------------------------------- metadata and attributes
    def metadata(self) -> List[Tuple[str, List[Tuple[Optional[str], str]], int]]:
        """[name(key="v", "v")] entries before a definition."""
        out = []
        while self.peek().kind == "op" and self.peek().text == "[":
            start = self.next()
            name = self.ident("a metadata name").text
            items: List[Tuple[Optional[str], str]] = []
            if self.accept("("):
                while not self.accept(")"):
                    t = self.next()
                    if t.kind == "ident" and self.accept("="):
                        v = self.next()
                        if v.kind not in ("string", "number", "ident"):
                            raise self.error("metadata values are strings, numbers or names", v.line)
                        items.append((t.text, v.text))
                    elif t.kind in ("string", "number"):
                        items.append((None, t.text))
                    else:
                        raise self.error("expected a metadata item, found %s" % self.describe(t), t.line)
                    if not self.accept(","):
                        self.expect(")")
                        break
            self.expect("]")
            out.append((name, items, start.line))
        return out

    def marks(self, meta, target, what, public: bool, pair: bool = True):
        """Takes the API and Version marks and the declared metadata of a definition into target (a Member
        or a ClassDecl); answers the other entries for the caller."""
        rest = []
        version = None
        for name, items, line in meta:
            if name == "API":
                if target.api is not None:
                    raise self.error("[API] given twice", line)
                if not items or len(items) > (2 if pair else 1) or any(k is not None for k, _ in items):
                    raise self.error("[API] on %s takes %s" % (what, "one or two API numbers" if pair else "one API number"), line)
                numbers = [self.api_number(v, line) for _, v in items]
                if len(numbers) == 2:
                    if numbers[0] == numbers[1]:
                        raise self.error("[API(N, M)] names two different API numbers", line)
                    target.api_also = max(numbers)
                target.api = min(numbers)
                if not public:
                    raise self.error("[API] marks a public or namespace-qualified name", line)
            elif name == "Version":
                if version is not None:
                    raise self.error("[Version] given twice", line)
                if len(items) != 1 or items[0][0] is not None or items[0][1] not in VERSION_APIS:
                    raise self.error("[Version] names one of the releases %s" % ", ".join(VERSION_APIS), line)
                if not public:
                    raise self.error("[Version] marks a public or namespace-qualified name", line)
                version = (VERSION_APIS[items[0][1]], items[0][1], line)
            elif name in DECLARED_METADATA:
                target.meta.append(MetaDecl(name, items, line))
            else:
                rest.append((name, items, line))
        if version is not None:
            number, text, line = version
            if target.api is None:
                target.api = number
            elif target.api_also is not None or target.api != number:
                raise self.error("[Version(\"%s\")] is API %d, which the [API] mark beside it does not name" % (text, number), line)
        return rest

    def no_metadata(self, meta, what):
        if meta:
            raise self.error("metadata [%s] does not apply to %s" % (meta[0][0], what), meta[0][2])

    def attributes(self) -> List[Tok]:
        out = []
        while True:
            t = self.peek()
            if t.kind != "ident" or t.text in ("class", "interface", "function", "var", "const", "namespace"):
                return out
            out.append(self.next())

    def split_attributes(self, attrs: List[Tok], allowed) -> Tuple[Optional[str], Dict[str, int]]:
        """(namespace word or None, {modifier: line}); an unknown word is a custom namespace name."""
        ns, mods = None, {}
        for t in attrs:
            if t.text in MODIFIERS:
                if t.text not in allowed:
                    raise self.error("'%s' does not apply here" % t.text, t.line)
                if t.text in mods:
                    raise self.error("'%s' given twice" % t.text, t.line)
                mods[t.text] = t.line
            else:
                if ns is not None:
                    raise self.error("more than one namespace: %s and %s" % (ns, t.text), t.line)
                ns = t.text
        return ns, mods

    # ---------------------------------------------------------------- classes
    def class_decl(self, package, meta, attrs, imports) -> ClassDecl:
        word = self.next()
        is_interface = word.text == "interface"
        ns, mods = self.split_attributes(attrs, () if is_interface else ("final", "dynamic"))
        if ns not in (None, "public", "internal"):
            raise self.error("a class is public or internal, not %s" % ns, word.line)
        name = self.ident("a class name")
        c = ClassDecl(
            name.text, package, ns or "internal", name.line, self.filename, interface=is_interface,
            final="final" in mods, dynamic="dynamic" in mods, imports=imports,
        )
        for mname, items, line in self.marks(meta, c, "a class", c.visibility == "public", pair=False):
            if mname == "native":
                for key, value in items:
                    if key is None:
                        raise self.error("class [native] items are key=value", line)
                    if key in c.native:
                        raise self.error("[native] item %s given twice" % key, line)
                    c.native[key] = value
                unknown = set(c.native) - {"cls", "instance", "methods", "construct", "restricted", "abstract", "gc"}
                if unknown:
                    raise self.error("unknown [native] item %s" % sorted(unknown)[0], line)
                if c.native.get("construct", "override") not in CONSTRUCT_RULES:
                    raise self.error("unknown construct rule %s (one of %s)" % (c.native["construct"], ", ".join(CONSTRUCT_RULES)), line)
                if c.native.get("gc", "exact") != "exact":
                    raise self.error("[native] gc is exact: every native class traces exactly", line)
            elif mname == "index":
                if c.pin is not None:
                    raise self.error("[index] given twice", line)
                if not items:
                    raise self.error("[index] is missing its class index: [index(N)]", line)
                if len(items) != 1 or items[0][0] is not None or not re.fullmatch(r"\d+", items[0][1]):
                    raise self.error("[index(N)] takes one class index", line)
                c.pin = int(items[0][1])
            else:
                raise self.error("unknown metadata [%s]" % mname, line)
        if self.accept("extends"):
            if is_interface:
                c.interfaces.append(self.dotted())
                while self.accept(","):
                    c.interfaces.append(self.dotted())
            else:
                c.base = self.dotted()
        if not is_interface and self.accept("implements"):
            c.interfaces.append(self.dotted())
            while self.accept(","):
                c.interfaces.append(self.dotted())
        open_ = self.expect("{")
        while not self.accept("}"):
            if self.peek().kind == "eof":
                raise self.error("class opened here is not closed with '}'", open_.line)
            m = self.member(self.metadata(), self.attributes(), owner=c)
            if m.kind == "constructor":
                if c.constructor is not None:
                    raise self.error("the constructor of %s is declared twice" % c.name, m.line)
                c.constructor = m
            elif m.kind == "method" and m.name == CLASS_INIT:
                if c.class_init is not None:
                    raise self.error("the class initializer of %s is declared twice" % c.name, m.line)
                if not m.static or m.params or m.rest or m.type != "void" or m.native:
                    raise self.error("%s is declared as static function %s():void;" % (CLASS_INIT, CLASS_INIT), m.line)
                c.class_init = m
            elif m.ns == CLOSURE_NS:
                if is_interface or m.kind != "method" or m.static or m.native or m.override or m.final or m.shared is not None:
                    raise self.error("a closure body is a plain function", m.line)
                c.closures.append(m)
            else:
                c.members.append(m)
        return c

    # ---------------------------------------------------------------- members
    def member(self, meta, attrs, owner: Optional[ClassDecl]) -> Member:
        t = self.peek()
        if t.kind == "ident" and t.text in ("var", "const"):
            self.next()
            return self.slot(t, meta, attrs, owner)
        if t.kind == "ident" and t.text == "function":
            self.next()
            return self.function(t, meta, attrs, owner)
        if t.kind == "ident" and t.text in ("class", "interface"):
            raise self.error("classes are declared directly in a package", t.line)
        raise self.error("expected a declaration, found %s" % self.describe(t), t.line)

    def member_namespace(self, ns, owner, line) -> str:
        if owner is not None and owner.interface:
            if ns is not None:
                raise self.error("interface members take no namespace", line)
            return "interface"
        return ns or "internal"

    def slot(self, word: Tok, meta, attrs, owner) -> Member:
        if owner is not None and owner.interface:
            raise self.error("an interface cannot declare variables", word.line)
        ns, mods = self.split_attributes(attrs, ("static",))
        name = self.ident("a variable name")
        m = Member(word.text, name.text, self.member_namespace(ns, owner, name.line), name.line)
        self.no_metadata(self.marks(meta, m, "a variable", m.ns not in ("private", "protected", "internal")), "a variable")
        m.static = "static" in mods
        if self.accept(":"):
            m.type = self.type_name()
        if self.accept("="):
            m.value = self.value()
        self.expect(";")
        return m

    def function(self, word: Tok, meta, attrs, owner) -> Member:
        ns, mods = self.split_attributes(attrs, ("static", "native", "override", "final"))
        kind = "method"
        name = self.ident("a function name")
        if name.text in ("get", "set") and self.peek().kind == "ident":
            kind = "getter" if name.text == "get" else "setter"
            name = self.ident("an accessor name")
        if owner is not None and name.text == owner.name:
            if kind != "method" or "static" in mods or "override" in mods or "final" in mods:
                raise self.error("a constructor is a plain function", name.line)
            kind = "constructor"
        if owner is None and ("override" in mods or "final" in mods):
            raise self.error("'override' and 'final' belong to class members", name.line)
        if owner is not None and owner.interface and mods and not (name.text == CLASS_INIT and set(mods) == {"static"}):
            raise self.error("interface methods take no modifiers", name.line)
        m = Member(kind, name.text, self.member_namespace(ns, owner, name.line), name.line)
        if kind == "constructor":
            m.ns = "public"
        m.static = "static" in mods
        m.native = "native" in mods
        m.override = "override" in mods
        m.final = "final" in mods
        for mname, items, line in self.marks(meta, m, "a function", m.ns not in ("private", "protected", "internal")):
            if mname == "cppcall" and not items and not m.cppcall:
                m.cppcall = True
                continue
            if mname == "activation" and m.activation is None:
                m.activation = self.activation_items(items, line)
                continue
            if mname == "late" and not m.late:
                if not items or any(k is not None or not re.fullmatch(r"[A-Za-z_$][A-Za-z0-9_$]*", v) for k, v in items):
                    raise self.error('[late] lists names: [late("x", "y")]', line)
                if len({v for _, v in items}) != len(items):
                    raise self.error("[late] names a name twice", line)
                m.late = [v for _, v in items]
                continue
            if mname != "arguments" or items or m.arguments:
                raise self.error("metadata [%s] does not apply to a function" % mname, line)
            m.arguments = True
        self.expect("(")
        self.params(m)
        if m.arguments and (m.rest is not None or m.native or kind != "method"):
            raise self.error("[arguments] belongs to a method without a rest parameter that is not native", name.line)
        if self.accept(":"):
            t = self.peek()
            if t.kind == "ident" and t.text == "void":
                self.next()
                m.type = "void"
            else:
                m.type = self.type_name()
        elif kind == "constructor":
            m.type = None
        else:
            raise self.error("function %s needs a return type (':*' for any)" % m.name, name.line)
        if kind == "constructor" and m.type not in (None,):
            raise self.error("a constructor has no return type", name.line)
        if kind == "getter" and (m.params or m.rest):
            raise self.error("a getter takes no parameters", name.line)
        if kind == "setter" and (len(m.params) != 1 or m.rest or m.params[0].default):
            raise self.error("a setter takes exactly one parameter", name.line)
        if (m.activation is not None or m.late) and (m.native or owner is None or owner.interface or kind == "constructor"):
            raise self.error("[activation] and [late] belong to compiled methods and accessors of a class", name.line)
        t = self.peek()
        if t.kind == "op" and t.text == "{":
            if m.activation is not None or m.late:
                raise self.error("a bytecode body declares its own activation and names", t.line)
            if m.native:
                raise self.error("a native function has no body", t.line)
            if owner is not None and owner.interface:
                raise self.error("an interface method has no body", t.line)
            self.body(m)
        elif t.kind == "op" and t.text == "=":
            self.next()
            if m.native:
                raise self.error("a native function has no shared body", t.line)
            if owner is not None and owner.interface and m.name != CLASS_INIT:
                raise self.error("an interface method has no shared body", t.line)
            if m.activation is not None or m.late:
                raise self.error("a shared body has no activation and names no late-bound names", t.line)
            m.shared = self.shared_body()
            self.expect(";")
        else:
            self.expect(";")
        return m

    def activation_items(self, items, line) -> List[Tuple[str, Optional[str]]]:
        """[activation(x="T", ...)]: each item a variable and its type ("*" for any)."""
        out: List[Tuple[str, Optional[str]]] = []
        for key, value in items:
            if key is None or not re.fullmatch(r"[A-Za-z_$][A-Za-z0-9_$]*", key):
                raise self.error('[activation] items are variable="Type"', line)
            if any(key == k for k, _ in out):
                raise self.error("activation variable %s declared twice" % key, line)
            if not re.fullmatch(r"\*|[A-Za-z_$][A-Za-z0-9_$.]*", value):
                raise self.error("activation variable %s has no type (\"*\" for any)" % key, line)
            out.append((key, None if value == "*" else value))
        return out

    def shared_body(self) -> SharedDecl:
        """`routine(operand, ...)`; what the operands mean is resolved against the class (shared.py)."""
        name = self.ident("a shared routine")
        if name.text not in SHARED_ROUTINES:
            raise self.error("unknown shared routine %s (one of %s)" % (name.text, ", ".join(SHARED_ROUTINES)), name.line)
        self.expect("(")
        return SharedDecl(name.text, self.shared_args(), name.line)

    def shared_args(self) -> List[SharedArg]:
        """Operands up to the closing ')'."""
        args: List[SharedArg] = []
        if self.accept(")"):
            return args
        while True:
            args.append(self.shared_arg())
            if self.accept(")"):
                return args
            self.expect(",")

    def shared_arg(self) -> SharedArg:
        t = self.peek()
        if t.kind == "ident" and t.text == "super":
            self.next()
            if self.accept("("):
                return SharedArg("base", t.line, args=self.shared_args())
            self.expect(".")
            return SharedArg("super", t.line, self.ident("a getter name").text)
        if t.kind == "ident" and t.text in ("get", "set", "if"):
            self.next()
            if self.peek().kind == "ident":
                arg = SharedArg(t.text, t.line, self.ident("a parameter name" if t.text == "if" else "an accessor name").text)
            else:
                arg = SharedArg("name", t.line, t.text)
        elif t.kind == "ident" and t.text not in ("true", "false", "null", "undefined", "NaN", "Infinity"):
            arg = SharedArg("name", t.line, self.dotted())
        else:
            return SharedArg("value", t.line, value=self.value())
        if self.accept("="):
            return SharedArg("pair", t.line, args=[arg, self.shared_arg()])
        return arg

    def api_number(self, text: str, line: int) -> int:
        if not re.fullmatch(r"\d+", text) or not API_FIRST <= int(text) < API_FIRST + API_COUNT:
            raise self.error("an API number lies between %d and %d" % (API_FIRST, API_FIRST + API_COUNT - 1), line)
        return int(text)

    def params(self, m: Member):
        if self.accept(")"):
            return
        while True:
            if self.accept("..."):
                n = self.ident("a rest parameter name")
                if self.accept(":"):
                    t = self.type_name()
                    if t != "Array":
                        raise self.error("a rest parameter is an Array", n.line)
                m.rest = n.text
                self.expect(")")
                return
            n = self.ident("a parameter name")
            p = Param(n.text, None, None, n.line)
            if self.accept(":"):
                p.type = self.type_name()
            if self.accept("="):
                p.default = self.value()
            elif m.params and m.params[-1].default is not None:
                raise self.error("parameter %s without a default follows one with a default" % n.text, n.line)
            if any(q.name == p.name for q in m.params):
                raise self.error("parameter %s declared twice" % n.text, n.line)
            m.params.append(p)
            if self.accept(")"):
                return
            self.expect(",")

    def value(self) -> Value:
        t = self.next()
        if t.kind == "string":
            return Value("string", t.text, t.line)
        if t.kind == "number":
            text = t.text
            if re.fullmatch(r"-?(0[xX][0-9a-fA-F]+|\d+)", text):
                return Value("int", int(text, 0), t.line)
            return Value("double", float(text), t.line)
        if t.kind == "op" and t.text == "-":
            n = self.next()
            if n.kind == "ident" and n.text == "Infinity":
                return Value("double", float("-inf"), t.line)
            raise self.error("expected a number after '-'", t.line)
        if t.kind == "ident":
            words = {
                "true": Value("true"),
                "false": Value("false"),
                "null": Value("null"),
                "undefined": Value("undefined"),
                "NaN": Value("double", float("nan")),
                "Infinity": Value("double", float("inf")),
            }
            if t.text in words:
                v = words[t.text]
                v.line = t.line
                return v
        raise self.error("expected a constant value, found %s" % self.describe(t), t.line)

    def body(self, m: Member):
        """Assembler lines after '{' up to a line that is '}' alone."""
        open_ = self.next()
        assert self.peeked is None
        rest = self.text[open_.end :]
        newline = rest.find("\n")
        if newline < 0 or rest[:newline].strip():
            raise self.error("an assembler body starts on the line after '{'", open_.line)
        pos = open_.end + newline + 1
        line = open_.line + 1
        lines = []
        while True:
            if pos >= len(self.text):
                raise self.error("body opened here is not closed with a line '}'", open_.line)
            end = self.text.find("\n", pos)
            end = len(self.text) if end < 0 else end
            text = self.text[pos:end]
            if text.strip() == "}":
                self.pos, self.line = end, line
                break
            lines.append((line, text))
            pos, line = end + 1, line + 1
        m.body = lines


def parse_text(text: str, filename: str = "<text>") -> DeclFile:
    return Parser(text, filename).parse()


def declaration_files(path: str) -> List[str]:
    """The *.asd files of a declaration folder and its subfolders, in block order: the order of the folder's
    order file when it has one, else by relative path ('/' between folders, compared as text). A "reserved"
    line of the order file is given as "ORDERFILE:LINE" with the word RESERVED in place of a path: see
    load_dir."""
    found = []
    try:
        if not os.path.isdir(path):
            os.listdir(path)  # raises the error of a missing folder or a file
        for root, dirs, names in os.walk(path, onerror=_raise):
            dirs.sort()
            for n in names:
                if n.endswith(".asd"):
                    found.append(os.path.relpath(os.path.join(root, n), path).replace(os.sep, "/"))
    except OSError as e:
        raise DeclError(path, 0, "cannot read the declaration folder: %s" % e.strerror)
    found.sort()
    order = os.path.join(path, ORDER_FILE)
    if not os.path.exists(order):
        return [os.path.join(path, n) for n in found]
    try:
        with open(order, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except (OSError, UnicodeDecodeError) as e:
        raise DeclError(order, 0, "cannot read: %s" % e)
    listed: Dict[str, int] = {}
    for number, text in enumerate(lines, 1):
        name = text.split("#", 1)[0].strip()
        if not name:
            continue
        if name == RESERVED:
            listed["%s %d" % (RESERVED, number)] = number
            continue
        if name in listed:
            raise DeclError(order, number, "%s is listed twice (first on line %d)" % (name, listed[name]))
        if name not in found:
            raise DeclError(order, number, "%s is not a declaration file of this folder" % name)
        listed[name] = number
    missing = [n for n in found if n not in listed]
    if missing:
        raise DeclError(order, len(lines), "%s is not listed (every declaration file has its place in the order)" % missing[0])
    return [n if n.startswith(RESERVED + " ") else os.path.join(path, n) for n in listed]


def _raise(error):
    raise error


def load_dir(path: str) -> List[DeclFile]:
    """Every *.asd file of a folder and its subfolders, in block order (see declaration_files)."""
    out = []
    order = os.path.join(path, ORDER_FILE)
    for full in declaration_files(path):
        if full.startswith(RESERVED + " "):
            line = int(full.split()[1])
            where = "%s:%d" % (order, line)
            placeholder = ClassDecl("$reserved%d" % line, "", "internal", line, order, placeholder=True)
            out.append(DeclFile(where, classes=[placeholder], placeholder=True))
            continue
        try:
            with open(full, encoding="utf-8") as f:
                text = f.read()
        except (OSError, UnicodeDecodeError) as e:
            raise DeclError(full, 0, "cannot read: %s" % e)
        out.append(parse_text(text, full))
    return out
