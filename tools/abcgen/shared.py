"""Shared compiled bodies: the routines of vm/exec/shared_bodies.h that a member declares in place of a body
of its own (`= routine(operands...)` after its signature), with every operand resolved here to the
(kind, value) pair of a korvex::SharedOperand: parameter positions, literals (doubles and strings as pool
indices of the block), slot indices, dispatch ids and class indices. Also the kScriptInit body of a script:
its classes in creation order, as createScriptClasses reads them.
"""

from dataclasses import dataclass
from typing import List, Optional, Tuple

from .decl import Member, SharedArg, SharedDecl, Value
from .library import B_CONST, B_GET, B_GETSET, B_METHOD, B_SET, B_VAR, INT_MAX, INT_MIN, UINT_MAX, Bindings, ClassInfo, Library, fail

# The SharedRoutine enumerator of each routine name of the declarations.
ROUTINES = {
    "empty": "kEmpty",
    "base_ctor": "kBaseCtor",
    "shell_ctor": "kShellCtor",
    "forward": "kForward",
    "field_get": "kFieldGet",
    "field_set": "kFieldSet",
    "event_ctor": "kEventCtor",
    "event_clone": "kEventClone",
    "event_toString": "kEventToString",
    "inert": "kInert",
    "assign_ctor": "kAssignCtor",
    "invoke_forward": "kInvokeForward",
    "refuse": "kRefuse",
    "guarded": "kGuarded",
}

# The result conversions of invoke_forward (SharedConversion), by the name written as its last operand.
CONVERSIONS = {"Boolean": 1, "uint": 2}
SCRIPT_INIT = "kScriptInit"

# The member kinds a routine belongs in (None: any method, accessor, constructor or class initializer).
MEMBER_KINDS = {
    "base_ctor": ("constructor",),
    "shell_ctor": ("constructor",),
    "field_get": ("getter",),
    "field_set": ("setter",),
    "event_ctor": ("constructor",),
    "event_clone": ("method", "getter"),
    "event_toString": ("method",),
    "inert": ("getter", "method"),
    "assign_ctor": ("constructor",),
    "guarded": ("method", "getter", "setter"),
}
KIND_WORDS = {"constructor": "a constructor", "getter": "a getter", "setter": "a setter", "method": "a method"}

# The method event_toString calls through the method table (the class-name text and property names its arguments).
FORMAT_TO_STRING = "formatToString"

# Binding kinds by what an operand names.
FIELD_KINDS = (B_VAR, B_CONST)
GETTER_KINDS = (B_GET, B_GETSET)
SETTER_KINDS = (B_SET, B_GETSET)
MEMBER_BINDINGS = (B_METHOD, B_GET, B_SET, B_GETSET)


@dataclass
class SharedBody:
    """A SharedBody record: the routine's enumerator and its operands as (SharedOperandKind enumerator, value)."""

    routine: str
    operands: List[Tuple[str, int]]


def uint32(v: int) -> int:
    return v & 0xFFFFFFFF


