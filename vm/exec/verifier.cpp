// The verifier's walk: the two passes, the method body header and its exception handler table, the blocks
// and the work list, the state merge with its type lattice, and the failure path. The per-opcode rules are
// verifier_rules.cpp's; the writer stages verifier_writers.cpp's.
#include "vm/exec/verifier.h"

#include <algorithm>
#include <cstdio>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_info.h"
#include "vm/core/multiname.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/print_writer.h"
#include "vm/core/sampler.h"
#include "vm/core/scope_chain.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/exec_entries.h"
#include "vm/exec/interpreter_fusion.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {

// Header figures at or above these are corrupt: they keep every frame index and byte count in 32 bits.
constexpr int32_t kMaxFrameFigure = 1 << 30;
constexpr int32_t kMaxFrameSize = 0x8000000;

bool isValueType(AvmCore* core, Traits* t) {
  if (!t) return false;
  for (int32_t b : {kBuiltinBoolean, kBuiltinInt, kBuiltinNumber, kBuiltinObject, kBuiltinUint, kBuiltinVoid})
    if (t == core->builtinTraits(b)) return true;
  return false;
}

// A bounded reader over the body header and the handler records that follow the code.
struct BodyReader {
  const uint8_t* p;
  const uint8_t* end;
  bool overrun = false;
  uint32_t u30() {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (p >= end) {
        overrun = true;
        return 0;
      }
      uint8_t b = *p++;
      v |= uint32_t(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return v;
  }
};

}  // namespace

// ---- block states

BlockState::BlockState(MethodInfo* m, int32_t size, int32_t locals, int32_t base)
    : values(size_t(size)), method(m), frameSize(size), localCount(locals), stackBase(base) {}

void BlockState::copyFrom(const BlockState& other) {
  values = other.values;
  position = other.position;
  scopeDepth = other.scopeDepth;
  stackDepth = other.stackDepth;
  withBase = other.withBase;
}

// ---- construction

Verifier::Verifier(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, PoolEnv* poolEnv,
                   bool secondTry)
    : core_(method->pool()->core()),
      method_(method),
      signature_(signature),
      pool_(method->pool()),
      toplevel_(toplevel),
      poolEnv_(poolEnv),
      secondTry_(secondTry) {
  trace_ = secondTry || core_->isVerboseFor(kVerboseVerify, method);
}

Verifier::~Verifier() = default;

BlockState* Verifier::blockState(int32_t position) const {
  auto it = blocks_.find(position);
  return it == blocks_.end() ? nullptr : it->second.get();
}

// ---- failure

void Verifier::failure(int32_t id, String* a1, String* a2, String* a3) {
  if (!secondTry_ && !trace_) {
    // The rerun only prints the failing verification's trace; whatever it throws is dropped.
    ExceptionFrame frame(core_, ExceptionFrame::kHandle);
    try {
      Verifier again(method_, signature_, toplevel_, poolEnv_, true);
      NullVerifyWriter none;
      again.verify(&none);
    } catch (const ScriptThrow&) {
      frame.beginCatch();
    }
  }
  toplevel_->throwVerifyError(id, a1, a2, a3);
}

// ---- trace

void Verifier::trace(const std::string& text) const {
  if (!trace_) return;
  if (text.size() > traceLeft_) {
    consoleWrite("verify trace cut: it passed 1 MiB\n");
    trace_ = false;
    return;
  }
  traceLeft_ -= text.size();
  consoleWrite(text.c_str());
}

std::string Verifier::typeText(Traits* t) const {
  String* s = Traits::formatName(core_, t);
  StringUtf8Buffer b(s);
  return std::string(b.c_str(), size_t(b.length()));
}

std::string Verifier::valueText(const FrameValue& v) const {
  std::string text = typeText(v.traits);
  Traits* t = v.traits;
  bool plain = t && t != core_->builtinTraits(kBuiltinInt) && t != core_->builtinTraits(kBuiltinNumber) &&
               t != core_->builtinTraits(kBuiltinUint) && t != core_->builtinTraits(kBuiltinBoolean) &&
               t != core_->builtinTraits(kBuiltinNull) && t != core_->builtinTraits(kBuiltinVoid);
  if (plain && v.notNull) text += "~";
  return text;
}

