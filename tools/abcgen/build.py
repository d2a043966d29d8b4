"""Writes a laid-out Library as one ABC block.

Method order: for each class in class-index order its instance initializer,
its class initializer, its instance members and its static members (in
declaration order); then the package-level functions; the script initializer
last. One script holds every package-level definition and every class; its
initializer creates the classes in index order (the VM parses bases first, so
index order is also creation order). The declared metadata (decl.DECLARED_METADATA)
is written on the definition's trait (a class's on its class trait in the script);
[native], [index], [API], [Version] and [arguments] stay with the generator.
"""

from dataclasses import dataclass
from typing import List, Optional

from . import constants as K
from . import encoding as E
from .asm import Assembler, AsmError, MethodDef, _strip
from .code import CodeBuilder, CodeError, min_locals
from .decl import DeclError, Member, Value
from .library import INT_MAX, INT_MIN, UINT_MAX, ClassInfo, Library, MethodRecord, fail, member_label
from .shared import SharedBody, base_chain, default_body, resolve, script_classes
from .syntax import SyntaxProblem
from .writer import PUBLIC, AbcFile, package, ClassDef, Metadata, MethodBody, MethodInfo, Namespace, QName, Script, Trait

SIGNATURE_DIRECTIVES = (".param", ".returns", ".name", ".flags", ".native", ".nobody")


@dataclass
class Built:
    abc: AbcFile
    data: bytes
    methods: List[MethodRecord]
    script_init: int
    # Per script the kScriptInit body of its classes (for written script initializers, and the shared body
    # of the others in a compiled-only library).
    script_classes: List[SharedBody]


def constant(pool, v: Value, type_name: Optional[str], where, what) -> tuple:
    """(value index, value kind) of a declared constant for a slot or parameter of the given type."""
    t = type_name
    k = v.kind
    if k == "undefined":
        # A Number receives undefined as NaN.
        if t not in (None, "Object", "Number"):
            raise fail(where, v.line, "%s of type %s cannot default to undefined" % (what, t))
        return 0, K.CONST_UNDEFINED
    if k == "null":
        if t in ("int", "uint", "Number", "Boolean"):
            raise fail(where, v.line, "%s of type %s cannot default to null" % (what, t))
        return K.CONST_NULL, K.CONST_NULL
    if k in ("true", "false"):
        if t not in (None, "Object", "Boolean"):
            raise fail(where, v.line, "%s of type %s cannot default to %s" % (what, t, k))
        return (K.CONST_TRUE, K.CONST_TRUE) if k == "true" else (K.CONST_FALSE, K.CONST_FALSE)
    if k == "namespace":
        if t not in (None, "Object", "Namespace"):
            raise fail(where, v.line, "%s of type %s cannot hold a namespace" % (what, t))
        return pool.namespace(Namespace(K.NS_NAMESPACE, v.value)), K.CONST_NAMESPACE
    if k == "string":
        if t not in (None, "Object", "String"):
            raise fail(where, v.line, "%s of type %s cannot default to a string" % (what, t))
        return pool.string(v.value), K.CONST_UTF8
    # Numbers take the form the declared type stores.
    if t in (None, "Object", "Number") or k == "double":
        if t not in (None, "Object", "Number"):
            raise fail(where, v.line, "%s of type %s cannot default to %r" % (what, t, v.value))
        if k == "int" and t != "Number" and INT_MIN <= v.value <= INT_MAX:
            return pool.int(v.value), K.CONST_INT
        return pool.double(float(v.value)), K.CONST_DOUBLE
    if t == "int":
        if not INT_MIN <= v.value <= INT_MAX:
            raise fail(where, v.line, "%s: %d does not fit an int" % (what, v.value))
        return pool.int(v.value), K.CONST_INT
    if t == "uint":
        if not 0 <= v.value <= UINT_MAX:
            raise fail(where, v.line, "%s: %d does not fit a uint" % (what, v.value))
        return pool.uint(v.value), K.CONST_UINT
    raise fail(where, v.line, "%s of type %s cannot default to a number" % (what, t))