class Resolver:
    """The operands of one member's shared body, resolved against its class's bindings (the class side's for a
    static member) and the block's pool."""

    def __init__(self, lib: Library, pool, owner: Optional[ClassInfo], m: Member, where: str):
        self.lib, self.pool, self.owner, self.m, self.where = lib, pool, owner, m, where
        self.level: Optional[Bindings] = None
        if owner is not None:
            self.level = owner.statics if m.static else owner.instance

    def error(self, line, message):
        return fail(self.where, line, message)

    # ---------------------------------------------------------------- names
    def bindings(self, level: Optional[Bindings], name: str, kinds) -> Optional[Tuple[int, int]]:
        """The binding of name (any namespace) of one of the kinds, at the nearest level that has one; two
        different ones there are an error the caller reports."""
        while level is not None:
            found = {b for (n, _), b in level.table.items() if n == name and b[0] in kinds}
            if len(found) > 1:
                return (-1, -1)
            if found:
                return found.pop()
            level = level.base
        return None

    def lookup(self, arg: SharedArg, kinds, what: str, level: Optional[Bindings] = None) -> Tuple[int, int]:
        b = self.bindings(self.level if level is None else level, arg.name, kinds)
        if b == (-1, -1):
            raise self.error(arg.line, "%s names more than one %s; give a name of one namespace only" % (arg.name, what))
        if b is None:
            raise self.error(arg.line, self.unknown(arg.name, what))
        return b

    def unknown(self, name: str, what: str) -> str:
        """The message for a name that is not what the operand needs: what it is instead, or unknown."""
        if self.param(name) is not None:
            return "%s is a parameter, not %s" % (name, what)
        b = self.bindings(self.level, name, FIELD_KINDS + MEMBER_BINDINGS)
        if b is not None and b != (-1, -1):
            return "%s is %s, not %s" % (name, {B_VAR: "a variable", B_CONST: "a constant", B_METHOD: "a method"}.get(b[0], "an accessor"), what)
        if self.find_class(name) is not None:
            return "%s is a class, not %s" % (name, what)
        return "unknown name %s (%s is wanted)" % (name, what)

    def param(self, name: str) -> Optional[int]:
        for i, p in enumerate(self.m.params, 1):
            if p.name == name:
                return i
        return None

    def find_class(self, name: str) -> Optional[ClassInfo]:
        if self.owner is None:
            return None
        return self.lib.find_class(name, self.owner.decl.package, self.owner.decl.imports)

    # ---------------------------------------------------------------- operands
    def literal(self, v: Value) -> Tuple[str, int]:
        if v.kind == "int":
            if INT_MIN <= v.value <= INT_MAX:
                return "kInt", uint32(v.value)
            if 0 <= v.value <= UINT_MAX:
                return "kUint", v.value
            return "kDouble", self.pool.double(float(v.value))
        if v.kind == "double":
            return "kDouble", self.pool.double(v.value)
        if v.kind == "string":
            return "kString", self.pool.string(v.value)
        return {"true": "kTrue", "false": "kFalse", "null": "kNull", "undefined": "kUndefined"}[v.kind], 0

    def value(self, arg: SharedArg) -> Tuple[str, int]:
        """An operand passed as a value: a literal, a parameter, a field, a getter or the base's getter."""
        if arg.form == "value":
            return self.literal(arg.value)
        if arg.form == "name":
            position = self.param(arg.name)
            if position is not None:
                return "kParam", position
            return "kSlot", self.lookup(arg, FIELD_KINDS, "a value")[1]
        if arg.form == "get":
            return "kGetter", self.lookup(arg, GETTER_KINDS, "a getter")[1]
        if arg.form == "super":
            base = self.owner.base if self.owner is not None and not self.m.static else None
            if base is None:
                raise self.error(arg.line, "super.%s: the member has no base class" % arg.name)
            return "kBaseGetter", self.lookup(arg, GETTER_KINDS, "a getter of the base class", base.instance)[1]
        raise self.error(arg.line, "%s is no value here" % self.describe(arg))

    def field(self, arg: SharedArg) -> Tuple[str, int]:
        if arg.form != "name":
            raise self.error(arg.line, "%s is no variable" % self.describe(arg))
        return "kSlot", self.lookup(arg, FIELD_KINDS, "a variable")[1]

    def member(self, arg: SharedArg, only_methods: bool = False) -> Tuple[str, int]:
        """A method, getter or setter of the class called through the method table; a bare name that is both
        a getter and a setter is the accessor of the sharing member's own kind."""
        if arg.form == "get" and not only_methods:
            return "kGetter", self.lookup(arg, GETTER_KINDS, "a getter")[1]
        if arg.form == "set" and not only_methods:
            return "kSetter", self.lookup(arg, SETTER_KINDS, "a setter")[1] + 1
        if arg.form != "name":
            raise self.error(arg.line, "%s is no %s" % (self.describe(arg), "method" if only_methods else "member"))
        if only_methods:
            return "kMethod", self.lookup(arg, (B_METHOD,), "a method")[1]
        kind, disp = self.lookup(arg, MEMBER_BINDINGS, "a method, getter or setter")
        if kind == B_METHOD:
            return "kMethod", disp
        if kind == B_GET or (kind == B_GETSET and self.m.kind != "setter"):
            return "kGetter", disp
        return "kSetter", disp + 1

    def class_index(self, arg: SharedArg) -> Tuple[str, int]:
        c = self.find_class(arg.name) if arg.form == "name" else None
        if c is None:
            raise self.error(arg.line, self.unknown(arg.name, "a class") if arg.form == "name" else "%s is no class" % self.describe(arg))
        if not c.own or c.decl.interface:
            raise self.error(arg.line, "%s is not a class of this library that can be created" % arg.name)
        return "kClass", c.index

    def string(self, arg: SharedArg) -> Tuple[str, int]:
        if arg.form != "value" or arg.value.kind != "string":
            raise self.error(arg.line, "event_toString takes strings: the class name, then property names")
        return self.literal(arg.value)

    def assignment(self, arg: SharedArg) -> List[Tuple[str, int]]:
        """An assign_ctor entry: the setter named like the parameter, then the parameter (kParamIfTrue when
        written `if name`: the store is skipped for a value that converts to false)."""
        if arg.form not in ("name", "if"):
            raise self.error(arg.line, "assign_ctor takes parameter names, each assigned through the setter of that name; %s is none" % self.describe(arg))
        position = self.param(arg.name)
        if position is None:
            raise self.error(arg.line, "%s is no parameter of the constructor" % arg.name)
        b = self.bindings(self.level, arg.name, SETTER_KINDS)
        if b == (-1, -1):
            raise self.error(arg.line, "%s names more than one setter; give a name of one namespace only" % arg.name)
        if b is None:
            raise self.error(arg.line, "assign_ctor assigns %s through the setter of that name, which %s does not have" % (arg.name, self.owner.label))
        setter = b[1] + 1
        return [("kSetter", setter), ("kParamIfTrue" if arg.form == "if" else "kParam", position)]

    @staticmethod
    def describe(arg: SharedArg) -> str:
        return {
            "value": "a literal", "get": "get %s" % arg.name, "set": "set %s" % arg.name, "super": "super.%s" % arg.name,
            "base": "super(...)", "pair": "an assignment", "name": arg.name, "if": "if %s" % arg.name,
        }[arg.form]

    def operation(self, arg: SharedArg) -> Tuple[str, int]:
        """An operation number: a literal, or a static constant of the class with a literal value."""
        if arg.form == "name" and self.owner is not None:
            for c in [self.owner] + base_chain(self.owner)[::-1]:
                for m in c.decl.members:
                    if m.name == arg.name and m.kind == "const" and m.static:
                        if m.value is None or m.value.kind != "int":
                            raise self.error(arg.line, "%s has no integer value to pass as the operation" % arg.name)
                        return self.literal(m.value)
        if arg.form == "value":
            return self.literal(arg.value)
        raise self.error(arg.line, "%s is no operation constant of %s" % (self.describe(arg), self.owner.label if self.owner else "the script"))

    def invoke_forward(self, decl: SharedDecl) -> List[Tuple[str, int]]:
        """The generic native, the operation, then the result conversion (0 none, or Boolean or uint)."""
        args = decl.args
        if len(args) not in (2, 3):
            raise self.error(decl.line, "invoke_forward takes the native, the operation and an optional conversion")
        conversion = 0
        if len(args) == 3:
            if args[2].form != "name" or args[2].name not in CONVERSIONS:
                raise self.error(args[2].line, "invoke_forward converts its result with Boolean or uint, not %s" % self.describe(args[2]))
            conversion = CONVERSIONS[args[2].name]
        return [self.member(args[0], only_methods=True), self.operation(args[1]), ("kInt", conversion)]

    def inherited(self, decl: SharedDecl) -> Tuple[str, int]:
        """The base class's member of the sharing member's own name and kind (a setter's own id), called
        directly."""
        base = self.owner.base if self.owner is not None and not self.m.static else None
        if base is None:
            raise self.error(decl.line, "guarded runs the inherited %s, but the member has no base class" % self.m.name)
        kinds = {"method": (B_METHOD,), "getter": GETTER_KINDS, "setter": SETTER_KINDS}[self.m.kind]
        b = self.bindings(base.instance, self.m.name, kinds)
        if b is None or b == (-1, -1):
            raise self.error(decl.line, "guarded runs the inherited %s, which the base classes do not have" % self.m.name)
        return "kBaseMember", b[1] + (1 if self.m.kind == "setter" else 0)

    # ---------------------------------------------------------------- routines
    def resolve(self, decl: SharedDecl) -> SharedBody:
        r, args, m = decl.routine, decl.args, self.m
        kinds = MEMBER_KINDS.get(r)
        if kinds is not None and m.kind not in kinds:
            raise self.error(decl.line, "%s belongs in %s" % (r, " or ".join(KIND_WORDS[k] for k in kinds)))
        if r in ("event_clone", "event_toString") and m.static:
            raise self.error(decl.line, "%s belongs in an instance method" % r)
        if r in ("base_ctor", "shell_ctor", "event_ctor", "assign_ctor") and (self.owner is None or self.owner.base is None):
            raise self.error(decl.line, "%s needs a base class" % r)
        if r in ("forward", "shell_ctor", "event_clone", "event_toString", "event_ctor", "assign_ctor") and not args:
            raise self.error(decl.line, "%s needs operands" % r)
        if r in ("field_get", "field_set", "inert", "refuse", "guarded") and len(args) != 1:
            raise self.error(decl.line, "%s takes one operand" % r)
        if r == "empty":
            if args:
                raise self.error(decl.line, "empty takes no operands")
            ops = []
        elif r == "base_ctor":
            ops = [self.value(a) for a in args]
        elif r == "shell_ctor":
            ops = [self.member(args[0], only_methods=True)] + [self.value(a) for a in args[1:]]
        elif r == "forward":
            ops = [self.member(args[0])] + [self.value(a) for a in args[1:]]
        elif r in ("field_get", "field_set"):
            ops = [self.field(args[0])]
        elif r == "event_ctor":
            if args[0].form != "base":
                raise self.error(args[0].line, "event_ctor starts with super(...), the base constructor's arguments")
            base = args[0].args
            ops = [("kInt", len(base))] + [self.value(a) for a in base]
            for a in args[1:]:
                if a.form != "pair":
                    raise self.error(a.line, "event_ctor stores pairs: a variable or set x = a value")
                target, source = a.args
                ops.append(self.member(target) if target.form == "set" else self.field(target))
                ops.append(self.value(source))
        elif r == "event_clone":
            ops = [self.class_index(args[0])] + [self.value(a) for a in args[1:]]
        elif r == "inert":
            if args[0].form != "value":
                raise self.error(args[0].line, "inert answers a literal, not %s" % self.describe(args[0]))
            ops = [self.literal(args[0].value)]
        elif r == "invoke_forward":
            ops = self.invoke_forward(decl)
        elif r == "refuse":
            if args[0].form != "value" or args[0].value.kind != "int":
                raise self.error(args[0].line, "refuse takes the error id of its IllegalOperationError, not %s" % self.describe(args[0]))
            ops = [self.literal(args[0].value)]
        elif r == "guarded":
            ops = [self.member(args[0], only_methods=True), self.inherited(decl)]
        elif r == "assign_ctor":
            ops = []
            for a in args:
                ops += self.assignment(a)
        else:  # event_toString
            strings = [self.string(a) for a in args]
            b = self.bindings(self.level, FORMAT_TO_STRING, (B_METHOD,))
            if b is None or b == (-1, -1):
                raise self.error(decl.line, "event_toString calls the inherited %s, which %s does not have" % (FORMAT_TO_STRING, self.owner.label))
            ops = [("kMethod", b[1])] + strings
        return SharedBody(ROUTINES[r], ops)