std::string Verifier::stateText(const BlockState& s) const {
  // A run of values of one type (a frame's locals mostly share one) is named once.
  bool named = false;
  FrameValue last;
  std::string name;
  auto textOf = [&](const FrameValue& v) -> const std::string& {
    if (!named || last.traits != v.traits || last.notNull != v.notNull) name = valueText(v);
    named = true;
    last = v;
    return name;
  };
  std::string text = "[";
  for (int32_t i = 0; i < s.localCount; i++) {
    if (i) text += " ";
    text += textOf(s.value(i));
  }
  text += "] {";
  for (int32_t i = 0; i < s.scopeDepth; i++) {
    if (i) text += " ";
    text += textOf(s.value(s.localCount + i));
  }
  text += "} (";
  int32_t first = s.stackDepth > 20 ? s.stackDepth - 20 : 0;
  if (first) {
    text += "...";
    text += std::to_string(first);
    text += ": ";
  }
  for (int32_t i = first; i < s.stackDepth; i++) {
    if (i != first) text += " ";
    text += textOf(s.value(s.stackBase + i));
  }
  text += ")";
  if (s.backwardTarget) text += " B";
  if (s.handlerTarget) text += " E";
  return text;
}

// prefix, the number and ":" (appended piecewise: concatenating onto a literal trips a false -Wrestrict).
static std::string numbered(const char* prefix, int64_t n) {
  std::string text(prefix);
  text += std::to_string(n);
  text += ':';
  return text;
}

// The instruction with its operands: branches as their offsets, lookupswitch with its case count.
static std::string labelled(const std::string& label, const std::string& state) {
  std::string text = label;
  if (text.size() < 23) text.append(23 - text.size(), ' ');
  return text + state + "\n";
}

// ---- type lattice

Traits* Verifier::mergeTypes(AvmCore* core, Traits* target, Traits* incoming) {
  if (target == incoming) return target;
  if (!target || !incoming) return nullptr;
  Traits* nullType = core->builtinTraits(kBuiltinNull);
  if (target == nullType && !isValueType(core, incoming)) return incoming;
  if (incoming == nullType && !isValueType(core, target)) return target;
  // Boolean, int, Number, uint and void values are no references: they meet another type only in any.
  for (int32_t b : {kBuiltinBoolean, kBuiltinInt, kBuiltinNumber, kBuiltinUint, kBuiltinVoid})
    if (target == core->builtinTraits(b) || incoming == core->builtinTraits(b)) return nullptr;
  // The nearest common base class; interfaces and the null type meet nothing.
  for (Traits* in = incoming; in; in = in->base())
    for (Traits* t = target; t; t = t->base())
      if (t == in) return t;
  return nullptr;
}

bool Verifier::mergeState(BlockState& target, const BlockState& current) {
  if (current.stackDepth != target.stackDepth)
    failure(kVerifyStackDepthUnbalanced, core_->intToString(current.stackDepth),
            core_->intToString(target.stackDepth));
  if (current.scopeDepth != target.scopeDepth)
    failure(kVerifyScopeDepthUnbalanced, core_->intToString(current.scopeDepth),
            core_->intToString(target.scopeDepth));
  bool changed = false;
  auto mergeOne = [&](int32_t i) {
    FrameValue& t = target.value(i);
    const FrameValue& c = current.value(i);
    if (t.isWith != c.isWith)
      failure(kVerifyCannotReconcile, Traits::formatName(core_, t.traits),
              Traits::formatName(core_, c.traits));
    Traits* merged = mergeTypes(core_, t.traits, c.traits);
    bool notNull = t.notNull && c.notNull;
    if (merged != t.traits || notNull != t.notNull) changed = true;
    t.traits = merged;
    t.notNull = notNull;
  };
  for (int32_t i = 0; i < target.localCount; i++) mergeOne(i);
  for (int32_t i = 0; i < target.scopeDepth; i++) mergeOne(target.localCount + i);
  for (int32_t i = 0; i < target.stackDepth; i++) mergeOne(target.stackBase + i);
  return changed;
}

// ---- the body

