// Script exceptions, as C++ exceptions: a thrown script value is wrapped in a collected Exception record
// (value, stack trace, flags), kept in the core, and thrown as a ScriptThrow. An ExceptionFrame on the native
// stack is the try record: it saves the method-frame chain, the call-stack top and the collector's alloca
// top when it opens, and beginCatch() puts them back, so that a catch sees the VM as it was at the try.
// Catch kinds decide what the throw path (and the debugger's "will it be caught" question) assumes.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class CallStackNode;
class MethodFrame;
class StackTrace;

// The script error classes the VM raises by kind (AvmCore::throwErrorOfClass).
enum ErrorClass : int32_t {
  kErrorClass = 0,
  kTypeErrorClass,
  kRangeErrorClass,
  kReferenceErrorClass,
  kArgumentErrorClass,
  kVerifyErrorClass,
  kSecurityErrorClass,
  kEvalErrorClass,
  kURIErrorClass,
  kSyntaxErrorClass,
  kUninitializedErrorClass,
};

class Exception : public QZgc::GCObject {
 public:
  enum Flags : int32_t {
    kUncatchable = 1,     // script handlers never see it (terminations, repeated timeouts)
    kSeenByDebugger = 2,  // the debugger was told already
    kNoTelemetry = 4,
  };
  // The record of a thrown value; an Error keeps the trace of its construction, other values get a new one.
  static Exception* create(AvmCore* core, Atom value);

  Atom value() const { return value_.get(); }
  StackTrace* stackTrace() const { return stackTrace_.get(); }
  int32_t flags() const { return flags_; }
  void setFlags(int32_t f) { flags_ = f; }
  bool isCatchableByScript() const { return !(flags_ & kUncatchable); }
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  Exception(AvmCore* core, Atom value);
  QZgc::AtomMember value_;
  QZgc::GCMember<StackTrace> stackTrace_;
  int32_t flags_ = 0;
};

// What is thrown through native frames. The record itself is kept alive by the core (its latest exception).
struct ScriptThrow {
  Exception* exception;
};

class ExceptionFrame {
 public:
  enum CatchKind : int32_t {
    kCatchAll = 0,
    kCatchAllToo = 1,
    kCatchNothing = 2,    // counts as uncaught and ends the search
    kTransparent = 3,     // the next frame decides
    kScriptHandlers = 4,  // the script frames on the call stack decide
  };

  // beginTry: links the frame as the core's innermost and saves what a catch restores.
  explicit ExceptionFrame(AvmCore* core, int32_t catchKind = kScriptHandlers);
  // endTry when still linked.
  ~ExceptionFrame();
  ExceptionFrame(const ExceptionFrame&) = delete;
  ExceptionFrame& operator=(const ExceptionFrame&) = delete;

  void setCatchKind(int32_t kind) { catchKind_ = kind; }
  int32_t catchKind() const { return catchKind_; }
  ExceptionFrame* prev() const { return prev_; }
  // Ends the protected part: the frame leaves the core's chain.
  void endTry();
  // Starts the handler: restores the method-frame chain, the call-stack top and the alloca top saved by the
  // constructor, unlinks the frame (so a throw from the handler reaches the enclosing one) and tells the
  // core's afterCatch hook.
  void beginCatch();

 private:
  AvmCore* core_;
  ExceptionFrame* prev_;
  MethodFrame* savedMethodFrame_;
  void* savedAllocaTop_;
  CallStackNode* savedCallStack_;
  int32_t catchKind_;
  bool linked_ = true;
};

// A range of a method's handler table as the throw path needs it: [from, to) of bytecode offsets.
struct ExceptionHandlerRange {
  int32_t from;
  int32_t to;
};

// The first handler, in table order, whose range holds offset and whose type accepts the value (accepts
// answers for entry i); -1 when none, and always -1 for an exception that script handlers may not see.
int32_t findExceptionHandler(const ExceptionHandlerRange* table, int32_t count, int32_t offset,
                             const Exception* e, bool (*accepts)(void* context, int32_t index, Atom value),
                             void* context);

// The thread's safepoint record, set by the worker code on threads that take part in safepoints. At a
// safepoint request the script thread announces itself through it (with its registers on its stack).
class SafepointThread {
 public:
  virtual ~SafepointThread() = default;
  virtual bool participates() const = 0;
  virtual void announceAtSafepoint() = 0;
  static SafepointThread* current();
  static void setCurrent(SafepointThread* t);
};

}  // namespace korvex
