// The throw path (record, debugger, current exception, C++ throw), exception frames and the "will it be
// caught" walk, the interrupt reasons with their deferral, the stack checks, and the default XML namespace
// and the code context that the method-frame chain answers.
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diag/telemetry.h"
#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/code_context.h"
#include "vm/core/debugger.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/sampler.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/traits.h"
#include "vm/exec/aot_method_frame.h"
#include "vm/exec/pool_env.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {
thread_local SafepointThread* tSafepointThread = nullptr;

void appendUtf8(std::string& out, String* s) {
  if (!s) return;
  StringUtf8Buffer b(s);
  out.append(b.c_str(), size_t(b.length()));
}
}  // namespace

SafepointThread* SafepointThread::current() {
  return tSafepointThread;
}
void SafepointThread::setCurrent(SafepointThread* t) {
  tSafepointThread = t;
}

// ---- exception records

Exception::Exception(AvmCore* core, Atom value) {
  value_ = value;
  StackTrace* trace = core->capturedStackTrace(value);
  stackTrace_ = trace ? trace : core->newStackTrace();
}

Exception* Exception::create(AvmCore* core, Atom value) {
  void* mem = core->gc()->alloc(
      sizeof(Exception), QZgc::kZero | QZgc::kContainsPointers | QZgc::kFinalize | QZgc::kExactlyTraced);
  return new (mem) Exception(core, value);
}

bool Exception::gcTrace(QZgc::GC* gc, size_t) {
  value_.trace(gc);
  stackTrace_.trace(gc);
  return false;
}

StackTrace* AvmCore::newStackTrace() {
  if (callStack) return StackTrace::create(gc_, callStack);
  MethodInfo* methods[256];
  int32_t n = std::min(methodFrameMethods(methods, 256), 256);
  return n > 0 ? StackTrace::createFromMethods(gc_, methods, n) : nullptr;
}

int32_t AvmCore::methodFrameMethods(MethodInfo** out, int32_t capacity) const {
  int32_t n = 0;
  for (const MethodFrame* f = currentMethodFrame; f; f = f->link()) {
    const MethodEnv* env = f->env();
    if (!env) continue;
    if (n == capacity) return capacity + 1;
    out[n++] = env->method();
  }
  return n;
}

bool AvmCore::runsScriptMethod() const {
  for (const MethodFrame* f = currentMethodFrame; f; f = f->link())
    if (f->env()) return true;
  return false;
}

String* AvmCore::methodNameString(const MethodInfo* m) {
  // The pool's per-method name list; a method without an entry (or without a pool) prints as empty.
  PoolObject* pool = m ? m->pool() : nullptr;
  String* name = pool && m->methodId() >= 0 ? pool->methodName(uint32_t(m->methodId())) : nullptr;
  return name ? name : emptyString();
}

Atom AvmCore::createErrorObject(int32_t, String* message, int32_t) {
  return message ? message->toAtom() : kNullStringAtom;
}

void AvmCore::throwErrorOfClass(int32_t errorClass, int32_t id, String* a1, String* a2, String* a3) {
  if (errorClass == kVerifyErrorClass) exitIfVerifyOnly(id, a1, a2, a3);
  String* text = formatErrorMessage(id, a1, a2, a3);
  throwAtom(createErrorObject(errorClass, text, id));
}

void AvmCore::throwAtom(Atom a) {
  throwException(Exception::create(this, a));
}

void AvmCore::throwException(Exception* e) {
  if (debugger_ && !(e->flags() & Exception::kDebuggerNotified)) {
    // Marked first, so that an exception thrown and caught while the debugger looks at this one does not
    // offer this one again.
    e->setFlags(e->flags() | Exception::kDebuggerNotified);
    const bool caught = willExceptionBeCaught(e);
    bool shown = false;
    if (!caught || reportCaughtExceptions) shown = debugger_->reportException(e, caught);
    e->setFlags(shown ? e->flags() | Exception::kDebuggerNotified
                      : e->flags() & ~Exception::kDebuggerNotified);
  }
  if (!(e->flags() & Exception::kNoTelemetry) && telemetry && telemetry->active) reportToTelemetry(e);
  exceptionAddr = e;
  throw ScriptThrow{e};
}