void Verifier::readHeader() {
  const uint8_t* block = pool_->blockStart();
  size_t length = pool_->blockLength();
  uintptr_t body = method_->body();
  if (body >= length) failure(kVerifyCorrupt);
  BodyReader r{block + body, block + length};
  for (int i = 0; i < 4; i++) r.u30();  // max stack, locals, init scope, max scope (the signature has them)
  uint32_t codeLength = r.u30();
  if (r.overrun || codeLength > uint32_t(r.end - r.p)) failure(kVerifyCorrupt);
  codeStart_ = r.p;
  codeLength_ = int32_t(codeLength);
  handlersPosition_ = int32_t(r.p - block) + codeLength_;
  if (signature_->localCount() >= kMaxFrameFigure || signature_->maxScope() >= kMaxFrameFigure ||
      signature_->maxStack() >= kMaxFrameFigure || signature_->frameSize() >= kMaxFrameSize ||
      signature_->localCount() < 0 || signature_->maxScope() < 0 || signature_->maxStack() < 0 ||
      signature_->frameSize() < 0)
    failure(kVerifyCorrupt);
}

void Verifier::buildHandlerTable() {
  const uint8_t* block = pool_->blockStart();
  BodyReader r{block + handlersPosition_, block + pool_->blockLength()};
  uint32_t count = r.u30();
  if (r.overrun) failure(kVerifyCorrupt);
  if (ExceptionHandlerTable* existing = method_->exceptions()) {
    // A second verification: the table stands, only the covered range is recomputed.
    handlers_ = existing;
    for (int32_t i = 0; i < existing->count(); i++) {
      const ExceptionHandlerTable::Entry& e = existing->entry(i);
      if (tryStart_ < 0 || e.from < tryStart_) tryStart_ = e.from;
      if (e.to > tryEnd_) tryEnd_ = e.to;
    }
    return;
  }
  if (count == 0) return;
  // Each handler takes at least five bytes: a larger count cannot be real.
  if (count > uint32_t(r.end - r.p) / 5) failure(kVerifyCorrupt);
  ExceptionHandlerTable* table = ExceptionHandlerTable::create(core_->gc(), int32_t(count));
  handlers_ = table;
  for (uint32_t i = 0; i < count; i++) {
    uint32_t from = r.u30();
    uint32_t to = r.u30();
    uint32_t target = r.u30();
    uint32_t typePosition = uint32_t(r.p - block);
    uint32_t typeIndex = r.u30();
    uint32_t nameIndex = r.u30();
    if (r.overrun) failure(kVerifyCorrupt);
    Traits* type = nullptr;
    if (typeIndex) {
      if (typeIndex >= pool_->multinameCount())
        failure(kVerifyCpoolIndexRange, core_->uintToString(typeIndex),
                core_->uintToString(pool_->multinameCount()));
      type = pool_->resolveTypeName(typeIndex, toplevel_);
    }
    Multiname name;
    if (nameIndex) {
      if (nameIndex >= pool_->multinameCount())
        failure(kVerifyCpoolIndexRange, core_->uintToString(nameIndex),
                core_->uintToString(pool_->multinameCount()));
      pool_->parseMultinameAt(nameIndex, name);
      if (name.isAttribute() || name.isRuntimeName() || name.isRuntimeNamespace() || !name.name() ||
          !name.isQualified() || name.hasNamespaceSet() || !name.namespaceAt(0))
        failure(kVerifyCorrupt);
    }
    if (trace_) {
      std::string text = numbered("            exception[", i);
      text.back() = ']';
      text += " from=";
      text += std::to_string(from);
      text += " to=";
      text += std::to_string(to);
      text += " target=";
      text += std::to_string(target);
      text += " type=";
      text += typeText(type);
      text += " name=";
      if (nameIndex) {
        std::string n;
        name.print(n);
        text += n;
      } else {
        text += "(none)";
      }
      trace(text + "\n");
    }
    if (!(from <= to && to <= target && target < uint32_t(codeLength_))) failure(kVerifyIllegalHandlerRange);
    if (tryStart_ < 0 || int32_t(from) < tryStart_) tryStart_ = int32_t(from);
    if (int32_t(to) > tryEnd_) tryEnd_ = int32_t(to);
    ExceptionHandlerTable::Entry& e = table->entry(int32_t(i));
    QZgc::GC::writeBarrierSlot(&e.type, type);
    Traits* scope = nameIndex ? Traits::createCatchTraits(toplevel_, pool_, typePosition, name.name(),
                                                          name.namespaceAt(0))
                              : core_->builtinTraits(kBuiltinObject);
    QZgc::GC::writeBarrierSlot(&e.scope, scope);
    e.target = int32_t(target);
    e.from = int32_t(from);
    e.to = int32_t(to);
  }
  method_->setExceptions(table);
}

