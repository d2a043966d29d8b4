"""A script library from its declarations: names resolved, class indices
assigned (pinned ones checked), dispatch ids and slot indices computed the way
the VM lays out traits bindings, and the block written through writer.AbcFile.

The layout rules mirror the VM's bindings builder: a type's slots and dispatch
ids continue from its base's counts; a method that overrides reuses the base's
dispatch id; a getter/setter pair reserves two consecutive ids (getter first);
bindings under the base's protected namespace are visible under the derived
type's own protected namespace; class traits build on the instance traits of
`Class`, the script's traits on those of `Object`. Imported libraries
(`--import`) are laid out too, so a base from another library gives the right
starting counts, but only this library's block is written.
"""

from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

from . import constants as K
from .decl import API_COUNT, API_FIRST, ClassDecl, DeclError, DeclFile, Member, NamespaceDecl
from .writer import PUBLIC, Multiname, Namespace, QName, TypeName, package

# The first of the private-use characters that end a versioned namespace URI (mark + version).
VERSION_MARK = 0xE294

# Types every library may name without declaring them (they come with the builtin library).
# The class of typed vectors, and the classes of its int, uint, Number and object forms.
VECTOR = ("__AS3__.vec", "Vector")
VECTOR_FORMS = {"int": "Vector$int", "uint": "Vector$uint", "Number": "Vector$double"}

BUILTIN_TYPES = (
    "Object", "Class", "Function", "Namespace", "QName", "Boolean", "Number", "int", "uint", "String",
    "Array", "Date", "Error", "RegExp", "XML", "XMLList", "Math", "MethodClosure", "Vector", "void",
)

# Binding kinds, as the VM encodes them in the low 3 bits of a binding.
B_METHOD, B_VAR, B_CONST, B_GET, B_SET, B_GETSET = 1, 2, 3, 5, 6, 7
ACCESSORS = (B_GET, B_SET, B_GETSET)

INT_MIN, INT_MAX, UINT_MAX = -(2**31), 2**31 - 1, 2**32 - 1


def fail(filename, line, message):
    return DeclError(filename, line, message)


@dataclass
class Bindings:
    """One level of a traits bindings chain."""

    owner: str
    base: Optional["Bindings"]
    protected_ns: Optional[Namespace]
    table: Dict[Tuple[str, Namespace], Tuple[int, int]] = field(default_factory=dict)
    slot_count: int = 0
    method_count: int = 0
    final_ids: set = field(default_factory=set)  # dispatch ids bound to final methods
    own: set = field(default_factory=set)  # keys this level declares (not taken over from the base)

    def match(self, name, ns) -> Optional[Tuple[str, Namespace]]:
        """The key of this level that answers (name, ns), as the VM's binding table does: the same
        namespace, or for a package namespace the same URI declared at an API version no later than ns's
        (a name marked [API(N)] and the same name at a later version are one binding)."""
        if (name, ns) in self.table:
            return (name, ns)
        if ns is None or ns.kind != K.NS_PACKAGE:
            return None
        uri, mark = split_version(ns.uri)
        best = None
        for key in self.table:
            other = key[1]
            if key[0] != name or other is None or other.kind != K.NS_PACKAGE:
                continue
            other_uri, other_mark = split_version(other.uri)
            if other_uri == uri and other_mark <= mark and (best is None or other_mark > best[0]):
                best = (other_mark, key)
        return best[1] if best else None

    def lookup(self, name, ns) -> Optional[Tuple[int, int]]:
        level = self
        while level is not None:
            key = level.match(name, ns)
            if key is not None:
                return level.table[key]
            level = level.base
        return None

    def is_final(self, disp) -> bool:
        level = self
        while level is not None:
            if disp in level.final_ids:
                return True
            level = level.base
        return False


@dataclass
class ClassInfo:
    decl: ClassDecl
    own: bool  # declared by this library (not imported)
    qname: QName
    protected_ns: Optional[Namespace]
    base: Optional["ClassInfo"] = None
    interfaces: List["ClassInfo"] = field(default_factory=list)
    index: int = -1
    instance: Optional[Bindings] = None
    statics: Optional[Bindings] = None
    # member -> (binding kind, id); ids per member as the id header reports them
    ids: Dict[int, Tuple[int, int]] = field(default_factory=dict)
    laying_out: bool = False

    @property
    def label(self) -> str:
        return self.decl.name if not self.decl.package else self.decl.package + "." + self.decl.name


