"""Reads an ABC block back into the writer's model (`writer.AbcFile`).

This reader serves the tool: round-trip tests of the writer and the dump. It
checks every read against the end of the block and raises
`encoding.DecodeError` on anything it cannot represent, but it does not apply
the VM's semantic checks (index ranges, kinds allowed in a position).
"""

from . import constants as K
from .encoding import DecodeError, Reader
from .writer import (
    AbcFile,
    ClassDef,
    ExceptionInfo,
    Metadata,
    MethodBody,
    MethodInfo,
    MultinameEntry,
    NamespaceEntry,
    Script,
    Trait,
)


def _count(r: Reader) -> int:
    n = r.u30()
    if n > r.left():
        raise DecodeError("count %d larger than the bytes left" % n, r.pos)
    return n


def _pool_table(r: Reader, read_entry):
    n = _count(r)
    return [read_entry() for _ in range(max(n - 1, 0))]


def _read_multiname(r: Reader) -> MultinameEntry:
    start = r.pos
    kind = r.u8()
    if kind in (K.MN_QNAME, K.MN_QNAME_A):
        return MultinameEntry(kind, ns=r.u30(), name=r.u30())
    if kind in (K.MN_RTQNAME, K.MN_RTQNAME_A):
        return MultinameEntry(kind, name=r.u30())
    if kind in (K.MN_RTQNAMEL, K.MN_RTQNAMEL_A):
        return MultinameEntry(kind)
    if kind in (K.MN_MULTINAME, K.MN_MULTINAME_A):
        name = r.u30()
        return MultinameEntry(kind, name=name, nsset=r.u30())
    if kind in (K.MN_MULTINAMEL, K.MN_MULTINAMEL_A):
        return MultinameEntry(kind, nsset=r.u30())
    if kind == K.MN_TYPENAME:
        base = r.u30()
        n = _count(r)
        return MultinameEntry(kind, base=base, params=tuple(r.u30() for _ in range(n)))
    raise DecodeError("unknown multiname kind 0x%02X" % kind, start)


def _read_traits(r: Reader):
    traits = []
    for _ in range(_count(r)):
        name = r.u30()
        start = r.pos
        byte = r.u8()
        t = Trait(name=name, kind=byte & 0x0F, attrs=byte >> 4)
        if t.kind in (K.TRAIT_SLOT, K.TRAIT_CONST):
            t.slot_id, t.type_name, t.value_index = r.u30(), r.u30(), r.u30()
            if t.value_index:
                t.value_kind = r.u8()
        elif t.kind in (K.TRAIT_METHOD, K.TRAIT_GETTER, K.TRAIT_SETTER):
            t.disp_id, t.method = r.u30(), r.u30()
        elif t.kind == K.TRAIT_CLASS:
            t.slot_id, t.class_index = r.u30(), r.u30()
        elif t.kind == K.TRAIT_FUNCTION:
            t.slot_id, t.method = r.u30(), r.u30()
        else:
            raise DecodeError("unknown trait kind %d" % t.kind, start)
        if t.attrs & K.ATTR_METADATA:
            t.metadata = [r.u30() for _ in range(_count(r))]
        traits.append(t)
    return traits


def read_abc(data: bytes) -> AbcFile:
    return read_abc_with_layout(data)[0]


def read_abc_with_layout(data: bytes):
    """The model and a map section name -> (start, end), as the writer gives."""
    r = Reader(bytes(data))
    abc = AbcFile()
    layout = {}

    def mark(name, start):
        layout[name] = (start, r.pos)

    abc.version = int.from_bytes(r.bytes(4), "little")
    mark("version", 0)
    p = abc.pool
    for table, entry in (
        ("ints", r.s32),
        ("uints", r.varint),
        ("doubles", r.d64),
        ("strings", r.string),
        ("namespaces", lambda: NamespaceEntry(r.u8(), r.u30())),
        ("nssets", lambda: tuple(r.u30() for _ in range(_count(r)))),
        ("multinames", lambda: _read_multiname(r)),
    ):
        start = r.pos
        setattr(p, table, _pool_table(r, entry))
        mark(table, start)

    start = r.pos
    for _ in range(_count(r)):
        m = MethodInfo()
        n = r.u30()
        m.return_type = r.u30()
        m.param_types = [r.u30() for _ in range(n)]
        m.name = r.u30()
        m.flags = r.u8()
        if m.flags & K.METHOD_HAS_OPTIONAL:
            m.options = [(r.u30(), r.u8()) for _ in range(_count(r))]
        if m.flags & K.METHOD_HAS_PARAM_NAMES:
            m.param_names = [r.u30() for _ in range(n)]
        abc.methods.append(m)
    mark("methods", start)

    start = r.pos
    for _ in range(_count(r)):
        name = r.u30()
        count = _count(r)
        keys = [r.u30() for _ in range(count)]
        items = list(zip(keys, [r.u30() for _ in range(count)]))
        abc.metadata.append(Metadata(name, items))
    mark("metadata", start)

    start = r.pos
    for _ in range(_count(r)):
        c = ClassDef(name=r.u30(), super_name=r.u30(), flags=r.u8())
        if c.flags & K.CLASS_PROTECTED_NS:
            c.protected_ns = r.u30()
        c.interfaces = [r.u30() for _ in range(_count(r))]
        c.iinit = r.u30()
        c.itraits = _read_traits(r)
        abc.classes.append(c)
    mark("instances", start)

    start = r.pos
    for c in abc.classes:
        c.cinit = r.u30()
        c.ctraits = _read_traits(r)
    mark("classes", start)

    start = r.pos
    for _ in range(_count(r)):
        init = r.u30()
        abc.scripts.append(Script(init, _read_traits(r)))
    mark("scripts", start)

    start = r.pos
    for _ in range(_count(r)):
        b = MethodBody(method=r.u30())
        b.max_stack, b.local_count = r.u30(), r.u30()
        b.init_scope_depth, b.max_scope_depth = r.u30(), r.u30()
        b.code = r.bytes(r.u30())
        for _ in range(_count(r)):
            b.exceptions.append(ExceptionInfo(r.u30(), r.u30(), r.u30(), r.u30(), r.u30()))
        b.traits = _read_traits(r)
        abc.bodies.append(b)
    mark("bodies", start)

    if r.left():
        raise DecodeError("%d bytes after the last section" % r.left(), r.pos)
    return abc, layout
