"""A readable listing of an ABC block: pools, methods, metadata, classes,
scripts and bodies with their code disassembled.

    python3 -m tools.abcgen.dump out.abc

Names are printed in the assembler's compact forms, so a listing can be read
next to the source it came from. A block the reader cannot parse is reported
with the offset of the fault and exit status 1.
"""

import sys
from typing import List

from . import constants as K
from . import opcodes as O
from .encoding import DecodeError, Reader
from .reader import read_abc
from .syntax import DOTTED, IDENT


def _quote(s) -> str:
    if isinstance(s, bytes):
        return 'b"' + "".join("\\x%02x" % b for b in s) + '"'
    out = ['"']
    for ch in s:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or 0xE000 <= ord(ch) <= 0xF8FF:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


class Names:
    """Formats pool entries in the assembler's syntax, tolerating bad indices."""

    def __init__(self, pool):
        self.p = pool

    def string(self, i):
        if i == 0:
            return "none"
        if 1 <= i <= len(self.p.strings):
            return _quote(self.p.strings[i - 1])
        return "#%d?" % i

    def namespace(self, i):
        if not 1 <= i <= len(self.p.namespaces):
            return "#%d?" % i
        e = self.p.namespaces[i - 1]
        kind = K.NAMESPACE_KINDS.get(e.kind)
        if kind is None:
            return "ns(kind 0x%02X, %s)" % (e.kind, self.string(e.name))
        uri = self.p.strings[e.name - 1] if 1 <= e.name <= len(self.p.strings) else None
        if kind == "package" and isinstance(uri, str):
            return uri if DOTTED.match(uri) else _quote(uri)
        if e.name == 0:
            return "%s(none)" % kind
        if uri == "" and kind != "namespace":
            return kind
        return "%s(%s)" % (kind, self.string(e.name))

    def nsset(self, i):
        if not 1 <= i <= len(self.p.nssets):
            return "{#%d?}" % i
        return "{%s}" % ", ".join(self.namespace(m) for m in self.p.nssets[i - 1])

    def _local(self, i):
        if i == 0:
            return "*"
        if 1 <= i <= len(self.p.strings):
            s = self.p.strings[i - 1]
            return s if isinstance(s, str) and IDENT.match(s) else _quote(s)
        return "#%d?" % i

    def multiname(self, i, depth=0):
        if i == 0:
            return "*"
        if not 1 <= i <= len(self.p.multinames) or depth > 8:
            return "#%d?" % i
        e = self.p.multinames[i - 1]
        at = "@" if e.kind in K.ATTRIBUTE_KINDS else ""
        if e.kind in (K.MN_QNAME, K.MN_QNAME_A):
            ns = self.p.namespaces[e.ns - 1] if 1 <= e.ns <= len(self.p.namespaces) else None
            if ns and ns.kind == K.NS_PACKAGE and 1 <= ns.name <= len(self.p.strings):
                uri = self.p.strings[ns.name - 1]
                local = self._local(e.name)
                if uri == "":
                    return at + local if local != "*" else at + '""::*'
            return "%s%s::%s" % (at, self.namespace(e.ns), self._local(e.name))
        if e.kind in (K.MN_RTQNAME, K.MN_RTQNAME_A):
            return "%s[]::%s" % (at, self._local(e.name))
        if e.kind in (K.MN_RTQNAMEL, K.MN_RTQNAMEL_A):
            return "%s[]::[]" % at
        if e.kind in (K.MN_MULTINAME, K.MN_MULTINAME_A):
            return "%s%s::%s" % (at, self.nsset(e.nsset), self._local(e.name))
        if e.kind in (K.MN_MULTINAMEL, K.MN_MULTINAMEL_A):
            return "%s%s::[]" % (at, self.nsset(e.nsset))
        if e.kind == K.MN_TYPENAME:
            params = ", ".join(self.multiname(x, depth + 1) for x in e.params)
            return "%s.<%s>" % (self.multiname(e.base, depth + 1), params)
        return "multiname(kind 0x%02X)" % e.kind

    def value(self, index, kind):
        if kind == K.CONST_INT:
            return str(self.p.ints[index - 1]) if 1 <= index <= len(self.p.ints) else "int(#%d?)" % index
        if kind == K.CONST_UINT:
            return "uint(%d)" % self.p.uints[index - 1] if 1 <= index <= len(self.p.uints) else "uint(#%d?)" % index
        if kind == K.CONST_DOUBLE:
            ok = 1 <= index <= len(self.p.doubles)
            return "double(%r)" % self.p.doubles[index - 1] if ok else "double(#%d?)" % index
        if kind == K.CONST_UTF8:
            return self.string(index)
        if kind in (K.CONST_TRUE, K.CONST_FALSE, K.CONST_NULL, K.CONST_UNDEFINED):
            return {K.CONST_TRUE: "true", K.CONST_FALSE: "false", K.CONST_NULL: "null", 0: "undefined"}[kind]
        if kind in K.CONST_NS_KINDS:
            return "ns(%s)" % self.namespace(index)
        return "raw(0x%02X, %d)" % (kind, index)