void AvmCore::reportToTelemetry(Exception* e) {
  // The thrown value (an object by its class name), then the methods of the running frames, newest first,
  // one a line.
  std::string text;
  const Atom value = e->value();
  if (isObject(value) && atomPointer(value))
    appendUtf8(text, reinterpret_cast<ScriptObject*>(atomPointer(value))->traits()->formattedName());
  else
    appendUtf8(text, atomToString(value));
  text += '\n';
  for (const MethodFrame* f = currentMethodFrame; f; f = f->link()) {
    if (const MethodEnv* env = f->env()) {
      appendUtf8(text, methodNameString(env->method()));
      text += '\n';
    }
  }
  reportMetric(telemetry, ".as.exception", text.c_str());
}

Namespace* AvmCore::currentDefaultXmlNamespace() {
  if (!currentMethodFrame) return publicNamespace_;
  for (const MethodFrame* f = currentMethodFrame; f; f = f->link()) {
    if (Namespace* set = f->dxns()) return set;
    if (const MethodEnv* env = f->env()) {
      if (Namespace* ns = env->scope() ? env->scope()->defaultXmlNamespace() : nullptr) return ns;
    }
  }
  return nullptr;
}

CodeContext* AvmCore::codeContext() const {
  for (const MethodFrame* f = currentMethodFrame; f; f = f->link()) {
    if (CodeContext* c = f->codeContext()) return c;
    const MethodEnv* env = f->env();
    const PoolEnv* poolEnv = env && env->scope() ? env->scope()->poolEnv() : nullptr;
    if (poolEnv && poolEnv->pool() != builtinPool_ && poolEnv->codeContext()) return poolEnv->codeContext();
  }
  return nullptr;
}

const CompatibilityFlags& AvmCore::currentCompatibilityFlags() const {
  const CodeContext* c = codeContext();
  return c ? c->compatibility() : compatibility_;
}