void Verifier::initialState() {
  int32_t params = signature_->paramCount();
  int32_t locals = signature_->localCount();
  if (params >= locals) failure(kVerifyCorrupt);
  Traits* declarer = method_->declaringTraits();
  if (!method_->isInitializer()) {
    bool known = (method_->flags() & MethodInfo::kBoundAsFunction) ? method_->declaringScope() != nullptr
                                                                   : declarer && declarer->declaringScope();
    if (!known) failure(kVerifyUnknownScope, method_->getMethodName());
  }
  // Every instruction takes a byte and adds at most one entry, so no path reaches a stack depth above
  // code length + 1 or a scope depth above the code length: the states keep only that much room, however
  // large the declared figures.
  scopeCapacity_ = std::min(signature_->maxScope(), codeLength_);
  stackCapacity_ = std::min(signature_->maxStack(), codeLength_ + 1);
  int32_t stackBase = locals + scopeCapacity_;
  state_ = newState(stackBase + stackCapacity_, locals, stackBase);
  for (int32_t i = 0; i <= params; i++)
    state_->value(i) = FrameValue{signature_->paramType(i), i == 0, false};
  Traits* intT = core_->builtinTraits(kBuiltinInt);
  Traits* numberT = core_->builtinTraits(kBuiltinNumber);
  Traits* uintT = core_->builtinTraits(kBuiltinUint);
  Traits* boolT = core_->builtinTraits(kBuiltinBoolean);
  for (int32_t i = 1; i <= params; i++) {
    Traits* t = state_->value(i).traits;
    if (t && (t == intT || t == numberT || t == uintT || t == boolT)) state_->value(i).notNull = true;
  }
  if (method_->flags() & (MethodInfo::kNeedArguments | MethodInfo::kNeedRest)) {
    if (params + 1 >= locals) failure(kVerifyInvalidRegister, core_->intToString(params + 1));
    state_->value(params + 1) = FrameValue{core_->builtinTraits(kBuiltinArray), true, false};
  }
  state_->position = 0;
}

// ---- blocks and the walk

std::unique_ptr<BlockState> Verifier::newState(int32_t frameSize, int32_t locals, int32_t stackBase) {
  // One verification holds at most kStateBudget values in all its states: a method whose frame times its
  // blocks needs more is refused rather than allowed to take unbounded memory.
  valuesAllocated_ += uint64_t(frameSize);
  if (valuesAllocated_ > kStateBudget) failure(kVerifyCorrupt);
  return std::make_unique<BlockState>(method_, frameSize, locals, stackBase);
}

void Verifier::queue(BlockState* block) {
  block->queued = true;
  workList_.insert(block->position);
}

void Verifier::enterBlock(BlockState* block) {
  state_->copyFrom(*block);
  if (trace_) trace(labelled(numbered("B", block->position), stateText(*state_)));
  writer_->writeBlockStart(state_.get());
}

