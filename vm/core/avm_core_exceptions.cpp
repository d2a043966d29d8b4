// The throw path (record, debugger, current exception, C++ throw), exception frames and the "will it be
// caught" walk, the interrupt reasons with their deferral, and the stack checks.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "vm/core/avm_core.h"
#include "vm/core/call_stack.h"
#include "vm/core/exceptions.h"
#include "vm/core/sampler.h"
#include "vm/lib/vm_string.h"

namespace korvex {

namespace {
thread_local SafepointThread* tSafepointThread = nullptr;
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
  int32_t n = methodFrameMethods(methods, 256);
  return n > 0 ? StackTrace::createFromMethods(gc_, methods, n) : nullptr;
}

String* AvmCore::methodNameString(const MethodInfo*) {
  return emptyString();
}

Atom AvmCore::createErrorObject(int32_t, String* message, int32_t) {
  return message ? message->toAtom() : kNullStringAtom;
}

void AvmCore::throwErrorOfClass(int32_t errorClass, int32_t id, String* a1, String* a2, String* a3) {
  String* text = formatErrorMessage(id, a1, a2, a3);
  throwAtom(createErrorObject(errorClass, text, id));
}

void AvmCore::throwAtom(Atom a) {
  throwException(Exception::create(this, a));
}

void AvmCore::throwException(Exception* e) {
  if (debugger_ && !(e->flags() & Exception::kSeenByDebugger)) {
    // The debugger interface arrives with the debugger; until then a caught exception is not reported and an
    // uncaught one counts as shown.
    bool caught = willExceptionBeCaught(e);
    if (!caught || reportCaughtExceptions) e->setFlags(e->flags() | Exception::kSeenByDebugger);
  }
  exceptionAddr = e;
  throw ScriptThrow{e};
}

bool AvmCore::willExceptionBeCaught(Exception* e) {
  for (ExceptionFrame* f = exceptionFrame; f; f = f->prev()) {
    switch (f->catchKind()) {
      case ExceptionFrame::kCatchAll:
      case ExceptionFrame::kCatchAllToo:
        return true;
      case ExceptionFrame::kCatchNothing:
        return false;
      case ExceptionFrame::kScriptHandlers:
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

ExceptionFrame::ExceptionFrame(AvmCore* core, int32_t catchKind)
    : core_(core),
      prev_(core->exceptionFrame),
      savedMethodFrame_(core->currentMethodFrame),
      savedAllocaTop_(core->gc()->allocaTop()),
      savedCallStack_(core->callStack),
      catchKind_(catchKind) {
  core->exceptionFrame = this;
}

ExceptionFrame::~ExceptionFrame() {
  endTry();
}

void ExceptionFrame::endTry() {
  if (!linked_) return;
  linked_ = false;
  core_->exceptionFrame = prev_;
}

void ExceptionFrame::beginCatch() {
  core_->exceptionFrame = prev_;
  linked_ = false;
  core_->currentMethodFrame = savedMethodFrame_;
  core_->callStack = savedCallStack_;
  core_->gc()->allocaPopTo(savedAllocaTop_);
  core_->afterCatch(catchKind_);
}

int32_t findExceptionHandler(const ExceptionHandlerRange* table, int32_t count, int32_t offset,
                             const Exception* e, bool (*accepts)(void*, int32_t, Atom), void* context) {
  if (!e->isCatchableByScript()) return -1;
  for (int32_t i = 0; i < count; i++)
    if (offset >= table[i].from && offset < table[i].to && accepts(context, i, e->value())) return i;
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

void AvmCore::takeDueSample() {
  if (sampler && sampler->sampleDue()) sampler->sampleCheck();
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

}  // namespace korvex
