#include "vm/core/exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "diag/telemetry.h"
#include "tests/vm/core/attached_debugger.h"
#include "vm/core/call_stack.h"
#include "vm/core/error_messages.h"
#include "vm/core/toplevel.h"
#include "vm/gc/gc_root.h"

namespace korvex::testing {
namespace {

// A core whose host operations throw as the player's do: stack overflow raises 1023 after lowering the limit,
// interrupts raise 1502 for a timeout and an uncatchable termination for reason 2.
class ThrowingCore : public TestCore {
 public:
  using TestCore::TestCore;
  void stackOverflow() override {
    setStackLimit(stackLimit() - 8192);
    throwErrorOfClass(kErrorClass, kStackOverflowError);
  }
  void interrupt() override {
    interrupts++;
    if (raisedInterruptReason() == kTermination) {
      Exception* e = Exception::create(this, kUndefinedAtom);
      e->setFlags(Exception::kTerminationFlag);
      throwException(e);
    }
    throwErrorOfClass(kErrorClass, kScriptTimeoutError);
  }
  // The value 99 stands for an Error object whose construction captured errorTrace.
  StackTrace* capturedStackTrace(Atom value) override {
    return value == intToAtom(99) ? errorTrace : nullptr;
  }
  int interrupts = 0;
  StackTrace* errorTrace = nullptr;
};

// Records every text metric it is given.
class RecordingTelemetry : public Telemetry {
 public:
  void writeString(const char* metric, const char* text) override { texts.emplace_back(metric, text); }
  std::vector<std::pair<std::string, std::string>> texts;
};

class ExceptionsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    core.reset();
    core = std::make_unique<ThrowingCore>(gc.get(), 0);
  }
  ThrowingCore* tcore() { return static_cast<ThrowingCore*>(core.get()); }
  std::string valueText(Exception* e) { return text(reinterpret_cast<String*>(atomPointer(e->value()))); }
};

TEST_F(ExceptionsTest, CatchRestoresTheFramesOfTheTry) {
  AvmCore* c = core.get();
  CallStackNode outer(c, core->internStringLatin1("[outer]"));
  QZgc::AllocaMark mark;
  void* before = gc->allocaTop();
  ExceptionFrame frame(c);
  MethodFrame* savedMethodFrame = c->currentMethodFrame;
  try {
    CallStackNode inner(c, core->internStringLatin1("[inner]"));
    c->currentMethodFrame = reinterpret_cast<MethodFrame*>(0x1000);
    gc->allocaPush(64, mark);
    core->throwErrorOfClass(kTypeErrorClass, 1009);
  } catch (const ScriptThrow& t) {
    frame.beginCatch();
    EXPECT_EQ(c->callStack, &outer);
    EXPECT_EQ(c->currentMethodFrame, savedMethodFrame);
    EXPECT_EQ(gc->allocaTop(), before);
    EXPECT_EQ(c->exceptionFrame, nullptr);
    EXPECT_EQ(c->exceptionAddr, t.exception);
    EXPECT_EQ(valueText(t.exception), "Error #1009");
    // Thrown from a pseudo-frame chain, the record captured a trace of it.
    ASSERT_NE(t.exception->stackTrace(), nullptr);
    EXPECT_EQ(t.exception->stackTrace()->count(), 2);
  }
}

TEST_F(ExceptionsTest, ThrowFromAHandlerReachesTheOuterFrame) {
  AvmCore* c = core.get();
  ExceptionFrame outer(c);
  int outerCaught = 0;
  try {
    ExceptionFrame inner(c);
    try {
      core->throwAtom(intToAtom(1));
    } catch (const ScriptThrow&) {
      inner.beginCatch();
      EXPECT_EQ(c->exceptionFrame, &outer);
      core->throwAtom(intToAtom(2));
    }
  } catch (const ScriptThrow& t) {
    outer.beginCatch();
    outerCaught = static_cast<int>(atomInteger(t.exception->value()));
  }
  EXPECT_EQ(outerCaught, 2);
  EXPECT_EQ(c->exceptionFrame, nullptr);
}