@dataclass
class MethodRecord:
    """One method of the block and what the C++ side needs to know of it."""

    index: int
    owner: Optional[ClassInfo]  # None: a package-level function or the script initializer
    member: Optional[Member]
    role: str  # iinit, cinit, script, method, getter, setter, closure
    kind: str  # native, compiled, bytecode, interface
    display: str  # "Class.member" for messages
    script: Optional[int] = None  # a script initializer's script number when the block has several
    shared: Optional[object] = None  # a compiled method's shared body (shared.SharedBody), if it has one


@dataclass
class GlobalInfo:
    member: Member
    package: str
    imports: List[str]
    filename: str
    qname: QName
    binding: Tuple[int, int] = (0, 0)

    @property
    def name(self):
        """The trait name (a QName, or a namespace-set multiname for [API(N, M)])."""
        return trait_name(self.qname.ns, self.member)


def versioned(ns: Namespace, m) -> Namespace:
    """The namespace of a definition (member or class) marked [API(N)]: the version mark the VM strips from
    a namespace URI and gives the namespace as its API version. For [API(N, M)] this is N's namespace."""
    if m.api is None:
        return ns
    return with_version(ns, m.api)


def split_version(uri: str) -> Tuple[str, int]:
    """A namespace URI without its version mark, and the mark's version (0 without one)."""
    if uri and VERSION_MARK <= ord(uri[-1]) < VERSION_MARK + API_COUNT:
        return uri[:-1], ord(uri[-1]) - VERSION_MARK
    return uri, 0


def with_version(ns: Namespace, api: int) -> Namespace:
    return Namespace(ns.kind, ns.uri + chr(VERSION_MARK + api - API_FIRST))


def trait_name(ns: Namespace, m: Member):
    """The name a member's trait is written with: a QName in its namespace, or for [API(N, M)] a multiname
    over the namespace set of both versioned namespaces (ns is already N's)."""
    if m.api_also is None:
        return QName(ns, m.name)
    unmarked = Namespace(ns.kind, ns.uri[:-1])
    return Multiname(m.name, (ns, with_version(unmarked, m.api_also)))