bool AvmCore::willExceptionBeCaught(Exception* e) {
  for (ExceptionFrame* f = exceptionFrame; f; f = f->prev()) {
    switch (f->catchKind()) {
      case ExceptionFrame::kIgnore:
      case ExceptionFrame::kHandle:
        return true;
      case ExceptionFrame::kReportUncaught:
        return false;
      case ExceptionFrame::kSearchScriptHandlers:
        if (!e->isCatchableByScript()) break;
        for (CallStackNode* n = callStack; n; n = n->next())
          if (n->info() && scriptFrameCatches(n, e)) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// ---- exception frames

ExceptionFrame::ExceptionFrame(AvmCore* core, int32_t catchKind) : core_(core) {
  beginTry();
  catchKind_ = catchKind;
}

void ExceptionFrame::beginTry() {
  prev_ = core_->exceptionFrame;
  if (!prev_) core_->enterOutermostTry();
  core_->exceptionFrame = this;
  linked_ = true;
  savedCallStack_ = core_->callStack;
  catchKind_ = kSearchScriptHandlers;
  savedAllocaTop_ = core_->gc()->allocaTop();
  savedMethodFrame_ = core_->currentMethodFrame;
}

ExceptionFrame::~ExceptionFrame() {
  endTry();
}

void ExceptionFrame::endTry() {
  if (!linked_) return;
  linked_ = false;
  core_->exceptionFrame = prev_;
  core_->gc()->allocaPopTo(savedAllocaTop_);
  core_->currentMethodFrame = savedMethodFrame_;
}

void ExceptionFrame::beginCatch() {
  core_->exceptionFrame = prev_;
  linked_ = false;
  core_->callStack = savedCallStack_;
  core_->currentMethodFrame = savedMethodFrame_;
  core_->gc()->allocaPopTo(savedAllocaTop_);
  core_->afterCatch(catchKind_);
}

ExceptionHandlerTable* ExceptionHandlerTable::create(QZgc::GC* gc, int32_t count) {
  if (count < 0) count = 0;
  void* mem = gc->allocExtra(sizeof(ExceptionHandlerTable), size_t(count) * sizeof(Entry),
                             QZgc::kZero | QZgc::kContainsPointers | QZgc::kExactlyTraced);
  return new (mem) ExceptionHandlerTable(count);
}

bool ExceptionHandlerTable::gcTrace(QZgc::GC* gc, size_t cursor) {
  int32_t start = static_cast<int32_t>(cursor * 250);
  int32_t end = start + 250 < count_ ? start + 250 : count_;
  for (int32_t i = start; i < end; i++) {
    gc->markItem(entries()[i].type);
    gc->markItem(entries()[i].scope);
  }
  return end < count_;
}

int32_t findExceptionHandler(const ExceptionHandlerTable* table, int32_t offset, const Exception* e,
                             bool (*accepts)(void*, const Traits*, Atom), void* context) {
  if (!table || !e->isCatchableByScript()) return -1;
  for (int32_t i = 0; i < table->count(); i++) {
    const ExceptionHandlerTable::Entry& h = table->entry(i);
    if (offset >= h.from && offset < h.to && (!h.type || accepts(context, h.type, e->value()))) return i;
  }
  return -1;
}

// ---- interrupts

void AvmCore::raiseInterrupt(InterruptReason reason) {
  int32_t current = interrupt_.load(std::memory_order_acquire);
  for (;;) {
    if (current == kSafepoint) {
      deferredInterrupt_.store(reason, std::memory_order_release);
      return;
    }
    if (interrupt_.compare_exchange_weak(current, reason, std::memory_order_acq_rel)) return;
  }
}

void AvmCore::handleInterrupt(Toplevel*, bool mayThrow) {
  int32_t reason = interrupt_.exchange(kNoInterrupt, std::memory_order_acq_rel);
  SafepointThread* thread = SafepointThread::current();
  if (reason == kSafepoint && thread) {
    if (thread->participates()) thread->announceAtSafepoint();
    int32_t deferred = deferredInterrupt_.load(std::memory_order_acquire);
    if (deferred == kNoInterrupt || !mayThrow) return;
    deferredInterrupt_.store(kNoInterrupt, std::memory_order_release);
    reason = deferred;
  } else if (!mayThrow) {
    deferredInterrupt_.store(reason, std::memory_order_release);
    return;
  } else {
    deferredInterrupt_.store(kNoInterrupt, std::memory_order_release);
  }
  raisedInterrupt_ = reason;
  interrupt();
  std::fprintf(stderr, "korvex: the interrupt operation returned\n");
  std::abort();
}

void AvmCore::handleInterruptMethodEnv(MethodEnv* env) {
  handleInterrupt(env->toplevel(), !(env->method()->flags() & kBuiltinMethodFlag));
}

bool AvmCore::scriptFrameCatches(const CallStackNode* node, Exception* e) {
  const MethodInfo* m = node->info();
  const int32_t* position = reinterpret_cast<const int32_t*>(node->extra(0));
  if (!m || !position) return false;
  if (m->extraFlags() & MethodInfo::kCompiledWritten) return true;
  const ExceptionHandlerTable* table = m->exceptions();
  if (m->isNative() || !table || *position == 0) return false;
  auto accepts = [](void*, const Traits* type, Atom value) {
    return istype(value, const_cast<Traits*>(type));
  };
  return findExceptionHandler(table, *position, e, accepts, nullptr) >= 0;
}

void AvmCore::takeDueSample() {
  if (sampler && sampler->sampleDue()) sampler->sampleCheck();
  if (telemetrySampler_ && sampleDue()) telemetrySampler_->sample();
}

void AvmCore::attachTelemetrySampler(TelemetryStackSampler* telemetrySampler) {
  telemetrySampler_ = telemetrySampler;
  clearSampleDue();
  if (sampler) return;
  gc_->setAllocationCheck(telemetrySampler ? &sampleDue_ : nullptr);
}

// ---- stack checks

void AvmCore::setStackLimit(uintptr_t limit) {
  realStackLimit_ = limit;
  if (interruptReason() == kNoInterrupt) stackLimit_ = limit;
}

uintptr_t AvmCore::threadStackLimit(size_t reserve) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* base = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  return reinterpret_cast<uintptr_t>(base) + reserve;
}

void AvmCore::handleStackOrInterrupt(Toplevel* toplevel) {
  if (!toplevel) return;
  if (interruptReason() != kNoInterrupt)
    handleInterrupt(toplevel, true);
  else
    stackOverflow();
}

// ---- native stack checks

namespace {
thread_local Toplevel* nativeToplevel = nullptr;
}  // namespace

void setNativeStackToplevel(Toplevel* toplevel) {
  nativeToplevel = toplevel;
}

Toplevel* nativeStackToplevel() {
  return nativeToplevel;
}

void nativeStackCheck() {
  if (Toplevel* toplevel = nativeToplevel) toplevel->core()->stackCheck(toplevel);
}

CallStackRestorer::CallStackRestorer(AvmCore* core) : core_(core), saved_(core->callStack) {
  if (QZgc::EnterFrame* frame = QZgc::EnterFrame::current()) frame->addAbortUnwindObject(this);
}

CallStackRestorer::~CallStackRestorer() {
  if (owner) owner->removeAbortUnwindObject(this);
}

void CallStackRestorer::unwind() {
  core_->callStack = saved_;
}

}  // namespace korvex