TEST_F(ExceptionsTest, ErrorsKeepTheirConstructionTrace) {
  // Without a call stack and without method frames there is no trace for a plain value.
  Exception* plain = Exception::create(core.get(), intToAtom(3));
  EXPECT_EQ(plain->stackTrace(), nullptr);
  CallStackNode node(core.get(), core->internStringLatin1("[f]"));
  Exception* again = Exception::create(core.get(), intToAtom(3));
  ASSERT_NE(again->stackTrace(), nullptr);
  EXPECT_EQ(again->stackTrace()->count(), 1);
  tcore()->errorTrace = StackTrace::create(gc.get(), core->callStack);
  CallStackNode deeper(core.get(), core->internStringLatin1("[g]"));
  Exception* error = Exception::create(core.get(), intToAtom(99));
  EXPECT_EQ(error->stackTrace(), tcore()->errorTrace);
  EXPECT_EQ(Exception::create(core.get(), intToAtom(98))->stackTrace()->count(), 2);
}

TEST_F(ExceptionsTest, WillBeCaughtFollowsCatchKinds) {
  AvmCore* c = core.get();
  Exception* e = Exception::create(c, intToAtom(0));
  EXPECT_FALSE(c->willExceptionBeCaught(e));
  struct Case {
    int32_t outer, inner;
    bool caught;
  } cases[] = {{0, 3, true}, {1, 3, true}, {2, 3, false}, {3, 3, false},
               {0, 4, true}, {2, 0, true}, {0, 2, false}};
  for (const Case& k : cases) {
    ExceptionFrame outer(c, k.outer);
    ExceptionFrame inner(c, k.inner);
    EXPECT_EQ(c->willExceptionBeCaught(e), k.caught) << k.outer << " " << k.inner;
  }
}

bool acceptsNone(void*, const Traits*, Atom) {
  return false;
}

TEST_F(ExceptionsTest, TerminationSkipsEveryScriptHandler) {
  ExceptionHandlerTable* table = ExceptionHandlerTable::create(gc.get(), 2);
  table->entry(0) = {nullptr, nullptr, 100, 0, 10};  // typed below
  table->entry(1) = {nullptr, nullptr, 200, 5, 20};  // any type
  table->entry(0).type = static_cast<Traits*>(gc->alloc(16, 0));
  Exception* e = Exception::create(core.get(), intToAtom(0));
  EXPECT_EQ(findExceptionHandler(table, 7, e, acceptsNone, nullptr), 1);  // the typed one refuses
  EXPECT_EQ(findExceptionHandler(table, 3, e, acceptsNone, nullptr), -1);
  EXPECT_EQ(findExceptionHandler(table, 20, e, acceptsNone, nullptr), -1);
  e->setFlags(Exception::kTerminationFlag);
  EXPECT_EQ(findExceptionHandler(table, 7, e, acceptsNone, nullptr), -1);
}

TEST_F(ExceptionsTest, HandleRestoresEverythingOnTheNormalPath) {
  AvmCore* c = core.get();
  void* before = gc->allocaTop();
  {
    ExceptionFrame frame(c, ExceptionFrame::kHandle);
    QZgc::AllocaMark mark;
    gc->allocaPush(64, mark);
    c->currentMethodFrame = reinterpret_cast<MethodFrame*>(0x2000);
    frame.endTry();
  }
  EXPECT_EQ(gc->allocaTop(), before);
  EXPECT_EQ(c->currentMethodFrame, nullptr);
  EXPECT_EQ(c->exceptionFrame, nullptr);
}

TEST_F(ExceptionsTest, TerminationIsUncatchable) {
  core->raiseInterrupt(kTermination);
  try {
    core->pollInterrupt(0);
    FAIL();
  } catch (const ScriptThrow& t) {
    EXPECT_FALSE(t.exception->isCatchableByScript());
  }
}

class FakeWorkerThread : public SafepointThread {
 public:
  bool participates() const override { return true; }
  void announceAtSafepoint() override { announced++; }
  int announced = 0;
};

