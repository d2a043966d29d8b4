"""Method code: an instruction list with labels, its encoding with branch
offsets, and the analysis that computes a body's stack, scope and register
needs the way the VM's verifier will measure them.

Offsets: a branch's s24 offset counts from the byte after the instruction
(opcode + 3 bytes); lookupswitch offsets count from the lookupswitch opcode
itself. An exception handler's target is entered with one value on the
operand stack (the caught value) and an empty local scope stack.
"""

from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Tuple, Union

from . import constants as K
from . import encoding as E
from . import opcodes as O
from .writer import ExceptionInfo, MethodBody

Target = Union[str, int]  # a label name, or a raw offset


class CodeError(ValueError):
    def __init__(self, message, line=0):
        super().__init__(("line %d: %s" % (line, message)) if line else message)
        self.line, self.message = line, message


@dataclass
class Instr:
    op: O.Opcode
    operands: list  # per the opcode's operand kinds; s24 as Target, switch as (Target, [Target...])
    line: int = 0


@dataclass
class Raw:
    data: bytes
    line: int = 0


@dataclass
class Label:
    name: str
    line: int = 0


@dataclass
class TrySpec:
    start: Target
    end: Target
    target: Target
    exc_type: int = 0
    var_name: int = 0
    line: int = 0


@dataclass
class Limits:
    max_stack: int
    max_scope: int  # deepest local scope stack (relative to the initial depth)
    registers: int  # highest register used + 1 (0 when none)


def _size(item) -> int:
    if isinstance(item, Label):
        return 0
    if isinstance(item, Raw):
        return len(item.data)
    return len(_encode(item, 0, lambda t: 0))


def _encode(ins: Instr, pos: int, resolve: Callable[[Target], int]) -> bytes:
    out = bytearray([ins.op.code])
    kinds = ins.op.operands
    if len(ins.operands) != len(kinds):
        raise CodeError("%s takes %d operands" % (ins.op.name, len(kinds)), ins.line)
    try:
        for kind, value in zip(kinds, ins.operands):
            if kind == "s24":
                target = resolve(value) if isinstance(value, str) else None
                off = value if target is None else target - (pos + 4)
                out += E.s24(off)
            elif kind == "switch":
                default, cases = value
                if not cases:
                    raise CodeError("lookupswitch needs at least one case", ins.line)

                def rel(t):
                    return t if isinstance(t, int) else resolve(t) - pos

                out += E.s24(rel(default)) + E.u30(len(cases) - 1)
                for c in cases:
                    out += E.s24(rel(c))
            elif kind == "s8":
                if not -128 <= value <= 255:
                    raise CodeError("pushbyte operand out of range: %d" % value, ins.line)
                out.append(value & 0xFF)
            elif kind == "u8":
                out += E.u8(value)
            elif kind == "scope":
                if not 0 <= value < 128:
                    raise CodeError("scope index must be below 128", ins.line)
                out.append(value)
            else:
                out += E.varint(value)
    except E.EncodeError as e:
        raise CodeError(str(e), ins.line)
    return bytes(out)