void Verifier::branch(int32_t from, int32_t to, bool handler) {
  if (pass_ == 1) return;
  if (to < 0 || to >= codeLength_) failure(kVerifyInvalidBranchTarget);
  BlockState* block = blockState(to);
  bool backward = from >= to;
  if (backward && !block && codeStart_[to] != OP_label) failure(kVerifyInvalidBranchTarget);
  static const char kDashes[] = "------------------------------------\n";
  bool changed;
  if (block) {
    if (trace_) {
      trace(kDashes);
      trace(labelled(numbered("MERGE CURRENT ", to), stateText(*state_)));
      trace(labelled(numbered("MERGE TARGET B", to), stateText(*block)));
    }
    changed = mergeState(*block, *state_);
    if (trace_) {
      trace(labelled(numbered("AFTER MERGE B", to), stateText(*block)));
      trace(kDashes);
    }
  } else {
    if (!backward) {
      // A walked block whose run passed through the new block start is walked again, so that the new
      // block also sees its fall-through state.
      auto after = blocks_.lower_bound(to);
      if (after != blocks_.begin()) {
        BlockState* before = std::prev(after)->second.get();
        if (before->position > from && before->position < to && !before->queued) {
          if (trace_) {
            trace(kDashes);
            trace(numbered("RE-QUEUE B", before->position) + "\n");
          }
          queue(before);
        }
      }
    }
    auto made = newState(state_->frameSize, state_->localCount, state_->stackBase);
    block = made.get();
    blocks_[to] = std::move(made);
    block->copyFrom(*state_);
    block->position = to;
    if (trace_) {
      trace(kDashes);
      trace(labelled(numbered("MERGE FIRST B", to), stateText(*block)));
      trace(kDashes);
    }
    changed = true;
  }
  bool flagsChanged = false;
  if (backward && !block->backwardTarget) block->backwardTarget = flagsChanged = true;
  if (handler && !block->handlerTarget) block->handlerTarget = flagsChanged = true;
  if ((changed || flagsChanged) && !block->queued) queue(block);
}

void Verifier::exceptionEdges(int32_t pc) {
  // The handler is entered with an empty scope stack and the caught value as the only stack entry.
  if (signature_->maxStack() < 1) failure(kVerifyStackOverflow);
  int32_t scopeDepth = state_->scopeDepth;
  int32_t stackDepth = state_->stackDepth;
  int32_t withBase = state_->withBase;
  FrameValue first = state_->stackValue(0);
  for (int32_t i = 0; i < handlers_->count(); i++) {
    const ExceptionHandlerTable::Entry& h = handlers_->entry(i);
    if (pc < h.from || pc >= h.to) continue;
    state_->scopeDepth = 0;
    state_->stackDepth = 1;
    state_->withBase = -1;
    Traits* t = h.type;
    bool neverNull =
        t && (t == core_->builtinTraits(kBuiltinInt) || t == core_->builtinTraits(kBuiltinUint) ||
              t == core_->builtinTraits(kBuiltinNumber) || t == core_->builtinTraits(kBuiltinBoolean));
    state_->stackValue(0) = FrameValue{t, neverNull, false};
    branch(pc, h.target, true);
    state_->scopeDepth = scopeDepth;
    state_->stackDepth = stackDepth;
    state_->withBase = withBase;
    state_->stackValue(0) = first;
    sawHandlers_ = true;
  }
}

int32_t Verifier::walk(int32_t start) {
  if (start >= codeLength_) failure(kVerifyFallsOffEnd);
  BlockState* startBlock = blockState(start);
  bool loopHead = startBlock && startBlock->backwardTarget;
  for (int32_t pc = start;;) {
    writer_->writeLabelCheck(state_.get(), pc);
    uint8_t op = codeStart_[pc];
    const OpcodeInfo& info = opcodeInfo(op);
    if (info.operandCount == kInvalidOpcode)
      failure(kVerifyIllegalOpcode, method_->getMethodName(), core_->intToString(op), core_->intToString(pc));
    state_->position = pc;
    if (pc != start && (op == OP_label || blockState(pc))) {
      branch(pc - 1, pc);
      return pc;
    }
    if (handlers_ && pc >= tryStart_ && pc < tryEnd_ && (info.mayThrow || (pc == start && loopHead)))
      exceptionEdges(pc);
    DecodedInstruction ins;
    if (!decodeInstruction(codeStart_ + pc, codeStart_ + codeLength_, ins))
      failure(kVerifyLastInstructionExceeds);
    // Variable-integer operands must fit in 30 bits; pushshort's is only ever taken as 16.
    bool branchOperand = (op >= OP_ifnlt && op <= OP_ifstrictne) || op == OP_lookupswitch;
    if (op != OP_pushshort && !branchOperand && op != OP_pushbyte &&
        (ins.operand1 >= (1u << 30) || ins.operand2 >= (1u << 30)))
      failure(kVerifyCorrupt);
    if (op == OP_lookupswitch && ins.operand2 >= (1u << 30)) failure(kVerifyCorrupt);
    if (trace_) {
      StringBuffer text(core_);
      printInstruction(text, codeStart_ + pc, codeStart_ + codeLength_, pc, pool_);
      trace(numbered("  ", pc) + text.c_str() + "\n");
    }
    int32_t next = int32_t(ins.next - codeStart_);
    applyRule(ins, pc, next);
    writer_->writeInstructionDone(state_.get(), pc, op);
    if (op == OP_throw || op == OP_jump || op == OP_lookupswitch || op == OP_returnvoid ||
        op == OP_returnvalue)
      return next;
    if (trace_) trace(labelled("", stateText(*state_)));
    if (next >= codeLength_) failure(kVerifyFallsOffEnd);
    pc = next;
  }
}

