"""The model of one ABC block and its serialisation.

The model is index-level, like the block itself: pool entries, methods, traits
and bodies hold the pool indices they will be written with, so any value a
block can carry (including out-of-range indices and unknown kinds, for negative
tests) can be expressed. `ConstantPool` adds interning on top: asking it for a
string, namespace or name gives the index of an existing equal entry or appends
a new one, so the pool order is the order of first request and the same
sequence of calls always yields the same block.

Programmatic use (the assembler is one client, the declaration generator
another):

    abc = AbcFile()
    p = abc.pool
    m = abc.add_method(MethodInfo(return_type=p.multiname(QName(PUBLIC, "void"))))
    abc.add_body(MethodBody(method=m, code=..., max_stack=1, local_count=1))
    abc.add_script(Script(init=m))
    data = abc.serialize()
"""

import struct
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple, Union

from . import constants as K
from . import encoding as E

# --------------------------------------------------------------------------
# Value-level names, interned by ConstantPool into index-level entries.


@dataclass(frozen=True)
class Namespace:
    """A namespace by kind and URI; uri None writes string index 0. Private
    namespaces are all distinct in the VM; `tag` lets a caller ask for more
    than one private entry with the same URI."""

    kind: int
    uri: Optional[str] = ""
    tag: int = 0


PUBLIC = Namespace(K.NS_PACKAGE, "")


def package(uri: str = "") -> Namespace:
    return Namespace(K.NS_PACKAGE, uri)


@dataclass(frozen=True)
class QName:
    ns: Namespace
    name: Optional[str]  # None: any name (string index 0)
    attr: bool = False


@dataclass(frozen=True)
class RTQName:
    name: Optional[str]
    attr: bool = False


@dataclass(frozen=True)
class RTQNameL:
    attr: bool = False


@dataclass(frozen=True)
class Multiname:
    name: Optional[str]
    nsset: Tuple[Namespace, ...]
    attr: bool = False


@dataclass(frozen=True)
class MultinameL:
    nsset: Tuple[Namespace, ...]
    attr: bool = False


@dataclass(frozen=True)
class TypeName:
    base: "Name"
    params: Tuple["Name", ...]  # None inside params: the any type (index 0)


Name = Union[QName, RTQName, RTQNameL, Multiname, MultinameL, TypeName]


# --------------------------------------------------------------------------
# Index-level pool entries, exactly as written.


@dataclass(frozen=True)
class NamespaceEntry:
    kind: int
    name: int  # string index, 0 for none


@dataclass(frozen=True)
class MultinameEntry:
    """Fields used depend on the kind; `raw`, when given, is written after the
    kind byte instead of the fields (for kinds the format does not know)."""

    kind: int
    ns: int = 0
    name: int = 0
    nsset: int = 0
    base: int = 0
    params: Tuple[int, ...] = ()
    raw: Optional[bytes] = None


def _double_key(value: float) -> bytes:
    return struct.pack("<d", value)