def disassemble(code: bytes, names: Names) -> List[str]:
    """One line per instruction: offset, opcode and operands. Branch targets
    get labels L<offset>; bytes that do not decode are listed as .byte."""
    decoded, targets, r = [], set(), Reader(code)
    while r.left():
        pos = r.pos
        op = O.TABLE[r.u8()]
        if not op.valid:
            decoded.append((pos, ".byte 0x%02X" % op.code, "; %s" % op.name if not op.name.startswith("0x") else ""))
            continue
        try:
            parts = []
            for kind in op.operands:
                if kind == "s24":
                    t = r.pos + 3 + r.s24()
                    targets.add(t)
                    parts.append(("target", t))
                elif kind == "switch":
                    default = pos + r.s24()
                    count = r.varint()
                    if count + 1 > r.left() // 3:
                        raise DecodeError("case table past the end", r.pos)
                    cases = [pos + r.s24() for _ in range(count + 1)]
                    targets.update([default] + cases)
                    parts.append(("switch", (default, cases)))
                elif kind in ("s8",):
                    b = r.u8()
                    parts.append(("imm", b - 256 if b > 127 else b))
                elif kind == "u8":
                    parts.append(("imm", r.u8()))
                else:
                    parts.append((kind, r.varint()))
            decoded.append((pos, op, parts))
        except DecodeError:
            decoded.append((pos, ".byte 0x%02X" % op.code, "; %s truncated" % op.name))
            r.pos = pos + 1

    def label(t):
        return "L%d" % t

    lines = []
    for pos, op, parts in decoded:
        prefix = "%s:" % label(pos) if pos in targets else ""
        if isinstance(op, str):
            lines.append(("    %-8s %5d  %s %s" % (prefix, pos, op, parts)).rstrip())
            continue
        texts = []
        for kind, v in parts:
            if kind == "target":
                texts.append(label(v))
            elif kind == "switch":
                texts.append("%s, [%s]" % (label(v[0]), ", ".join(label(c) for c in v[1])))
            elif kind == "multiname":
                texts.append(names.multiname(v))
            elif kind == "string":
                texts.append(names.string(v))
            elif kind == "namespace":
                texts.append(names.namespace(v))
            elif kind in ("int", "uint", "double") and op.name.startswith("push"):
                table = {"int": names.p.ints, "uint": names.p.uints, "double": names.p.doubles}[kind]
                texts.append(repr(table[v - 1]) if 1 <= v <= len(table) else "#%d?" % v)
            elif kind in ("method", "class"):
                texts.append("#%d" % v)
            else:
                texts.append(str(v))
        lines.append(("    %-8s %5d  %s %s" % (prefix, pos, op.name, ", ".join(texts))).rstrip())
    return lines


def _traits(traits, names: Names, indent="    ") -> List[str]:
    out = []
    for t in traits:
        kind = K.TRAIT_KINDS.get(t.kind, str(t.kind))
        attrs = [a for bit, a in ((K.ATTR_FINAL, "final"), (K.ATTR_OVERRIDE, "override")) if t.attrs & bit]
        head = "%s.trait %s %s" % (indent, kind, names.multiname(t.name))
        if t.kind in (K.TRAIT_SLOT, K.TRAIT_CONST):
            head += " slot=%d type=%s" % (t.slot_id, names.multiname(t.type_name))
            if t.value_index:
                head += " value=%s" % names.value(t.value_index, t.value_kind)
        elif t.kind in (K.TRAIT_METHOD, K.TRAIT_GETTER, K.TRAIT_SETTER):
            head += " #%d disp=%d" % (t.method, t.disp_id)
        elif t.kind == K.TRAIT_CLASS:
            head += " #%d slot=%d" % (t.class_index, t.slot_id)
        elif t.kind == K.TRAIT_FUNCTION:
            head += " #%d slot=%d" % (t.method, t.slot_id)
        head += "".join(" " + a for a in attrs)
        head += "".join(" meta=#%d" % m for m in t.metadata)
        out.append(head)
    return out


