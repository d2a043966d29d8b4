// Script exceptions, as C++ exceptions: a thrown script value is wrapped in a collected Exception record
// (value, stack trace, flags), kept in the core, and thrown as a ScriptThrow. An ExceptionFrame on the native
// stack is the try record: it saves the method-frame chain, the call-stack top and the collector's alloca
// top when it opens, and beginCatch() puts them back, so that a catch sees the VM as it was at the try.
// Catch kinds decide what the throw path (and the debugger's "will it be caught" question) assumes.
#pragma once

#include <cstdint>

#include "vm/core/atom.h"
#include "vm/gc/enter_frame.h"
#include "vm/gc/gc_member.h"
#include "vm/gc/gc_object.h"

namespace korvex {

class AvmCore;
class CallStackNode;
class MethodFrame;
class StackTrace;
class Toplevel;

// The script error classes the VM raises by kind (AvmCore::throwErrorOfClass).
enum ErrorKind : int32_t {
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
    kTerminationFlag = 1,   // script handlers never see it (terminations, repeated timeouts)
    kDebuggerNotified = 2,  // the debugger was offered it already
    kNoTelemetry = 4,
  };
  // The record of a thrown value; an Error keeps the trace of its construction, other values get a new one.
  static Exception* create(AvmCore* core, Atom value);

  Atom value() const { return value_.get(); }
  StackTrace* stackTrace() const { return stackTrace_.get(); }
  int32_t flags() const { return flags_; }
  void setFlags(int32_t f) { flags_ = f; }
  bool isCatchableByScript() const { return !(flags_ & kTerminationFlag); }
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
    kIgnore = 0,                // caught (also the value before the frame is armed)
    kHandle = 1,                // the native consumes the exception
    kReportUncaught = 2,        // the native reports it as uncaught: counts as not caught and ends the search
    kRethrow = 3,               // the native cleans up and throws it on: the next frame decides
    kSearchScriptHandlers = 4,  // the script frames on the call stack decide
  };

  // beginTry: links the frame as the core's innermost (the first frame of an empty chain calls the core's
  // enterOutermostTry hook) and saves what a catch restores.
  explicit ExceptionFrame(AvmCore* core, int32_t catchKind = kSearchScriptHandlers);
  // endTry when still linked.
  ~ExceptionFrame();
  // Re-arms a frame after its catch (script handlers continue under the same frame).
  void beginTry();
  ExceptionFrame(const ExceptionFrame&) = delete;
  ExceptionFrame& operator=(const ExceptionFrame&) = delete;

  void setCatchKind(int32_t kind) { catchKind_ = kind; }
  int32_t catchKind() const { return catchKind_; }
  ExceptionFrame* prev() const { return prev_; }
  // Ends the protected part: the frame leaves the core's chain; the alloca top and the method-frame chain go
  // back to what they were (the call stack is not restored here).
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

class Traits;

// The exception handlers of a method body, in the order the body lists them; the verifier fills them.
class ExceptionHandlerTable : public QZgc::GCObject {
 public:
  struct Entry {
    Traits* type;   // null: catches everything
    Traits* scope;  // the catch block's scope traits
    int32_t target;
    int32_t from;
    int32_t to;
  };
  static ExceptionHandlerTable* create(QZgc::GC* gc, int32_t count);
  int32_t count() const { return count_; }
  Entry& entry(int32_t i) { return entries()[i]; }
  const Entry& entry(int32_t i) const { return entries()[i]; }
  // Marks 250 entries per cursor step.
  bool gcTrace(QZgc::GC* gc, size_t cursor) override;

 private:
  explicit ExceptionHandlerTable(int32_t count) : count_(count) {}
  Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
  const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
  int32_t count_;
};

// The first handler whose [from, to) holds offset and whose type accepts the value (accepts answers for a
// non-null type); -1 when none, and always -1 for an exception that script handlers may not see.
int32_t findExceptionHandler(const ExceptionHandlerTable* table, int32_t offset, const Exception* e,
                             bool (*accepts)(void* context, const Traits* type, Atom value), void* context);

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

// Native code that can recurse deeply (regular-expression matching) checks the stack through the
// toplevel its thread set: below the limit it is treated as the script stack check (an interrupt or the
// core's stack overflow). Without a toplevel on the thread the check does nothing.
void setNativeStackToplevel(Toplevel* toplevel);
Toplevel* nativeStackToplevel();
void nativeStackCheck();

// Puts the core's script call-stack top back when a fatal abort unwinds through it (its scope ends
// normally otherwise: the nodes themselves unlink).
class CallStackRestorer : public QZgc::AbortUnwindObject {
 public:
  explicit CallStackRestorer(AvmCore* core);
  ~CallStackRestorer() override;
  CallStackRestorer(const CallStackRestorer&) = delete;
  CallStackRestorer& operator=(const CallStackRestorer&) = delete;
  void unwind() override;

 private:
  AvmCore* core_;
  CallStackNode* saved_;
};

}  // namespace korvex