class ConstantPool:
    """The seven constant tables. Lists hold entries 1..n-1 (entry 0 is
    implied and never written); `count(table)` is what the block stores."""

    TABLES = ("ints", "uints", "doubles", "strings", "namespaces", "nssets", "multinames")

    def __init__(self):
        self.ints: List[int] = []
        self.uints: List[int] = []
        self.doubles: List[float] = []
        self.strings: List[Union[str, bytes]] = []
        self.namespaces: List[NamespaceEntry] = []
        self.nssets: List[Tuple[int, ...]] = []
        self.multinames: List[MultinameEntry] = []
        # Written instead of the natural count when set (forged counts).
        self.count_overrides: Dict[str, int] = {}
        self._index: Dict[Tuple, int] = {}

    def __eq__(self, other):
        if not isinstance(other, ConstantPool):
            return NotImplemented
        for t in self.TABLES:
            a, b = getattr(self, t), getattr(other, t)
            if t == "doubles":  # by bit pattern, so NaN and -0.0 compare as written
                a, b = [_double_key(x) for x in a], [_double_key(x) for x in b]
            if a != b:
                return False
        return True

    def count(self, table: str) -> int:
        if table in self.count_overrides:
            return self.count_overrides[table]
        n = len(getattr(self, table))
        return n + 1 if n else 0

    def _intern(self, table: str, key, entry) -> int:
        full = (table, key)
        found = self._index.get(full)
        if found is not None:
            return found
        lst = getattr(self, table)
        lst.append(entry)
        index = len(lst)
        self._index[full] = index
        return index

    def append(self, table: str, entry) -> int:
        """Adds an entry without interning (duplicates, raw entries); gives its index."""
        lst = getattr(self, table)
        lst.append(entry)
        return len(lst)

    # Constants.
    def int(self, value: int) -> int:
        if not -(1 << 31) <= value < (1 << 31):
            raise E.EncodeError("int constant out of range: %d" % value)
        return self._intern("ints", value, value)

    def uint(self, value: int) -> int:
        if not 0 <= value <= E.U32_MAX:
            raise E.EncodeError("uint constant out of range: %d" % value)
        return self._intern("uints", value, value)

    def double(self, value: float) -> int:
        value = float(value)
        return self._intern("doubles", _double_key(value), value)

    def string(self, value: Union[str, bytes]) -> int:
        if isinstance(value, bytes):
            try:
                value = value.decode("utf-8")
            except UnicodeDecodeError:
                pass
        return self._intern("strings", (type(value).__name__, value), value)

    def optional_string(self, value) -> int:
        return 0 if value is None else self.string(value)

    # Namespaces and names.
    def namespace(self, ns: Namespace) -> int:
        name = self.optional_string(ns.uri)
        entry = NamespaceEntry(ns.kind, name)
        if ns.kind == K.NS_PRIVATE:
            return self._intern("namespaces", (entry, ns.tag), entry)
        return self._intern("namespaces", (entry, 0), entry)

    def nsset(self, members) -> int:
        indices = tuple(m if isinstance(m, int) else self.namespace(m) for m in members)
        return self._intern("nssets", indices, indices)

    def multiname(self, name: Optional[Name]) -> int:
        """Index of a name; None is the any type / any name, index 0."""
        if name is None:
            return 0
        entry = self._entry_for(name)
        return self._intern("multinames", entry, entry)

    def _entry_for(self, n: Name) -> MultinameEntry:
        if isinstance(n, QName):
            kind = K.MN_QNAME_A if n.attr else K.MN_QNAME
            return MultinameEntry(kind, ns=self.namespace(n.ns), name=self.optional_string(n.name))
        if isinstance(n, RTQName):
            kind = K.MN_RTQNAME_A if n.attr else K.MN_RTQNAME
            return MultinameEntry(kind, name=self.optional_string(n.name))
        if isinstance(n, RTQNameL):
            return MultinameEntry(K.MN_RTQNAMEL_A if n.attr else K.MN_RTQNAMEL)
        if isinstance(n, Multiname):
            kind = K.MN_MULTINAME_A if n.attr else K.MN_MULTINAME
            name = self.optional_string(n.name)
            return MultinameEntry(kind, name=name, nsset=self.nsset(n.nsset))
        if isinstance(n, MultinameL):
            kind = K.MN_MULTINAMEL_A if n.attr else K.MN_MULTINAMEL
            return MultinameEntry(kind, nsset=self.nsset(n.nsset))
        if isinstance(n, TypeName):
            base = self.multiname(n.base)
            params = tuple(self.multiname(p) for p in n.params)
            return MultinameEntry(K.MN_TYPENAME, base=base, params=params)
        raise TypeError("not a name: %r" % (n,))

    def runtime_parts(self, index: int) -> int:
        """Operand-stack entries the multiname at index takes at run time (0 when unknown)."""
        if 1 <= index <= len(self.multinames):
            return K.RUNTIME_PARTS.get(self.multinames[index - 1].kind, 0)
        return 0

    # Serialisation.
    def write(self, out: bytearray, layout: Dict[str, Tuple[int, int]]):
        def section(name, entries, encode):
            start = len(out)
            # A forged count may be any 32-bit value, even one no u30 can hold.
            forged = name in self.count_overrides
            out.extend(E.varint(self.count(name)) if forged else E.u30(self.count(name)))
            for e in entries:
                out.extend(encode(e))
            layout[name] = (start, len(out))

        section("ints", self.ints, E.s32)
        section("uints", self.uints, E.u32)
        section("doubles", self.doubles, E.d64)
        section("strings", self.strings, E.string)
        section("namespaces", self.namespaces, lambda e: E.u8(e.kind) + E.u30(e.name))
        section("nssets", self.nssets, lambda s: E.u30(len(s)) + b"".join(E.u30(i) for i in s))
        section("multinames", self.multinames, _encode_multiname)


def _encode_multiname(e: MultinameEntry) -> bytes:
    out = bytearray(E.u8(e.kind))
    if e.raw is not None:
        out += e.raw
    elif e.kind in (K.MN_QNAME, K.MN_QNAME_A):
        out += E.u30(e.ns) + E.u30(e.name)
    elif e.kind in (K.MN_RTQNAME, K.MN_RTQNAME_A):
        out += E.u30(e.name)
    elif e.kind in (K.MN_RTQNAMEL, K.MN_RTQNAMEL_A):
        pass
    elif e.kind in (K.MN_MULTINAME, K.MN_MULTINAME_A):
        out += E.u30(e.name) + E.u30(e.nsset)
    elif e.kind in (K.MN_MULTINAMEL, K.MN_MULTINAMEL_A):
        out += E.u30(e.nsset)
    elif e.kind == K.MN_TYPENAME:
        out += E.u30(e.base) + E.u30(len(e.params)) + b"".join(E.u30(p) for p in e.params)
    else:
        raise E.EncodeError("multiname kind 0x%02X needs raw bytes" % e.kind)
    return bytes(out)


