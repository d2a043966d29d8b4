"""The compact text forms of the assembler: token splitting, names,
namespaces, strings, numbers and constant values.

Names (see README.md for the full table):
    x                      public QName (package namespace "")
    vexil.utils.Dictionary QName in package "vexil.utils"
    pkg.a::x  "uri"::x     QName in a package namespace
    private::x internal("pkg")::x protected::x staticprotected::x explicit("u")::x
    {"", vexil.utils}::x   multiname over a namespace set
    []::x  []::[]  {..}::[] run-time namespace and/or name
    @x  @{..}::[]          attribute forms
    Vector.<int>           type name (bare Vector is __AS3__.vec::Vector)
    ns::*                  any name; a bare * is multiname index 0
    #5                     raw pool index
"""

import ast
import re

from . import constants as K
from .writer import Multiname, MultinameL, Namespace, QName, RTQName, RTQNameL, TypeName

IDENT = re.compile(r"^[A-Za-z_$][A-Za-z0-9_$]*$")
DOTTED = re.compile(r"^[A-Za-z_$][A-Za-z0-9_$]*(\.[A-Za-z_$][A-Za-z0-9_$]*)*$")
VECTOR = QName(Namespace(K.NS_PACKAGE, "__AS3__.vec"), "Vector")


class SyntaxProblem(ValueError):
    pass


def split_top(text: str, commas: bool = True, spaces: bool = False):
    """Splits at commas and/or whitespace that lie outside quotes, brackets,
    braces, parentheses and type-name angle brackets."""
    parts, cur, depth, angle, i = [], [], 0, 0, 0
    quote = None
    while i < len(text):
        c = text[i]
        if quote:
            cur.append(c)
            if c == "\\" and i + 1 < len(text):
                cur.append(text[i + 1])
                i += 1
            elif c == quote:
                quote = None
        elif c == '"':
            quote = c
            cur.append(c)
        elif c in "([{":
            depth += 1
            cur.append(c)
        elif c in ")]}":
            depth -= 1
            cur.append(c)
        elif c == "." and text.startswith(".<", i):
            angle += 1
            cur.append(".<")
            i += 1
        elif c == ">" and angle:
            angle -= 1
            cur.append(c)
        elif depth == 0 and angle == 0 and ((commas and c == ",") or (spaces and c.isspace())):
            parts.append("".join(cur).strip())
            cur = []
        else:
            cur.append(c)
        i += 1
    if quote or depth or angle:
        raise SyntaxProblem("unbalanced quotes or brackets in: %s" % text)
    parts.append("".join(cur).strip())
    if spaces:
        return [p for p in parts if p]
    return parts if any(parts) else []


def _find_top(text: str, token: str):
    """Index of the first occurrence of token outside quotes and brackets, or -1."""
    depth, angle, quote, i = 0, 0, None, 0
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c == '"':
            quote = c
        elif depth == 0 and angle == 0 and text.startswith(token, i):
            return i
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif text.startswith(".<", i):
            angle += 1
            i += 1
        elif c == ">" and angle:
            angle -= 1
        i += 1
    return -1


def parse_string(text: str):
    """A double-quoted string with the usual escapes; b"..." gives bytes."""
    text = text.strip()
    if not (text.startswith('"') or text.startswith('b"')) or not text.endswith('"') or len(text) < 2:
        raise SyntaxProblem("expected a quoted string: %s" % text)
    try:
        return ast.literal_eval(text)
    except (ValueError, SyntaxError):
        raise SyntaxProblem("bad string literal: %s" % text)


def is_string(text: str) -> bool:
    return text.startswith('"') or text.startswith('b"')


def parse_int(text: str) -> int:
    try:
        return int(text.strip().replace("_", ""), 0)
    except ValueError:
        raise SyntaxProblem("expected an integer: %s" % text)


def parse_double(text: str) -> float:
    t = text.strip().lower()
    special = {"nan": float("nan"), "inf": float("inf"), "+inf": float("inf"), "-inf": float("-inf")}
    if t in special:
        return special[t]
    try:
        return float(t)
    except ValueError:
        raise SyntaxProblem("expected a number: %s" % text)


def raw_index(text: str):
    """The integer of a '#N' raw index, else None."""
    text = text.strip()
    if text.startswith("#"):
        return parse_int(text[1:])
    return None


_NS_FORM = re.compile(r"^([a-z]+)\s*\((.*)\)$", re.S)