class Library:
    def __init__(self, files: List[DeclFile], imports: List[DeclFile] = (), name: str = "lib", script_per_file: bool = False):
        self.name = name
        # Placeholder classes take their free indices in file order, like the others, but are no script.
        self.files = [f for f in files if not f.placeholder]
        self.script_per_file = script_per_file
        self.namespaces: Dict[str, NamespaceDecl] = {}
        self.classes: Dict[Tuple[str, str], ClassInfo] = {}
        self.own_classes: List[ClassInfo] = []
        self.globals: List[GlobalInfo] = []
        for f in list(imports) + list(files):
            own = any(f is x for x in files)
            for n in f.namespaces:
                prev = self.namespaces.get(n.name)
                if prev is not None and prev.uri != n.uri:
                    raise fail(n.filename, n.line, "namespace %s already declared at %s:%d" % (n.name, prev.filename, prev.line))
                self.namespaces[n.name] = n
            for c in f.classes:
                key = (c.package, c.name)
                if key in self.classes:
                    prev = self.classes[key].decl
                    raise fail(c.filename, c.line, "class %s already declared at %s:%d" % (c.name, prev.filename, prev.line))
                ns = versioned(package(c.package) if c.visibility == "public" else Namespace(K.NS_INTERNAL, c.package), c)
                qual = (c.package + ":" + c.name) if c.package else c.name
                info = ClassInfo(c, own, QName(ns, c.name), None if c.interface else Namespace(K.NS_PROTECTED, qual))
                self.classes[key] = info
                if own:
                    self.own_classes.append(info)
            if own:
                for m, pkg, imp in zip(f.functions, f.function_packages, f.function_imports):
                    self.globals.append(GlobalInfo(m, pkg, imp, f.filename, QName(self.global_ns(m, pkg, f.filename), m.name)))
        # The compiled script initializers by script number (None: the generated body).
        self.script_inits = [f.script_init for f in self.files] if script_per_file else []
        if not script_per_file:
            for f in files:
                if f.script_init is not None:
                    raise fail(f.filename, f.script_init.line, "a written script initializer needs one script per file")
        self.resolve_classes()
        self.assign_indices()
        for c in self.classes.values():
            self.layout(c)
        self.layout_globals()
        self.check_interfaces()

    # ---------------------------------------------------------------- names
    def find_class(self, name: str, pkg: str, imports: List[str]) -> Optional[ClassInfo]:
        if "." in name:
            p, _, n = name.rpartition(".")
            return self.classes.get((p, n))
        for candidate in [pkg] + [i.rpartition(".")[0] for i in imports if i.endswith("." + name) or i.endswith(".*")] + [""]:
            c = self.classes.get((candidate, name))
            if c is not None:
                return c
        return None

    def type_name(self, name: Optional[str], pkg, imports, filename, line) -> Optional[QName]:
        """The multiname of a declared type; None is the any type."""
        if name is None:
            return None
        if ".<" in name:
            base, _, inner = name.partition(".<")
            if base != "Vector" or not inner.endswith(">"):
                raise fail(filename, line, "only Vector takes a type parameter (%s)" % name)
            inner = inner[:-1]
            element = self.type_name(None if inner == "*" else inner, pkg, imports, filename, line)
            return TypeName(self.type_name(base, pkg, imports, filename, line), (element,))
        c = self.find_class(name, pkg, imports)
        if c is None and name == "Vector":
            c = self.classes.get(VECTOR)
        if c is not None:
            return c.qname
        if name in BUILTIN_TYPES:
            return QName(PUBLIC, name)
        raise fail(filename, line, "unknown type %s" % name)

    def global_ns(self, m: Member, pkg: str, filename: str) -> Namespace:
        return versioned(self._global_ns(m, pkg, filename), m)

    def _global_ns(self, m: Member, pkg: str, filename: str) -> Namespace:
        if m.ns == "public":
            return package(pkg)
        if m.ns == "internal":
            return Namespace(K.NS_INTERNAL, pkg)
        if m.ns == "private":
            return Namespace(K.NS_PRIVATE, filename.rpartition("/")[2])
        if m.ns == "protected":
            raise fail(filename, m.line, "a package-level definition cannot be protected")
        return self.custom_ns(m.ns, filename, m.line)

    def custom_ns(self, word, filename, line) -> Namespace:
        n = self.namespaces.get(word)
        if n is None:
            raise fail(filename, line, "unknown namespace %s" % word)
        return Namespace(K.NS_NAMESPACE, n.uri)

    def member_ns(self, c: ClassInfo, m: Member) -> Namespace:
        return versioned(self._member_ns(c, m), m)

    def member_name(self, c: ClassInfo, m: Member):
        """The multiname a member's trait is written with."""
        return trait_name(self.member_ns(c, m), m)

    def late_name(self, c: ClassInfo, name: str) -> Multiname:
        """A name that a member of c looks up late-bound, over the namespaces code inside c sees: the class's
        private namespace, the public one, and its package's public and internal namespaces."""
        d = c.decl
        qual = (d.package + ":" + d.name) if d.package else d.name
        spaces = [Namespace(K.NS_PRIVATE, qual), PUBLIC]
        for ns in (package(d.package), Namespace(K.NS_INTERNAL, d.package)):
            if ns not in spaces:
                spaces.append(ns)
        return Multiname(name, tuple(spaces))

    def _member_ns(self, c: ClassInfo, m: Member) -> Namespace:
        d = c.decl
        qual = (d.package + ":" + d.name) if d.package else d.name
        if m.ns == "public":
            return PUBLIC
        if m.ns == "interface":
            return Namespace(K.NS_NAMESPACE, qual)
        if m.ns == "internal":
            return Namespace(K.NS_INTERNAL, d.package)
        if m.ns == "private":
            return Namespace(K.NS_PRIVATE, qual)
        if m.ns == "protected":
            return Namespace(K.NS_STATIC_PROTECTED, qual) if m.static else c.protected_ns
        return self.custom_ns(m.ns, d.filename, m.line)

    # ---------------------------------------------------------------- classes
    def builtin_class(self, name: str, who: ClassDecl) -> ClassInfo:
        c = self.classes.get(("", name))
        if c is None:
            raise fail(who.filename, who.line, "class %s is not declared; import the library that declares it" % name)
        return c

    def resolve_classes(self):
        for c in self.classes.values():
            d = c.decl
            if d.base is not None:
                b = self.find_class(d.base, d.package, d.imports)
                if b is None:
                    raise fail(d.filename, d.line, "unknown base class %s" % d.base)
                if b.decl.interface:
                    raise fail(d.filename, d.line, "%s cannot extend the interface %s" % (d.name, b.label))
                if b.decl.final:
                    raise fail(d.filename, d.line, "%s cannot extend the final class %s" % (d.name, b.label))
                c.base = b
            elif not d.interface and not (d.package == "" and d.name == "Object"):
                c.base = self.builtin_class("Object", d)
            for i in d.interfaces:
                ic = self.find_class(i, d.package, d.imports)
                if ic is None:
                    raise fail(d.filename, d.line, "unknown interface %s" % i)
                if not ic.decl.interface:
                    raise fail(d.filename, d.line, "%s is not an interface" % ic.label)
                c.interfaces.append(ic)
        for c in self.classes.values():  # a base chain that loops
            seen, b = set(), c
            while b is not None:
                if id(b) in seen:
                    raise fail(c.decl.filename, c.decl.line, "class %s extends itself" % c.label)
                seen.add(id(b))
                b = b.base

    def assign_indices(self):
        count = len(self.own_classes)
        slots: List[Optional[ClassInfo]] = [None] * count
        for c in self.own_classes:
            pin = c.decl.pin
            if pin is None:
                continue
            if pin >= count:
                raise fail(c.decl.filename, c.decl.line, "pinned class index %d but the library has %d classes" % (pin, count))
            if slots[pin] is not None:
                other = slots[pin].decl
                raise fail(c.decl.filename, c.decl.line, "class index %d is pinned by %s at %s:%d too" % (pin, other.name, other.filename, other.line))
            slots[pin] = c
            c.index = pin
        free = iter(i for i, s in enumerate(slots) if s is None)
        for c in self.own_classes:
            if c.index < 0:
                c.index = next(free)
                slots[c.index] = c
        self.by_index: List[ClassInfo] = slots
        for c in slots:
            if c.decl.placeholder:  # named after the index it keeps
                c.decl.name = "$reserved%d" % c.index
                c.qname = QName(c.qname.ns, c.decl.name)
                c.protected_ns = Namespace(K.NS_PROTECTED, c.decl.name)
        # The VM resolves a base or an interface by name while it parses the classes in index order.
        for c in slots:
            for dep, what in [(c.base, "base class")] + [(i, "interface") for i in c.interfaces]:
                if dep is not None and dep.own and dep.index > c.index:
                    raise fail(c.decl.filename, c.decl.line, "%s (class index %d) comes before its %s %s (class index %d)" % (c.label, c.index, what, dep.label, dep.index))

    # ---------------------------------------------------------------- layout
    def override_base(self, level: Bindings, name, ns, new_kind, override, where, line):
        """The base binding a method/accessor trait may take over, or None; errors as the VM's override check."""
        base = level.base
        if base is None:
            found = None
        else:
            look_ns = base.protected_ns if (ns == level.protected_ns and ns is not None and base.protected_ns) else ns
            found = base.lookup(name, look_ns)
        bkind = found[0] if found else 0
        allowed = {0: (B_METHOD, B_GET, B_SET), B_METHOD: (B_METHOD,), B_GET: (B_GET, B_SET), B_SET: (B_GET, B_SET), B_GETSET: (B_GET, B_SET)}.get(bkind, ())
        if new_kind not in allowed:
            raise fail(where, line, "%s cannot be redeclared: the base binds it as %s" % (name, kind_word(bkind)))
        if bkind == 0:
            required = False
        elif bkind == B_METHOD or bkind == B_GETSET:
            required = True
        else:
            required = new_kind == bkind
        if override and not required:
            raise fail(where, line, "%s is marked override but overrides nothing" % name)
        if required and not override:
            raise fail(where, line, "%s overrides the base's %s and needs 'override'" % (name, kind_word(bkind)))
        return found

    def bind_members(self, level: Bindings, members: List[Member], ns_of, where: str, ids: Dict[int, Tuple[int, int]]):
        for m in members:
            ns = ns_of(m)
            key = level.match(m.name, ns) if m.kind in ("getter", "setter") else None
            if key is None or key not in level.own:
                key = (m.name, ns)
            if key not in level.own:
                level.table.pop(key, None)  # a protected binding taken over from the base is redeclared
            if m.kind in ("var", "const"):
                if key in level.table:
                    raise fail(where, m.line, "%s is declared twice" % m.name)
                level.table[key] = (B_VAR if m.kind == "var" else B_CONST, level.slot_count)
                ids[id(m)] = level.table[key]
                level.slot_count += 1
                level.own.add(key)
                continue
            new_kind = {"method": B_METHOD, "getter": B_GET, "setter": B_SET}[m.kind]
            mine = level.table.get(key)
            if m.kind == "method":
                if mine is not None:
                    raise fail(where, m.line, "%s is declared twice" % m.name)
                found = self.override_base(level, m.name, ns, new_kind, m.override, where, m.line)
                if found is None:
                    level.table[key] = (B_METHOD, level.method_count)
                    level.method_count += 1
                else:
                    if level.base.is_final(found[1]):
                        raise fail(where, m.line, "%s overrides a final method" % m.name)
                    level.table[key] = found
                disp = level.table[key][1]
                if m.final:
                    level.final_ids.add(disp)
                ids[id(m)] = (B_METHOD, disp)
                level.own.add(key)
                continue
            if mine is None:
                found = self.override_base(level, m.name, ns, new_kind, m.override, where, m.line)
                if found is None:
                    level.table[key] = (new_kind, level.method_count)
                    level.method_count += 2
                else:
                    merged = found[0] if found[0] == B_GETSET or found[0] == new_kind else B_GETSET
                    target = found[1] + (1 if m.kind == "setter" else 0)
                    if level.base.is_final(target):
                        raise fail(where, m.line, "%s overrides a final accessor" % m.name)
                    level.table[key] = (merged, found[1])
            elif mine[0] in ACCESSORS:
                if (mine[0] == B_GET and m.kind == "getter") or (mine[0] == B_SET and m.kind == "setter") or mine[0] == B_GETSET and self._twice(members, m):
                    raise fail(where, m.line, "the %s of %s is declared twice" % (m.kind, m.name))
                if mine[0] != B_GETSET and mine[0] != new_kind:
                    level.table[key] = (B_GETSET, mine[1])
            else:
                raise fail(where, m.line, "%s is declared twice" % m.name)
            disp = level.table[key][1] + (1 if m.kind == "setter" else 0)
            if m.final:
                level.final_ids.add(disp)
            ids[id(m)] = (B_GET if m.kind == "getter" else B_SET, disp)
            level.own.add(key)

    @staticmethod
    def _twice(members, m):
        return sum(1 for x in members if x.name == m.name and x.kind == m.kind and x.ns == m.ns and x.static == m.static) > 1

    def new_level(self, owner: str, base: Optional[Bindings], protected_ns) -> Bindings:
        level = Bindings(owner, base, protected_ns)
        if base is not None:
            level.slot_count = base.slot_count
            level.method_count = base.method_count
            if base.protected_ns is not None and protected_ns is not None:
                # What the base binds under its protected namespace is reachable under ours.
                for (name, ns), b in base_chain_protected(base):
                    level.table.setdefault((name, protected_ns), b)
        return level

    def layout(self, c: ClassInfo):
        if c.instance is not None:
            return
        if c.laying_out:
            raise fail(c.decl.filename, c.decl.line, "the layout of %s depends on itself" % c.label)
        c.laying_out = True
        d = c.decl
        if c.base is not None:
            self.layout(c.base)
        inst = [m for m in d.members if not m.static]
        stat = [m for m in d.members if m.static]
        if d.interface and stat:
            raise fail(d.filename, stat[0].line, "an interface cannot declare static members")
        c.instance = self.new_level(c.label, c.base.instance if c.base else None, c.protected_ns)
        self.bind_members(c.instance, inst, lambda m: self.member_ns(c, m), d.filename, c.ids)
        class_class = self.builtin_class("Class", d)
        if class_class is not c:
            self.layout(class_class)
        c.statics = self.new_level(c.label + "$", class_class.instance, c.protected_ns)
        self.bind_members(c.statics, stat, lambda m: self.member_ns(c, m), d.filename, c.ids)
        c.laying_out = False

    def script_groups(self) -> List[List[Tuple[str, object]]]:
        """The scripts of the block, each a list of ("global", GlobalInfo) and ("class", ClassInfo) in trait
        order. One script: every package-level definition, then every class in index order. One script per
        file: each file's definitions and classes in declaration order (files in file order: decl.declaration_files)."""
        if not self.script_per_file:
            return [[("global", g) for g in self.globals] + [("class", c) for c in self.by_index]]
        groups = []
        for f in self.files:
            items = [("global", g) for g in self.globals if g.filename == f.filename]
            items += [("class", c) for c in self.own_classes if c.decl.filename == f.filename]
            items.sort(key=lambda item: item[1].member.line if item[0] == "global" else item[1].decl.line)
            groups.append(items)
        return groups

    def layout_globals(self):
        obj = self.classes.get(("", "Object"))
        base = obj.instance if obj is not None else None
        if self.globals and obj is None:
            g = self.globals[0]
            raise fail(g.filename, g.member.line, "class Object is not declared; import the library that declares it")
        # Each script's slots and dispatch ids continue from Object's, its definitions in trait order.
        self.groups = self.script_groups()
        self.scripts: List[Bindings] = []
        self.class_slots = {}
        for items in self.groups:
            script = Bindings("global", base, None)
            if base is not None:
                script.slot_count, script.method_count = base.slot_count, base.method_count
            for kind, item in items:
                if kind == "global":
                    self.layout_global(script, base, item)
                else:
                    self.layout_class_slot(script, item)
            self.scripts.append(script)
        self.script = self.scripts[-1]

    def layout_global(self, script: Bindings, base: Optional[Bindings], g: GlobalInfo):
        m, key = g.member, (g.member.name, g.qname.ns)
        if key in script.table:
            raise fail(g.filename, m.line, "%s is declared twice" % m.name)
        if m.kind in ("var", "const"):
            g.binding = (B_VAR if m.kind == "var" else B_CONST, script.slot_count)
            script.slot_count += 1
        elif m.kind == "method":
            found = base.lookup(*key) if base else None
            if found:
                raise fail(g.filename, m.line, "%s hides a member of Object" % m.name)
            g.binding = (B_METHOD, script.method_count)
            script.method_count += 1
        else:
            raise fail(g.filename, m.line, "package-level accessors are not supported")
        script.table[key] = g.binding

    def layout_class_slot(self, script: Bindings, c: ClassInfo):
        key = (c.decl.name, c.qname.ns)
        if key in script.table:
            raise fail(c.decl.filename, c.decl.line, "%s is declared twice in its package" % c.decl.name)
        script.table[key] = (B_CONST, script.slot_count)
        self.class_slots[c.index] = script.slot_count
        script.slot_count += 1

    def check_interfaces(self):
        for c in self.own_classes:
            if c.decl.interface:
                continue
            for i in all_interfaces(c):
                for m in i.decl.members:
                    want = {"method": (B_METHOD,), "getter": (B_GET, B_GETSET), "setter": (B_SET, B_GETSET)}[m.kind]
                    b = c.instance.lookup(m.name, PUBLIC)
                    if b is None or b[0] not in want:
                        raise fail(c.decl.filename, c.decl.line, "%s does not implement %s of %s" % (c.label, member_label(m), i.label))


def kind_word(kind: int) -> str:
    return {0: "nothing", B_METHOD: "a method", B_VAR: "a variable", B_CONST: "a constant", B_GET: "a getter", B_SET: "a setter", B_GETSET: "an accessor"}[kind]


def member_label(m: Member) -> str:
    return {"getter": "get ", "setter": "set "}.get(m.kind, "") + m.name


def base_chain_protected(base: Bindings):
    """The base's own bindings under its protected namespace (its table already holds what it took over
    from its own base the same way)."""
    return [(k, b) for k, b in base.table.items() if k[1] == base.protected_ns]


def all_interfaces(c: ClassInfo) -> List[ClassInfo]:
    out, work = [], list(c.interfaces)
    b = c.base
    while b is not None:
        work += b.interfaces
        b = b.base
    while work:
        i = work.pop(0)
        if i not in out:
            out.append(i)
            work += i.interfaces
    return out