class Builder:
    def __init__(self, lib: Library, compiled_only: bool = False, no_natives: bool = False):
        self.lib = lib
        # A block bound through its record alone: the record-made binder has no native table, so a native
        # method is an error.
        self.no_natives = no_natives
        # A library without bytecode: an assembler body is an error, and what would get a default body gets
        # a shared one (the base constructor, an empty class initializer, the script's class creation).
        self.compiled_only = compiled_only
        self.abc = AbcFile()
        self.pool = self.abc.pool
        self.records: List[MethodRecord] = []
        self.bodies: List[tuple] = []  # (method index, code builder or assembler lines, owner, member)
        self.metadata_index = {}  # (name, items) -> metadata index: equal entries are written once

    def with_metadata(self, trait: Trait, entries) -> Trait:
        """Writes the declared metadata entries and lists them on the trait."""
        for e in entries:
            items = tuple((0 if k is None else self.pool.string(k), self.pool.string(v)) for k, v in e.items)
            key = (e.name, items)
            if key not in self.metadata_index:
                self.metadata_index[key] = self.abc.add_metadata(Metadata(self.pool.string(e.name), list(items)))
            trait.metadata.append(self.metadata_index[key])
        if trait.metadata:
            trait.attrs |= K.ATTR_METADATA
        return trait

    # ---------------------------------------------------------------- helpers
    def type_index(self, name, pkg, imports, where, line) -> int:
        if name == "void":
            return self.pool.multiname(QName(PUBLIC, "void"))
        q = self.lib.type_name(name, pkg, imports, where, line)
        return 0 if q is None else self.pool.multiname(q)

    def signature(self, m: Member, pkg, imports, where, native: bool) -> MethodInfo:
        info = MethodInfo(name=self.pool.string(m.name))
        for p in m.params:
            info.param_types.append(self.type_index(p.type, pkg, imports, where, p.line))
            if p.default is not None:
                info.options.append(constant(self.pool, p.default, p.type, where, "parameter %s" % p.name))
        if m.kind != "constructor":
            info.return_type = self.type_index(m.type, pkg, imports, where, m.line)
        if m.rest is not None:
            info.flags |= K.METHOD_NEED_REST
        if m.arguments:
            info.flags |= K.METHOD_NEED_ARGUMENTS
        if native:
            info.flags |= K.METHOD_NATIVE
        if m.activation is not None:
            info.flags |= K.METHOD_NEED_ACTIVATION
        return info.with_flags()

    def add_method(self, info, owner, member, role, kind, display, shared: Optional[SharedBody] = None) -> int:
        index = self.abc.add_method(info)
        self.records.append(MethodRecord(index, owner, member, role, kind, display, shared=shared))
        return index

    def member_method(self, owner: Optional[ClassInfo], m: Member, pkg, imports, where, display, role) -> int:
        interface = owner is not None and owner.decl.interface
        if m.native:
            kind = "native"
        elif m.body is not None:
            kind = "bytecode"
        elif interface:
            kind = "interface"
        else:
            kind = "compiled"
        if kind == "bytecode" and self.compiled_only:
            raise fail(where, m.line, "%s has an assembler body, but the library is compiled only" % display)
        if kind == "native" and self.no_natives:
            raise fail(where, m.line, "%s is native, but the library has no native table" % display)
        info = self.signature(m, pkg, imports, where, m.native)
        shared = None if m.shared is None else resolve(self.lib, self.pool, owner, m, m.shared, where)
        index = self.add_method(info, owner, m, role, kind, display, shared)
        if kind == "bytecode":
            self.bodies.append((index, m.body, where, display))
        if m.activation is not None:
            self.activation_body(index, m, pkg, imports, where)
        for name in m.late:
            self.pool.multiname(self.lib.late_name(owner, name))
        return index

    def activation_body(self, index: int, m: Member, pkg, imports, where):
        """A compiled method's activation traits travel in a body without code: the VM reads a compiled
        method's body only for them. Slots are numbered in declaration order."""
        traits = []
        for name, type_name in m.activation:
            t = Trait(self.pool.multiname(QName(PUBLIC, name)), K.TRAIT_SLOT)
            t.type_name = 0 if type_name is None else self.type_index(type_name, pkg, imports, where, m.line)
            traits.append(t)
        info = self.abc.methods[index]
        locals_ = min_locals(len(info.param_types), info.flags)
        self.abc.add_body(MethodBody(index, max_stack=0, local_count=locals_, traits=traits))

    def default_body(self, index: int, lines: List[str]):
        code = CodeBuilder(self.pool.runtime_parts)
        for text in lines:
            word, _, arg = text.partition(" ")
            code.op(word, *([int(arg)] if arg else []))
        self.abc.add_body(code.body(index, min_locals=min_locals(len(self.abc.methods[index].param_types), self.abc.methods[index].flags)))

    # ---------------------------------------------------------------- classes
    def trait_for(self, m: Member, trait_name, method_index, pkg, imports, where) -> Trait:
        name = self.pool.multiname(trait_name)
        if m.kind in ("var", "const"):
            t = Trait(name, K.TRAIT_SLOT if m.kind == "var" else K.TRAIT_CONST)
            t.type_name = self.type_index(m.type, pkg, imports, where, m.line)
            if m.value is not None:
                t.value_index, t.value_kind = constant(self.pool, m.value, m.type, where, m.name)
                if m.value.kind == "undefined":
                    t.value_index = 0
            return t
        kind = {"method": K.TRAIT_METHOD, "getter": K.TRAIT_GETTER, "setter": K.TRAIT_SETTER}[m.kind]
        attrs = (K.ATTR_FINAL if m.final else 0) | (K.ATTR_OVERRIDE if m.override else 0)
        return Trait(name, kind, attrs=attrs, method=method_index)

    def build_class(self, c: ClassInfo) -> ClassDef:
        d = c.decl
        pkg, imports, where = d.package, d.imports, d.filename
        cdef = ClassDef(name=self.pool.multiname(c.qname))
        if c.base is not None:
            cdef.super_name = self.pool.multiname(c.base.qname)
        cdef.flags = (0 if d.dynamic else K.CLASS_SEALED) | (K.CLASS_FINAL if d.final else 0)
        if d.interface:
            cdef.flags |= K.CLASS_INTERFACE
        if c.protected_ns is not None:
            cdef.flags |= K.CLASS_PROTECTED_NS
            cdef.protected_ns = self.pool.namespace(c.protected_ns)
        cdef.interfaces = [self.pool.multiname(i.qname) for i in c.interfaces]
        ctor = d.constructor
        if ctor is not None:
            if d.interface:
                raise fail(where, ctor.line, "an interface has no constructor")
            cdef.iinit = self.member_method(c, ctor, pkg, imports, where, "%s.%s" % (d.name, d.name), "iinit")
        elif self.compiled_only and not d.interface:
            info = MethodInfo(name=self.pool.string(d.name))
            shared = default_body("base_ctor" if c.base is not None else "empty")
            cdef.iinit = self.add_method(info, c, None, "iinit", "compiled", "%s.%s" % (d.name, d.name), shared)
        else:
            info = MethodInfo(name=self.pool.string(d.name))
            kind = "interface" if d.interface else "bytecode"
            cdef.iinit = self.add_method(info, c, None, "iinit", kind, "%s.%s" % (d.name, d.name))
            if not d.interface:
                if c.base is not None:
                    self.default_body(cdef.iinit, ["getlocal0", "pushscope", "getlocal0", "constructsuper 0", "returnvoid"])
                else:
                    self.default_body(cdef.iinit, ["getlocal0", "pushscope", "returnvoid"])
        if d.class_init is not None:
            info = MethodInfo(name=self.pool.string(d.name + "$cinit"))
            ci = d.class_init
            shared = None if ci.shared is None else resolve(self.lib, self.pool, c, ci, ci.shared, where)
            cdef.cinit = self.add_method(info, c, ci, "cinit", "compiled", "%s$cinit" % d.name, shared)
        elif self.compiled_only:
            info = MethodInfo(name=self.pool.string(d.name + "$cinit"))
            cdef.cinit = self.add_method(info, c, None, "cinit", "compiled", "%s$cinit" % d.name, default_body("empty"))
        else:
            cdef.cinit = self.add_method(MethodInfo(name=self.pool.string(d.name + "$cinit")), c, None, "cinit", "bytecode", "%s$cinit" % d.name)
            self.default_body(cdef.cinit, ["returnvoid"])
        # Closure bodies: methods of the block that no trait names; the class's code makes functions of them.
        for m in d.closures:
            self.member_method(c, m, pkg, imports, where, "%s.%s" % (d.name, member_label(m)), "closure")
        for m in d.members:
            index = 0
            if m.kind in ("method", "getter", "setter"):
                display = "%s.%s" % (d.name, member_label(m))
                index = self.member_method(c, m, pkg, imports, where, display, m.kind)
            t = self.trait_for(m, self.lib.member_name(c, m), index, pkg, imports, where)
            (cdef.ctraits if m.static else cdef.itraits).append(self.with_metadata(t, m.meta))
        return cdef

    # ---------------------------------------------------------------- the block
    def build(self) -> Built:
        lib = self.lib
        for c in lib.by_index:
            self.abc.add_class(self.build_class(c))
        scripts = []
        for items in lib.groups:
            script = Script(init=0)
            for kind, item in items:
                if kind == "class":
                    trait = Trait(self.pool.multiname(item.qname), K.TRAIT_CLASS, class_index=item.index)
                    script.traits.append(self.with_metadata(trait, item.decl.meta))
                    continue
                g, m, index = item, item.member, 0
                if m.kind == "method":
                    index = self.member_method(None, m, g.package, g.imports, g.filename, m.name, "method")
                script.traits.append(self.with_metadata(self.trait_for(m, g.name, index, g.package, g.imports, g.filename), m.meta))
            scripts.append(script)
        shared_inits = []
        for number, (items, script) in enumerate(zip(lib.groups, scripts)):
            label = "%s$init" % lib.name if len(scripts) == 1 else "%s$init%d" % (lib.name, number)
            written = lib.script_inits[number] if number < len(lib.script_inits) else None
            if written is not None:
                script.init = self.add_method(MethodInfo(name=self.pool.string(label)), None, written, "script", "compiled", label)
            elif self.compiled_only:
                script.init = self.add_method(MethodInfo(name=self.pool.string(label)), None, None, "script", "compiled", label)
                shared_inits.append((self.records[-1], number))
            else:
                script.init = self.add_method(MethodInfo(name=self.pool.string(label)), None, None, "script", "bytecode", label)
            self.records[-1].script = None if len(scripts) == 1 else number
            if written is None and not self.compiled_only:
                self.script_body(script.init, [item for kind, item in items if kind == "class"])
            self.abc.add_script(script)
        for index, lines, where, display in self.bodies:
            self.asm_body(index, lines, where, display)
        self.abc.bodies.sort(key=lambda b: b.method)
        # Last, so that the names a written initializer's classes need but no bytecode names come after
        # every other entry of the pool.
        classes = [script_classes(self.pool, [item for kind, item in items if kind == "class"]) for items in lib.groups]
        for record, number in shared_inits:
            record.shared = classes[number]
        self.outside_uses()
        try:
            data = self.abc.serialize()
        except E.EncodeError as e:
            raise DeclError(lib.name, 0, "cannot write the block: %s" % e)
        return Built(self.abc, data, self.records, scripts[-1].init, classes)

    def outside_uses(self):
        """The names and texts the compiled code declares it uses (`uses name`, `uses string`), after every
        other pool entry: a block without them keeps its bytes, and one with them changes only when they do."""
        for f in self.lib.files:
            for pkg, local, _ in f.uses_names:
                self.pool.multiname(QName(package(pkg), local))
            for _, text, _ in f.uses_strings:
                self.pool.string(text)

    def script_body(self, index: int, classes: List[ClassInfo]):
        """Creates each class with its base chain as the scope, as a compiler does."""
        code = CodeBuilder(self.pool.runtime_parts)
        code.op("getlocal0")
        code.op("pushscope")
        for c in classes:
            chain = base_chain(c)
            code.op("getscopeobject", 0)
            for a in chain:
                code.op("getlex", self.pool.multiname(a.qname))
                code.op("pushscope")
            if c.base is not None:
                code.op("getlex", self.pool.multiname(c.base.qname))
            else:
                code.op("pushnull")
            code.op("newclass", c.index)
            for _ in chain:
                code.op("popscope")
            code.op("initproperty", self.pool.multiname(c.qname))
        code.op("returnvoid")
        self.abc.add_body(code.body(index, min_locals=1))

    def asm_body(self, index: int, lines, where: str, display: str):
        asm = Assembler(where)
        asm.abc, asm.pool = self.abc, self.pool
        info = self.abc.methods[index]
        m = MethodDef(display, index, lines[0][0] if lines else 0, info, CodeBuilder(self.pool.runtime_parts))
        asm.stack = [m]
        for number, text in lines:
            asm.line = number
            stripped = _strip(text)
            if not stripped:
                continue
            if stripped.split()[0] in SIGNATURE_DIRECTIVES:
                raise fail(where, number, "%s: the declaration gives the signature" % stripped.split()[0])
            try:
                asm.statement(stripped)
            except AsmError as e:
                raise fail(where, e.line, e.message)
            except (SyntaxProblem, E.EncodeError, CodeError) as e:
                raise fail(where, number, str(e))
        if not m.has_code:
            raise fail(where, m.line, "the body of %s has no instructions" % display)
        try:
            body = asm.build_body(m)
        except AsmError as e:
            raise fail(where, e.line, e.message)
        self.abc.add_body(body)


def build(lib: Library, compiled_only: bool = False, no_natives: bool = False) -> Built:
    return Builder(lib, compiled_only, no_natives).build()