TEST_F(ExceptionsTest, DeferredInterruptIsRaisedAtALaterSafepoint) {
  FakeWorkerThread worker;
  SafepointThread::setCurrent(&worker);
  core->raiseInterrupt(kScriptTimeout);
  core->handleInterrupt(nullptr, false);
  EXPECT_EQ(core->interruptReason(), kNoInterrupt);
  EXPECT_EQ(core->deferredInterrupt(), kScriptTimeout);
  EXPECT_EQ(tcore()->interrupts, 0);

  core->raiseInterrupt(kSafepoint);
  core->raiseInterrupt(kTermination);  // waits behind the safepoint request
  EXPECT_EQ(core->interruptReason(), kSafepoint);
  EXPECT_EQ(core->deferredInterrupt(), kTermination);
  core->clearInterrupt();
  EXPECT_EQ(core->deferredInterrupt(), kTermination);

  core->raiseInterrupt(kSafepoint);
  core->handleInterrupt(nullptr, false);  // may not throw: only the announcement
  EXPECT_EQ(worker.announced, 1);
  EXPECT_EQ(tcore()->interrupts, 0);
  core->raiseInterrupt(kSafepoint);
  try {
    core->handleInterrupt(nullptr, true);
    FAIL();
  } catch (const ScriptThrow&) {
  }
  EXPECT_EQ(worker.announced, 2);
  EXPECT_EQ(tcore()->interrupts, 1);
  EXPECT_EQ(core->deferredInterrupt(), kNoInterrupt);
  SafepointThread::setCurrent(nullptr);
}

TEST_F(ExceptionsTest, BuiltinMethodsNeverPoll) {
  core->raiseInterrupt(kScriptTimeout);
  core->pollInterrupt(AvmCore::kBuiltinMethodFlag);
  EXPECT_EQ(core->interruptReason(), kScriptTimeout);
  try {
    core->pollInterrupt(0);
    FAIL();
  } catch (const ScriptThrow& t) {
    EXPECT_EQ(valueText(t.exception), "Error #1502");
  }
  EXPECT_EQ(core->interruptReason(), kNoInterrupt);
}

int recurse(AvmCore* core, Toplevel* toplevel, int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  core->stackCheck(toplevel);
  if (depth > (1 << 24)) return 0;
  return recurse(core, toplevel, depth + 1) + pad[0];
}

TEST_F(ExceptionsTest, DeepRecursionRaisesStackOverflow) {
  volatile char here = 0;
  uintptr_t sp = reinterpret_cast<uintptr_t>(&here);
  core->setStackLimit(sp - 256 * 1024);
  EXPECT_GE(core->stackLimit(), AvmCore::threadStackLimit(0));
  Toplevel* toplevel = reinterpret_cast<Toplevel*>(16);
  ExceptionFrame frame(core.get());
  try {
    recurse(core.get(), toplevel, 0);
    FAIL();
  } catch (const ScriptThrow& t) {
    frame.beginCatch();
    EXPECT_EQ(valueText(t.exception), "Error #1023");
  }
  EXPECT_EQ(core->stackLimit(), sp - 256 * 1024 - 8192);
}

TEST_F(ExceptionsTest, NativeStackChecksGoThroughTheThreadsToplevel) {
  uintptr_t limit = core->stackLimit();
  Toplevel* toplevel = Toplevel::create(core.get());
  QZgc::GCRoot root(gc.get(), &toplevel, sizeof toplevel);
  // Every stack position is below this limit: a check with a toplevel raises the overflow.
  volatile char here = 0;
  core->setStackLimit(reinterpret_cast<uintptr_t>(&here) + 1024 * 1024);
  nativeStackCheck();  // no toplevel on the thread: nothing happens
  setNativeStackToplevel(toplevel);
  EXPECT_EQ(nativeStackToplevel(), toplevel);
  ExceptionFrame frame(core.get());
  try {
    nativeStackCheck();
    ADD_FAILURE() << "no overflow raised";
  } catch (const ScriptThrow& t) {
    frame.beginCatch();
    EXPECT_EQ(valueText(t.exception), "Error #1023");
  }
  setNativeStackToplevel(nullptr);
  core->setStackLimit(limit);
}