// ---- the passes

void Verifier::verify(VerifyWriter* chain) {
  std::unique_ptr<CallStackNode> node;
  if (core_->sampler)
    node = std::make_unique<CallStackNode>(core_, core_->sampler->fakeFunctionName("[verify]"));
  if (method_->body() == MethodInfo::kNoPosition || !(method_->flags() & MethodInfo::kHasBody))
    toplevel_->throwVerifyError(kVerifyNotImplemented, method_->getMethodName());
  if (!method_->declaringTraits()) failure(kVerifyNotReferenced);
  // The initializer the VM writes for a type that declares none is its own lone returnvoid.
  if (method_->infoPosition() == MethodInfo::kNoPosition) return;

  auto methodText = [&] {
    StringUtf8Buffer b(method_->getMethodName());
    return std::string(b.c_str(), size_t(b.length()));
  };
  if (trace_) trace(std::string("\ntypecheck ").append(methodText()).append("\n"));
  bool traceVerifyPass = trace_;
  if (core_->options().quietVerify) trace_ = false;

  // Type-check pass.
  pass_ = 0;
  NullVerifyWriter none;
  writer_ = &none;
  readHeader();
  buildHandlerTable();
  initialState();
  if (trace_) trace(labelled("", stateText(*state_)));
  writer_->writePrologue(state_.get(), 0, this);
  if (codeLength_ <= 0)
    walk(0);
  else if (codeStart_[0] == OP_label)
    branch(-1, 0);
  else
    walk(0);
  while (!workList_.empty()) {
    int32_t position = *workList_.begin();
    workList_.erase(workList_.begin());
    BlockState* block = blockState(position);
    block->queued = false;
    enterBlock(block);
    walk(position);
  }
  writer_->writeEpilogue(state_.get());
  state_.reset();

  // Verify pass: every block once, in code order, from its final entry state.
  std::unique_ptr<VerifyWriter> stage = makeScopeStage(this, chain);
  writer_ = stage.get();
  trace_ = traceVerifyPass;
  if (trace_) trace(std::string("\nverify ").append(methodText()).append("\n"));
  pass_ = 1;
  readHeader();
  initialState();
  writer_->writePrologue(state_.get(), 0, this);
  int32_t end = 0;
  if (!blockState(0)) end = walk(0);
  for (auto& [position, block] : blocks_) {
    enterBlock(block.get());
    if (position < end) failure(kVerifyInvalidBranchTarget);
    end = walk(position);
  }
  state_->position = codeLength_;
  writer_->writeEpilogue(state_.get());
  writer_->cleanup();
}

// ---- the entry the execution manager calls

void verifyBytecodeMethod(MethodInfo* method, MethodSignature* signature, Toplevel* toplevel, PoolEnv* pool,
                          ExecutionManager* eagerQueue) {
  NullVerifyWriter none;
  VerifyQueueWriter queue(eagerQueue, method->pool(), method, &none);
  VerifyWriter* chain = eagerQueue ? static_cast<VerifyWriter*>(&queue) : &none;
  InstructionStartsWriter starts(chain);
  Verifier verifier(method, signature, toplevel, pool);
  verifier.verify(&starts);
  fuseForInterpreter(method, signature, starts.starts());
}

}  // namespace korvex