def dump(abc) -> str:
    n = Names(abc.pool)
    p = abc.pool
    out = [".version %d.%d  ; 0x%08X" % (abc.version >> 16, abc.version & 0xFFFF, abc.version)]
    for title, table, fmt in (
        ("int", p.ints, str),
        ("uint", p.uints, str),
        ("double", p.doubles, repr),
        ("string", p.strings, _quote),
    ):
        for i, v in enumerate(table, 1):
            out.append("; %s[%d] = %s" % (title, i, fmt(v)))
    for i in range(1, len(p.namespaces) + 1):
        out.append("; namespace[%d] = %s" % (i, n.namespace(i)))
    for i in range(1, len(p.nssets) + 1):
        out.append("; nsset[%d] = %s" % (i, n.nsset(i)))
    for i, e in enumerate(p.multinames, 1):
        out.append("; multiname[%d] = %s  (%s)" % (i, n.multiname(i), K.MULTINAME_KINDS.get(e.kind, hex(e.kind))))
    for i, m in enumerate(abc.metadata):
        items = " ".join(("%s=%s" % (n.string(k), n.string(v))) if k else n.string(v) for k, v in m.items)
        out.append(".metadata %s %s  ; #%d" % (n.string(m.name), items, i))
    for i, m in enumerate(abc.methods):
        out.append(".method #%d  ; name %s flags 0x%02X" % (i, n.string(m.name), m.flags))
        for k, t in enumerate(m.param_types):
            line = "    .param %s" % n.multiname(t)
            if k < len(m.param_names):
                line += " %s" % n.string(m.param_names[k])
            first_opt = len(m.param_types) - len(m.options)
            if k >= first_opt and m.options:
                line += " = %s" % n.value(*m.options[k - first_opt])
            out.append(line)
        out.append("    .returns %s" % n.multiname(m.return_type))
    for i, c in enumerate(abc.classes):
        line = ".class %s" % n.multiname(c.name)
        if c.super_name:
            line += " extends %s" % n.multiname(c.super_name)
        if c.interfaces:
            line += " implements %s" % ", ".join(n.multiname(x) for x in c.interfaces)
        line += " flags 0x%02X" % c.flags
        if c.flags & K.CLASS_PROTECTED_NS:
            line += " protected %s" % n.namespace(c.protected_ns)
        out.append(line + "  ; #%d" % i)
        out.append("    .iinit #%d" % c.iinit)
        out.append("    .cinit #%d" % c.cinit)
        out += _traits(c.itraits, n)
        out += _traits(c.ctraits, n, "    ; static ")
    for i, s in enumerate(abc.scripts):
        out.append(".script #%d  ; #%d" % (s.init, i))
        out += _traits(s.traits, n)
    for b in abc.bodies:
        out.append(
            ".body #%d  ; max_stack %d locals %d scope %d..%d code %d bytes"
            % (b.method, b.max_stack, b.local_count, b.init_scope_depth, b.max_scope_depth, len(b.code))
        )
        for x in b.exceptions:
            out.append(
                "    .try %d %d %d %s %s" % (x.from_, x.to, x.target, n.multiname(x.exc_type), n.multiname(x.var_name))
            )
        out += _traits(b.traits, n)
        out += disassemble(b.code, n)
    return "\n".join(out) + "\n"


def main(argv=None) -> int:
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 1:
        print("usage: python3 -m tools.abcgen.dump BLOCK.abc", file=sys.stderr)
        return 2
    try:
        with open(argv[0], "rb") as f:
            data = f.read()
        sys.stdout.write(dump(read_abc(data)))
    except DecodeError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