TEST_F(ExceptionsTest, CallStackRestorerPutsTheTopBackWhenAnAbortUnwindsIt) {
  bool ran = QZgc::runEntry([&] {
    QZgc::EnterFrame* entry = QZgc::EnterFrame::current();
    ASSERT_NE(entry, nullptr);
    CallStackNode outer(core.get(), core->internStringLatin1("[outer]"));
    const void* registered = nullptr;
    {
      CallStackRestorer restorer(core.get());
      registered = &restorer;
      EXPECT_EQ(entry->abortObjects(), &restorer);
      // An abort leaves the nodes of the abandoned frames linked; the unwind drops them.
      core->callStack = reinterpret_cast<CallStackNode*>(0x1000);
      restorer.unwind();
      EXPECT_EQ(core->callStack, &outer);
    }
    // Its scope ended: it is no longer registered.
    for (QZgc::AbortUnwindObject* o = entry->abortObjects(); o; o = o->next) EXPECT_NE(o, registered);
  });
  EXPECT_TRUE(ran);
}

// A thrown record is offered to the debugger before the catch search: an exception a frame catches only
// when caught ones are asked for; the answer decides whether a rethrow of the same record is offered again.
TEST_F(ExceptionsTest, ThrownExceptionsAreOfferedToTheDebugger) {
  AttachedDebugger debugger(core.get());
  auto throwIn = [&](int32_t catchKind, Exception* e) {
    ExceptionFrame frame(core.get(), catchKind);
    try {
      core->throwException(e);
    } catch (const ScriptThrow&) {
      frame.beginCatch();
    }
  };
  Exception* e = Exception::create(core.get(), intToAtom(1));
  throwIn(ExceptionFrame::kHandle, e);
  EXPECT_TRUE(debugger.offers.empty());
  EXPECT_FALSE(e->flags() & Exception::kDebuggerNotified);

  core->reportCaughtExceptions = 1;
  debugger.answer = false;
  throwIn(ExceptionFrame::kHandle, e);
  throwIn(ExceptionFrame::kHandle, e);  // not shown: offered again
  EXPECT_FALSE(e->flags() & Exception::kDebuggerNotified);
  debugger.answer = true;
  throwIn(ExceptionFrame::kHandle, e);
  throwIn(ExceptionFrame::kHandle, e);  // shown: not offered again
  EXPECT_TRUE(e->flags() & Exception::kDebuggerNotified);
  core->reportCaughtExceptions = 0;

  Exception* uncaught = Exception::create(core.get(), intToAtom(2));
  throwIn(ExceptionFrame::kReportUncaught, uncaught);
  ASSERT_EQ(debugger.offers.size(), 4u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(debugger.offers[i].exception, e);
  EXPECT_TRUE(debugger.offers[0].willBeCaught);
  EXPECT_EQ(debugger.offers[3].exception, uncaught);
  EXPECT_FALSE(debugger.offers[3].willBeCaught);
}

// With active telemetry a throw reports ".as.exception": the value's text and a newline (the method names
// that follow come from the method frames, tested with the interpreter). Flag 4 and inactive telemetry
// report nothing.
TEST_F(ExceptionsTest, ThrowsAreReportedToTelemetry) {
  RecordingTelemetry telemetry;
  core->telemetry = &telemetry;
  auto throwAndCatch = [&](Exception* e) {
    ExceptionFrame frame(core.get(), ExceptionFrame::kHandle);
    try {
      core->throwException(e);
    } catch (const ScriptThrow&) {
      frame.beginCatch();
    }
  };
  Exception* quiet = Exception::create(core.get(), latin1("quiet")->toAtom());
  quiet->setFlags(Exception::kNoTelemetry);
  throwAndCatch(Exception::create(core.get(), latin1("inactive")->toAtom()));
  telemetry.active = true;
  throwAndCatch(quiet);
  throwAndCatch(Exception::create(core.get(), latin1("boom")->toAtom()));
  core->telemetry = nullptr;
  EXPECT_EQ(telemetry.texts, (std::vector<std::pair<std::string, std::string>>{{".as.exception", "boom\n"}}));
}

}  // namespace
}  // namespace korvex::testing