def parse_namespace(text: str):
    """A Namespace, or an int for a raw '#N' pool index."""
    text = text.strip()
    raw = raw_index(text)
    if raw is not None:
        return raw
    if is_string(text):
        return Namespace(K.NS_PACKAGE, parse_string(text))
    if text in K.NAMESPACE_KIND_BY_NAME:
        return Namespace(K.NAMESPACE_KIND_BY_NAME[text], "")
    m = _NS_FORM.match(text)
    if m and m.group(1) in K.NAMESPACE_KIND_BY_NAME:
        kind = K.NAMESPACE_KIND_BY_NAME[m.group(1)]
        args = split_top(m.group(2))
        if not 1 <= len(args) <= 2:
            raise SyntaxProblem("namespace form takes a URI and an optional tag: %s" % text)
        uri_text = args[0]
        if uri_text == "none":
            uri = None
        elif is_string(uri_text):
            uri = parse_string(uri_text)
        elif DOTTED.match(uri_text):
            uri = uri_text
        else:
            raise SyntaxProblem("bad namespace URI: %s" % uri_text)
        tag = parse_int(args[1]) if len(args) == 2 else 0
        return Namespace(kind, uri, tag)
    if DOTTED.match(text):
        return Namespace(K.NS_PACKAGE, text)
    raise SyntaxProblem("bad namespace: %s" % text)


def _name_part(text: str):
    if text == "*":
        return None
    if is_string(text):
        return parse_string(text)
    if IDENT.match(text):
        return text
    raise SyntaxProblem("bad name: %s" % text)


def parse_name(text: str):
    """A Name value, None for '*' (index 0), or an int for a raw '#N' index."""
    text = text.strip()
    if text == "*":
        return None
    raw = raw_index(text)
    if raw is not None:
        return raw
    attr = text.startswith("@")
    if attr:
        text = text[1:].strip()
    angle = _find_top(text, ".<")
    if angle >= 0 and text.endswith(">"):
        if attr:
            raise SyntaxProblem("a type name has no attribute form")
        base_text = text[:angle]
        base = VECTOR if base_text == "Vector" else parse_name(base_text)
        params = tuple(parse_name(p) for p in split_top(text[angle + 2 : -1]))
        if isinstance(base, int) or any(isinstance(p, int) for p in params):
            raise SyntaxProblem("raw indices are not allowed inside a type name; use .pool multiname")
        return TypeName(base, params)
    sep = _find_top(text, "::")
    if sep < 0:
        if is_string(text):
            return QName(Namespace(K.NS_PACKAGE, ""), parse_string(text), attr)
        if not DOTTED.match(text):
            raise SyntaxProblem("bad name: %s" % text)
        pkg, _, name = text.rpartition(".")
        return QName(Namespace(K.NS_PACKAGE, pkg), name, attr)
    ns_text, name_text = text[:sep].strip(), text[sep + 2 :].strip()
    rt_name = name_text == "[]"
    name = None if rt_name else _name_part(name_text)
    if ns_text == "[]":
        return RTQNameL(attr) if rt_name else RTQName(name, attr)
    if ns_text.startswith("{") and ns_text.endswith("}"):
        members = tuple(parse_namespace(m) for m in split_top(ns_text[1:-1]))
        if any(isinstance(m, int) for m in members):
            raise SyntaxProblem("raw indices are not allowed in a namespace set; use .pool nsset")
        return MultinameL(members, attr) if rt_name else Multiname(name, members, attr)
    ns = parse_namespace(ns_text)
    if isinstance(ns, int):
        raise SyntaxProblem("raw namespace indices are not allowed in a name; use .pool multiname")
    if rt_name:
        return MultinameL((ns,), attr)
    return QName(ns, name, attr)


def parse_value(text: str, pool):
    """A constant value as (value index, value kind), interning into pool.
    Forms: 5, -3, 0x10 (int); uint(5); double(5), 1.5, nan, inf; "text";
    true, false, null, undefined; ns(NAMESPACE); raw(KIND, INDEX)."""
    t = text.strip()
    fixed = {
        "undefined": (0, K.CONST_UNDEFINED),
        "null": (K.CONST_NULL, K.CONST_NULL),
        "true": (K.CONST_TRUE, K.CONST_TRUE),
        "false": (K.CONST_FALSE, K.CONST_FALSE),
    }
    if t in fixed:
        return fixed[t]
    if is_string(t):
        return pool.string(parse_string(t)), K.CONST_UTF8
    m = re.match(r"^(int|uint|double|ns|raw)\s*\((.*)\)$", t, re.S)
    if m:
        form, arg = m.group(1), m.group(2)
        if form == "int":
            return pool.int(parse_int(arg)), K.CONST_INT
        if form == "uint":
            return pool.uint(parse_int(arg)), K.CONST_UINT
        if form == "double":
            return pool.double(parse_double(arg)), K.CONST_DOUBLE
        if form == "ns":
            ns = parse_namespace(arg)
            if isinstance(ns, int):
                raise SyntaxProblem("use raw(KIND, INDEX) for a raw namespace value")
            return pool.namespace(ns), ns.kind
        args = split_top(arg)
        if len(args) != 2:
            raise SyntaxProblem("raw(KIND, INDEX) takes two numbers")
        return parse_int(args[1]), parse_int(args[0])
    if re.match(r"^[-+]?(0x[0-9a-fA-F_]+|[0-9_]+)$", t):
        return pool.int(parse_int(t)), K.CONST_INT
    return pool.double(parse_double(t)), K.CONST_DOUBLE