class CodeBuilder:
    """Collects instructions, labels, raw bytes and handlers of one body."""

    def __init__(self, runtime_parts: Callable[[int], int] = lambda index: 0):
        self.items: List[Union[Instr, Raw, Label]] = []
        self.tries: List[TrySpec] = []
        self.runtime_parts = runtime_parts  # multiname index -> stack entries taken at run time

    def label(self, name: str, line: int = 0):
        if any(isinstance(i, Label) and i.name == name for i in self.items):
            raise CodeError("label %s defined twice" % name, line)
        self.items.append(Label(name, line))

    def op(self, opcode: Union[str, O.Opcode], *operands, line: int = 0):
        op = opcode if isinstance(opcode, O.Opcode) else O.lookup(opcode)
        if op is None:
            raise CodeError("unknown opcode %s" % opcode, line)
        self.items.append(Instr(op, list(operands), line))

    def raw(self, data: bytes, line: int = 0):
        self.items.append(Raw(bytes(data), line))

    def add_try(self, spec: TrySpec):
        self.tries.append(spec)

    # Encoding.
    def labels(self) -> Dict[str, int]:
        offsets, pos = {}, 0
        for item in self.items:
            if isinstance(item, Label):
                offsets[item.name] = pos
            pos += _size(item)
        return offsets

    def _resolver(self, offsets, line):
        def resolve(target: Target) -> int:
            if isinstance(target, int):
                return target
            if target not in offsets:
                raise CodeError("undefined label %s" % target, line)
            return offsets[target]

        return resolve

    def assemble(self) -> bytes:
        offsets = self.labels()
        out, pos = bytearray(), 0
        for item in self.items:
            if isinstance(item, Raw):
                out += item.data
            elif isinstance(item, Instr):
                out += _encode(item, pos, self._resolver(offsets, item.line))
            pos = len(out)
        return bytes(out)

    def exceptions(self) -> List[ExceptionInfo]:
        offsets = self.labels()
        result = []
        for t in self.tries:
            resolve = self._resolver(offsets, t.line)
            result.append(ExceptionInfo(resolve(t.start), resolve(t.end), resolve(t.target), t.exc_type, t.var_name))
        return result

    # Analysis.
    def analyze(self) -> Limits:
        """Walks every path from the entry and from each handler target,
        giving the deepest operand stack, the deepest local scope stack and
        the registers used. Raw bytes are taken as having no effect. A stack
        or scope underflow, or two paths meeting with different depths, is a
        CodeError naming the line."""
        instrs: List[Instr] = []
        at_label: Dict[str, int] = {}
        pending: List[str] = []
        for item in self.items:
            if isinstance(item, Label):
                pending.append(item.name)
            elif isinstance(item, Instr):
                for name in pending:
                    at_label[name] = len(instrs)
                pending = []
                instrs.append(item)
        for name in pending:
            at_label[name] = len(instrs)

        def index_of(target: Target, line: int) -> Optional[int]:
            if isinstance(target, int):
                return None  # raw offsets are not followed
            if target not in at_label:
                raise CodeError("undefined label %s" % target, line)
            return at_label[target]

        states: Dict[int, Tuple[int, int]] = {}
        work: List[int] = []
        max_stack = max_scope = 0

        def reach(i: Optional[int], state: Tuple[int, int], line: int):
            if i is None or i >= len(instrs):
                return
            old = states.get(i)
            if old is None:
                states[i] = state
                work.append(i)
            elif old != state:
                raise CodeError(
                    "paths meet at line %d with stack/scope depths %d/%d and %d/%d"
                    % (instrs[i].line, old[0], old[1], state[0], state[1]),
                    line,
                )

        if instrs:
            reach(0, (0, 0), 0)
        for t in self.tries:
            target = index_of(t.target, t.line)
            if target is not None:
                reach(target, (1, 0), t.line)
                max_stack = max(max_stack, 1)

        while work:
            i = work.pop()
            ins = instrs[i]
            stack, scope = states[i]
            op = ins.op
            pops = op.pop_base
            if op.argc_factor:
                pops += op.argc_factor * ins.operands[op.operands.index("argc")]
            if op.rt:
                pops += self.runtime_parts(ins.operands[op.operands.index("multiname")])
            if stack < pops:
                raise CodeError("stack underflow: %s needs %d values, has %d" % (op.name, pops, stack), ins.line)
            stack = stack - pops + op.push
            max_stack = max(max_stack, stack)
            if op.name in ("pushscope", "pushwith"):
                scope += 1
                max_scope = max(max_scope, scope)
            elif op.name == "popscope":
                if scope == 0:
                    raise CodeError("scope stack underflow", ins.line)
                scope -= 1
            state = (stack, scope)
            if op.branch:
                if op.operands[0] == "switch":
                    default, cases = ins.operands[0]
                    for t in [default] + list(cases):
                        reach(index_of(t, ins.line), state, ins.line)
                else:
                    reach(index_of(ins.operands[0], ins.line), state, ins.line)
            if not op.terminal:
                reach(i + 1, state, ins.line)
        return Limits(max_stack, max_scope, self._registers())

    def body(
        self,
        method: int,
        min_locals: int = 1,
        max_stack: Optional[int] = None,
        local_count: Optional[int] = None,
        init_scope_depth: int = 0,
        max_scope_depth: Optional[int] = None,
        traits=None,
    ) -> MethodBody:
        """The method body; values left None are computed (locals: at least
        min_locals, which the caller derives from the signature)."""
        limits = None
        if max_stack is None or max_scope_depth is None:
            limits = self.analyze()
        if local_count is None:
            local_count = max(min_locals, self._registers())
        return MethodBody(
            method=method,
            max_stack=limits.max_stack if max_stack is None else max_stack,
            local_count=local_count,
            init_scope_depth=init_scope_depth,
            max_scope_depth=(init_scope_depth + limits.max_scope) if max_scope_depth is None else max_scope_depth,
            code=self.assemble(),
            exceptions=self.exceptions(),
            traits=list(traits or []),
        )

    def _registers(self) -> int:
        registers = 0
        for ins in self.items:
            if not isinstance(ins, Instr):
                continue
            regs = [v for k, v in zip(ins.op.operands, ins.operands) if k == "reg"]
            if ins.op.code in O.SHORT_LOCAL:
                regs.append(O.SHORT_LOCAL[ins.op.code])
            if regs:
                registers = max(registers, max(regs) + 1)
        return registers


def min_locals(param_count: int, flags: int) -> int:
    """Registers a signature needs: the receiver, the parameters, and one for
    the rest array or the arguments object."""
    extra = 1 if flags & (K.METHOD_NEED_REST | K.METHOD_NEED_ARGUMENTS) else 0
    return 1 + param_count + extra