# --------------------------------------------------------------------------
# Methods, metadata, traits, classes, scripts and bodies.


@dataclass
class MethodInfo:
    """One method entry. `flags` is the exact byte written; options are
    written when it has HAS_OPTIONAL, parameter names when it has
    HAS_PARAM_NAMES (use `with_flags` to derive them)."""

    param_types: List[int] = field(default_factory=list)
    return_type: int = 0
    name: int = 0
    flags: int = 0
    options: List[Tuple[int, int]] = field(default_factory=list)  # (value index, value kind)
    param_names: List[int] = field(default_factory=list)

    def with_flags(self) -> "MethodInfo":
        """Sets HAS_OPTIONAL and HAS_PARAM_NAMES from the lists; returns self."""
        if self.options:
            self.flags |= K.METHOD_HAS_OPTIONAL
        if self.param_names:
            self.flags |= K.METHOD_HAS_PARAM_NAMES
        return self

    def write(self, out: bytearray):
        if self.options and not self.flags & K.METHOD_HAS_OPTIONAL:
            raise E.EncodeError("method has options but not the HAS_OPTIONAL flag")
        if self.param_names and not self.flags & K.METHOD_HAS_PARAM_NAMES:
            raise E.EncodeError("method has parameter names but not the HAS_PARAM_NAMES flag")
        out += E.u30(len(self.param_types)) + E.u30(self.return_type)
        for t in self.param_types:
            out += E.u30(t)
        out += E.u30(self.name) + E.u8(self.flags)
        if self.flags & K.METHOD_HAS_OPTIONAL:
            out += E.u30(len(self.options))
            for value, kind in self.options:
                out += E.u30(value) + E.u8(kind)
        if self.flags & K.METHOD_HAS_PARAM_NAMES:
            for n in self.param_names:
                out += E.u30(n)


@dataclass
class Metadata:
    name: int  # string index
    items: List[Tuple[int, int]] = field(default_factory=list)  # (key, value) string indices; key 0: no key

    def write(self, out: bytearray):
        # Every key, then every value: the order in which the VM reads an entry's items.
        out += E.u30(self.name) + E.u30(len(self.items))
        for key, _ in self.items:
            out += E.u30(key)
        for _, value in self.items:
            out += E.u30(value)


@dataclass
class Trait:
    """One trait. kind is the low nibble, attrs the high nibble (ATTR_*).
    Slot and const use slot_id, type_name, value_index, value_kind; method,
    getter and setter use disp_id and method; class uses slot_id and
    class_index; function (kind 5) uses slot_id and method. Kinds above 6
    write nothing after the kind byte."""

    name: int
    kind: int
    attrs: int = 0
    slot_id: int = 0
    type_name: int = 0
    value_index: int = 0
    value_kind: int = 0
    disp_id: int = 0
    method: int = 0
    class_index: int = 0
    metadata: List[int] = field(default_factory=list)

    def write(self, out: bytearray):
        if self.metadata and not self.attrs & K.ATTR_METADATA:
            raise E.EncodeError("trait has metadata but not the metadata attribute")
        if not 0 <= self.kind <= 0xF or not 0 <= self.attrs <= 0xF:
            raise E.EncodeError("trait kind or attributes out of range")
        out += E.u30(self.name) + E.u8(self.kind | (self.attrs << 4))
        if self.kind in (K.TRAIT_SLOT, K.TRAIT_CONST):
            out += E.u30(self.slot_id) + E.u30(self.type_name) + E.u30(self.value_index)
            if self.value_index:
                out += E.u8(self.value_kind)
        elif self.kind in (K.TRAIT_METHOD, K.TRAIT_GETTER, K.TRAIT_SETTER):
            out += E.u30(self.disp_id) + E.u30(self.method)
        elif self.kind == K.TRAIT_CLASS:
            out += E.u30(self.slot_id) + E.u30(self.class_index)
        elif self.kind == K.TRAIT_FUNCTION:
            out += E.u30(self.slot_id) + E.u30(self.method)
        if self.attrs & K.ATTR_METADATA:
            out += E.u30(len(self.metadata))
            for m in self.metadata:
                out += E.u30(m)


def write_traits(out: bytearray, traits: List[Trait]):
    out += E.u30(len(traits))
    for t in traits:
        t.write(out)