def resolve(lib: Library, pool, owner: Optional[ClassInfo], m: Member, decl: SharedDecl, where: str) -> SharedBody:
    return Resolver(lib, pool, owner, m, where).resolve(decl)


def default_body(routine: str) -> SharedBody:
    """A shared body without operands (the constructor or class initializer a compiled-only library leaves out)."""
    return SharedBody(ROUTINES[routine], [])


def base_chain(c: ClassInfo) -> List[ClassInfo]:
    """The bases of a class, Object first and the direct base last."""
    chain = []
    b = c.base
    while b is not None:
        chain.insert(0, b)
        b = b.base
    return chain


def script_classes(pool, classes: List[ClassInfo]) -> SharedBody:
    """The kScriptInit body of a script: per class in creation order its class index, its variant (0 a
    template looked up through its chain, 1 an interface, 2 a base created earlier by the same script), the
    multiname of its script slot, and the multinames of its base chain (as this block names them)."""
    ops: List[Tuple[str, int]] = []
    for n, c in enumerate(classes):
        chain = [] if c.decl.interface else base_chain(c)
        variant = 1 if c.decl.interface else 2 if any(c.base is earlier for earlier in classes[:n]) else 0
        ops += [("kClass", c.index), ("kInt", variant), ("kInt", pool.multiname(c.qname)), ("kInt", len(chain))]
        ops += [("kInt", pool.multiname(a.qname)) for a in chain]
    return SharedBody(SCRIPT_INIT, ops)