@dataclass
class ClassDef:
    """One class: its instance entry and its class entry (written in two sections)."""

    name: int
    super_name: int = 0
    flags: int = 0
    protected_ns: int = 0
    interfaces: List[int] = field(default_factory=list)
    iinit: int = 0
    itraits: List[Trait] = field(default_factory=list)
    cinit: int = 0
    ctraits: List[Trait] = field(default_factory=list)

    def write_instance(self, out: bytearray):
        out += E.u30(self.name) + E.u30(self.super_name) + E.u8(self.flags)
        if self.flags & K.CLASS_PROTECTED_NS:
            out += E.u30(self.protected_ns)
        out += E.u30(len(self.interfaces))
        for i in self.interfaces:
            out += E.u30(i)
        out += E.u30(self.iinit)
        write_traits(out, self.itraits)

    def write_class(self, out: bytearray):
        out += E.u30(self.cinit)
        write_traits(out, self.ctraits)


@dataclass
class Script:
    init: int
    traits: List[Trait] = field(default_factory=list)


@dataclass
class ExceptionInfo:
    from_: int
    to: int
    target: int
    exc_type: int = 0  # multiname index, 0 any
    var_name: int = 0  # multiname index, 0 none


@dataclass
class MethodBody:
    method: int
    max_stack: int = 0
    local_count: int = 1
    init_scope_depth: int = 0
    max_scope_depth: int = 0
    code: bytes = b""
    exceptions: List[ExceptionInfo] = field(default_factory=list)
    traits: List[Trait] = field(default_factory=list)

    def write(self, out: bytearray):
        out += E.u30(self.method) + E.u30(self.max_stack) + E.u30(self.local_count)
        out += E.u30(self.init_scope_depth) + E.u30(self.max_scope_depth)
        out += E.u30(len(self.code)) + self.code
        out += E.u30(len(self.exceptions))
        for x in self.exceptions:
            out += E.u30(x.from_) + E.u30(x.to) + E.u30(x.target)
            out += E.u30(x.exc_type) + E.u30(x.var_name)
        write_traits(out, self.traits)


SECTIONS = (
    "version",
    "ints",
    "uints",
    "doubles",
    "strings",
    "namespaces",
    "nssets",
    "multinames",
    "methods",
    "metadata",
    "instances",
    "classes",
    "scripts",
    "bodies",
)


@dataclass
class AbcFile:
    version: int = K.VERSION_46_16
    pool: ConstantPool = field(default_factory=ConstantPool)
    methods: List[MethodInfo] = field(default_factory=list)
    metadata: List[Metadata] = field(default_factory=list)
    classes: List[ClassDef] = field(default_factory=list)
    scripts: List[Script] = field(default_factory=list)
    bodies: List[MethodBody] = field(default_factory=list)

    @staticmethod
    def version_word(major: int, minor: int) -> int:
        return ((major & 0xFFFF) << 16) | (minor & 0xFFFF)

    def add_method(self, m: MethodInfo) -> int:
        self.methods.append(m)
        return len(self.methods) - 1

    def add_metadata(self, m: Metadata) -> int:
        self.metadata.append(m)
        return len(self.metadata) - 1

    def add_class(self, c: ClassDef) -> int:
        self.classes.append(c)
        return len(self.classes) - 1

    def add_script(self, s: Script) -> int:
        self.scripts.append(s)
        return len(self.scripts) - 1

    def add_body(self, b: MethodBody) -> int:
        self.bodies.append(b)
        return len(self.bodies) - 1

    def serialize(self) -> bytes:
        return self.serialize_with_layout()[0]

    def serialize_with_layout(self):
        """The block and a map section name -> (start, end) byte offsets."""
        out = bytearray()
        layout: Dict[str, Tuple[int, int]] = {}
        if not 0 <= self.version <= E.U32_MAX:
            raise E.EncodeError("version word out of range")
        out += self.version.to_bytes(4, "little")
        layout["version"] = (0, 4)
        self.pool.write(out, layout)

        def section(name, items, write, count=True):
            start = len(out)
            if count:
                out.extend(E.u30(len(items)))
            for item in items:
                write(item, out)
            layout[name] = (start, len(out))

        section("methods", self.methods, lambda m, o: m.write(o))
        section("metadata", self.metadata, lambda m, o: m.write(o))
        section("instances", self.classes, lambda c, o: c.write_instance(o))
        section("classes", self.classes, lambda c, o: c.write_class(o), count=False)

        def write_script(s, o):
            o += E.u30(s.init)
            write_traits(o, s.traits)

        section("scripts", self.scripts, write_script)
        section("bodies", self.bodies, lambda b, o: b.write(o))
        return bytes(out), layout

