// The bytecode interpreter, one behaviour at a time: each case assembles a small script with the project's
// assembler, runs its initialiser through interpBytecode on a world without the builtin classes (errors
// arrive as their text) and reads the value it returns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diag/telemetry.h"
#include "tests/vm/core/attached_debugger.h"
#include "tests/vm/exec/loader_fixture.h"
#include "tests/vm/exec/script_program_fixture.h"
#include "vm/core/debugger.h"
#include "vm/core/domain.h"
#include "vm/core/domain_env.h"
#include "vm/core/error_messages.h"
#include "vm/core/exceptions.h"
#include "vm/core/method_env.h"
#include "vm/core/method_info.h"
#include "vm/core/pool_object.h"
#include "vm/core/random_pool.h"
#include "vm/core/scope_chain.h"
#include "vm/core/script_object.h"
#include "vm/core/toplevel.h"
#include "vm/core/vtable.h"
#include "vm/exec/exec_entries.h"
#include "vm/exec/interpreter.h"
#include "vm/exec/opcode_table.h"
#include "vm/exec/pool_env.h"
#include "vm/gc/gc.h"

namespace korvex::testing {
namespace {

// A core whose interrupt operation raises a script error (Error 1502), as the player's does for a script
// time-out, and remembers how deep the collector's alloca stack was when it did.
class InterruptingCore : public TestCore {
 public:
  using TestCore::TestCore;
  void interrupt() override {
    allocaTopAtInterrupt = gc()->allocaTop();
    interrupts++;
    throwErrorOfClass(kErrorClass, 1502);
  }
  void* allocaTopAtInterrupt = nullptr;
  int interrupts = 0;
};

class InterpreterTest : public ScriptProgramTest {
 protected:
  std::unique_ptr<TestCore> makeCore() override { return std::make_unique<InterruptingCore>(gc.get(), 0); }
  InterruptingCore* interrupting() { return static_cast<InterruptingCore*>(core.get()); }

  // The id of the script error f throws (read from its text), or -1.
  int32_t errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ScriptThrow& t) {
      // Errors arrive as their texts; any other thrown value answers 0.
      if (!isString(t.exception->value())) return 0;
      std::string text = utf8(reinterpret_cast<String*>(atomPointer(t.exception->value())));
      size_t hash = text.find('#');
      return hash == std::string::npos ? 0 : std::atoi(text.c_str() + hash + 1);
    }
    return -1;
  }

  // The script error id the program throws (its text read back), or -1.
  int32_t errorIn(const std::string& program) {
    return errorOf([&] { run(program); });
  }

  double number(Atom a) { return AvmCore::toNumber(a); }
};

TEST_F(InterpreterTest, ConstantsAndConversionsFollowTheirEdgeRules) {
  struct Case {
    const char* code;
    Atom expected;
  } cases[] = {
      {"pushshort 65535", intToAtom(-1)},
      {"pushshort 32767", intToAtom(32767)},
      {"pushbyte -128", intToAtom(-128)},
      {"pushdouble 4294967301\n convert_i", intToAtom(5)},  // 2^32 + 5 as a double
      {"pushint 2147483647\n dup\n add\n pushbyte 7\n add\n convert_i", intToAtom(5)},  // ... as an int atom
      {"pushint 4\n pushint 1\n lshift\n pushint 1\n subtract\n convert_i", intToAtom(7)},
      {"pushbyte -1\n convert_u", uintToAtom(4294967295u)},
      {"pushbyte -1\n coerce_u", uintToAtom(4294967295u)},
      {"pushbyte -4\n pushbyte 2\n modulo", intToAtom(0)},
      {"pushbyte -7\n pushbyte 2\n modulo", intToAtom(-1)},
      {"pushbyte 7\n pushbyte 2\n subtract", intToAtom(5)},
      {"pushbyte 1\n pushbyte 33\n lshift", intToAtom(2)},
      {"pushbyte -1\n pushbyte 28\n urshift", uintToAtom(15)},
      {"pushbyte -16\n pushbyte 2\n rshift", intToAtom(-4)},
      {"pushbyte 255\n sxi8", intToAtom(-1)},
      {"pushshort 65535\n convert_u\n sxi16", intToAtom(-1)},
      {"pushbyte 3\n sxi1", intToAtom(-1)},
      {"pushint 2147483647\n increment_i", intToAtom(INT32_MIN)},
      {"pushint 2147483647\n pushint 2\n multiply_i", intToAtom(-2)},
      {"pushbyte 0\n convert_b", kFalseAtom},
      {"pushbyte 2\n not", kFalseAtom},
      {"pushundefined\n coerce_s", kNullStringAtom},
      {"pushundefined\n coerce_o", kNullObjectAtom},
      {"pushbyte 6\n pushbyte 3\n bitxor\n bitnot", intToAtom(~5)},
  };
  auto program = [](const Case& c) { return std::string(".script\n ") + c.code + "\n returnvalue\n.end\n"; };
  std::vector<std::string> all;
  for (const Case& c : cases) all.push_back(program(c));
  assembleAll(all);
  for (const Case& c : cases) EXPECT_EQ(run(program(c)), c.expected) << c.code;
}

TEST_F(InterpreterTest, NegatingZeroGivesNegativeZeroAndIntSumsWiden) {
  Atom z = run(".script\n pushbyte 0\n negate\n returnvalue\n.end\n");
  ASSERT_TRUE(isDouble(z));
  EXPECT_TRUE(std::signbit(atomDouble(z)));
  EXPECT_EQ(1 / atomDouble(z), -INFINITY);
  EXPECT_EQ(run(".script\n pushint 2147483647\n pushint 1\n add\n returnvalue\n.end\n"),
            integerAtom(int64_t(2147483648)));
  EXPECT_EQ(number(run(".script\n pushdouble 1.5\n pushdouble 2.25\n add\n returnvalue\n.end\n")), 3.75);
  EXPECT_EQ(number(run(".script\n pushdouble 7.5\n pushdouble 2\n modulo\n returnvalue\n.end\n")), 1.5);
}

// Products of two ints stay ints only where the double product is an int32 other than -0; increments of
// ints widen past the int32 range as sums do.
TEST_F(InterpreterTest, IntProductsAndIncrementsMatchTheirNumberResults) {
  auto product = [&](const char* a, const char* b) {
    return run(std::string(".script\n pushint ") + a + "\n pushint " + b +
               "\n multiply\n returnvalue\n.end\n");
  };
  EXPECT_EQ(product("3", "-4"), intToAtom(-12));
  EXPECT_EQ(product("0", "0"), intToAtom(0));
  EXPECT_EQ(product("-2147483648", "1"), intToAtom(INT32_MIN));
  for (auto [a, b] : {std::pair{"0", "-5"}, std::pair{"-3", "0"}}) {
    Atom z = product(a, b);
    ASSERT_TRUE(isDouble(z)) << a << " * " << b;
    EXPECT_TRUE(std::signbit(atomDouble(z)));
  }
  Atom wide = product("65536", "65536");
  ASSERT_TRUE(isDouble(wide));
  EXPECT_EQ(atomDouble(wide), 4294967296.0);
  EXPECT_EQ(number(product("-2147483648", "-2147483648")), 4611686018427387904.0);
  EXPECT_EQ(run(".script\n pushint 2147483647\n increment\n returnvalue\n.end\n"),
            integerAtom(int64_t(2147483648)));
  EXPECT_EQ(run(".script\n pushint -2147483648\n setlocal1\n declocal 1\n getlocal1\n returnvalue\n.end\n"),
            integerAtom(int64_t(-2147483649)));
  EXPECT_EQ(number(run(".script\n pushdouble 0.5\n decrement\n returnvalue\n.end\n")), -0.5);
  EXPECT_EQ(run(".script\n pushtrue\n increment\n returnvalue\n.end\n"), intToAtom(2));
}

// Each comparison branch against (a, b); NaN and undefined branch for the negated forms only.
TEST_F(InterpreterTest, ConditionalBranchesTreatNaNAsNotTrue) {
  struct Case {
    const char* branch;
    const char* a;
    const char* b;
    bool taken;
  } cases[] = {
      {"iflt", "pushbyte 1", "pushbyte 2", true},
      {"iflt", "pushnan", "pushbyte 2", false},
      {"ifnlt", "pushnan", "pushbyte 2", true},
      {"ifnlt", "pushbyte 1", "pushnan", true},
      {"ifnlt", "pushbyte 1", "pushbyte 2", false},
      {"ifle", "pushbyte 2", "pushbyte 2", true},
      {"ifnle", "pushnan", "pushnan", true},
      {"ifgt", "pushdouble 2.5", "pushdouble 1.5", true},
      {"ifngt", "pushdouble 2.5", "pushdouble 1.5", false},
      {"ifge", "pushbyte 1", "pushbyte 2", false},
      {"ifnge", "pushundefined", "pushbyte 2", true},
      {"ifeq", "pushbyte 2", "pushdouble 2", true},
      {"ifne", "pushnull", "pushundefined", false},
      {"ifstricteq", "pushnull", "pushundefined", false},
      {"ifstrictne", "pushstring \"a\"", "pushstring \"a\"", false},
  };
  auto program = [](const Case& c) {
    return std::string(".script\n ") + c.a + "\n " + c.b + "\n " + c.branch +
           " Lyes\n pushfalse\n returnvalue\nLyes:\n pushtrue\n returnvalue\n.end\n";
  };
  std::vector<std::string> all;
  for (const Case& c : cases) all.push_back(program(c));
  assembleAll(all);
  for (const Case& c : cases)
    EXPECT_EQ(run(program(c)), booleanAtom(c.taken)) << c.branch << " " << c.a << ", " << c.b;
}

// (lookupswitch needs the builtin int type to verify: the VM test programs run it.)
TEST_F(InterpreterTest, BackwardBranchesLoop) {
  // sum of 0..99 with a backward branch.
  const char* loop = R"(.script
    pushbyte 0
    setlocal1
    pushbyte 0
    setlocal2
    jump Lcheck
Lbody:
    label
    getlocal1
    getlocal2
    add
    setlocal1
    inclocal_i 2
Lcheck:
    getlocal2
    pushbyte 100
    iflt Lbody
    getlocal1
    returnvalue
.end
)";
  EXPECT_EQ(run(loop), intToAtom(4950));
}

TEST_F(InterpreterTest, GlobalSlotsAndScopesReachTheScriptObject) {
  const char* program = R"(.script
    .trait slot x slot=1
    getlocal0
    pushscope
    pushbyte 40
    setglobalslot 1
    findpropstrict x
    dup
    getproperty x
    pushbyte 2
    add
    setproperty x
    getglobalscope
    getslot 1
    getscopeobject 0
    getlex x
    pop
    pop
    returnvalue
.end
)";
  EXPECT_EQ(run(program), intToAtom(42));
}

// Domain memory is the default 1024 bytes: a 4-byte access is allowed up to address 1020.
TEST_F(InterpreterTest, DomainMemoryAccessStopsAtTheMemorysEnd) {
  auto program = [](const char* body) { return std::string(".script\n") + body + "\n returnvalue\n.end\n"; };
  const std::string storeLoad = program(R"(
    pushint -123456
    pushshort 1020
    si32
    pushshort 1020
    li32)");
  const std::string pastEnd = program(" pushshort 1021\n li32");
  const std::string bytes = program(R"(
    pushshort 511
    pushbyte 0
    si16
    pushbyte 0
    li8
    pushbyte 1
    li8
    add
    pushbyte 0
    li16
    add)");
  const std::string doubles = program(R"(
    pushdouble 2.5
    pushbyte 8
    sf64
    pushdouble 0.1
    pushbyte 16
    sf32
    pushbyte 8
    lf64
    pushbyte 16
    lf32
    add)");
  const std::string hugeAddress = program(" pushbyte -1\n li8");
  assembleAll({storeLoad, pastEnd, bytes, doubles, hugeAddress});
  EXPECT_EQ(run(storeLoad), intToAtom(-123456));
  EXPECT_EQ(errorIn(pastEnd), kInvalidRangeError);
  EXPECT_EQ(run(bytes), intToAtom(255 + 1 + 511));
  EXPECT_DOUBLE_EQ(number(run(doubles)), 2.5 + double(0.1f));
  EXPECT_EQ(errorIn(hugeAddress), kInvalidRangeError);
}

const char* const kPendingLoop = R"(.script
    .locals LOCALS
    pushbyte 0
    setlocal1
Ltop:
    label
    inclocal_i 1
    getlocal1
    pushshort 1000
    iflt Ltop
    getlocal1
    returnvalue
.end
)";

std::string pendingLoop(int locals) {
  std::string text = kPendingLoop;
  text.replace(text.find("LOCALS"), 6, std::to_string(locals));
  return text;
}

TEST_F(InterpreterTest, PendingInterruptsRaiseAtLoopEdgesButNotInBuiltinMethods) {
  const std::string loop = pendingLoop(2);
  const std::string straight = ".script\n pushbyte 1\n pushbyte 2\n add\n returnvalue\n.end\n";
  assembleAll({loop, straight});
  // Straight-line code never polls: the reason stays pending.
  core->raiseInterrupt(kScriptTimeout);
  EXPECT_EQ(run(straight), intToAtom(3));
  EXPECT_EQ(interrupting()->interrupts, 0);
  EXPECT_EQ(errorIn(loop), 1502);
  EXPECT_EQ(interrupting()->interrupts, 1);
  EXPECT_EQ(core->interruptReason(), kNoInterrupt);

  core->raiseInterrupt(kScriptTimeout);
  beforeRun = [](PoolObject* pool) {
    for (uint32_t i = 0; i < pool->methodCount(); i++) pool->getMethod(i)->addFlags(MethodInfo::kBuiltin);
  };
  EXPECT_EQ(run(loop), intToAtom(1000));
  EXPECT_EQ(interrupting()->interrupts, 1);
  EXPECT_EQ(core->interruptReason(), kScriptTimeout);
  core->clearInterrupt();
}

// 600 locals make a frame of more than 4000 bytes: it lives on the alloca stack while the method runs (the
// interrupt sees the stack grown) and is released when the method leaves by a throw.
TEST_F(InterpreterTest, LargeFramesLiveOnTheAllocaStackAndAreReleased) {
  const std::string big = pendingLoop(600), small = pendingLoop(8);
  assembleAll({big, small});
  void* before = gc->allocaTop();
  core->raiseInterrupt(kScriptTimeout);
  EXPECT_EQ(errorIn(small), 1502);
  EXPECT_EQ(interrupting()->allocaTopAtInterrupt, before);
  core->raiseInterrupt(kScriptTimeout);
  EXPECT_EQ(errorIn(big), 1502);
  EXPECT_NE(interrupting()->allocaTopAtInterrupt, before);
  EXPECT_EQ(gc->allocaTop(), before);
  EXPECT_EQ(run(big), intToAtom(1000));
  EXPECT_EQ(gc->allocaTop(), before);
}

// A slot holding a plain object (here the script object itself) is not a constructor: TypeError 1115 for
// content without compatibility bit 1; with the bit the value is constructed anyway (and a plain object
// refuses with 1007).
TEST_F(InterpreterTest, ConstructpropOnAPlainObjectSlotFollowsTheCompatibilityBit) {
  const char* program = R"(.script
    .trait slot thing slot=1
    getlocal0
    pushscope
    getlocal0
    getlocal0
    setslot 1
    getlocal0
    constructprop thing, 0
    returnvalue
.end
)";
  toplevel->bits = 0;
  EXPECT_EQ(errorIn(program), kNotConstructorError);
  toplevel->bits = 0x02;
  EXPECT_EQ(errorIn(program), kConstructOfNonFunctionError);
}

// The range [from, to) of a handler excludes its end: the throw at Lend is not caught, the one before it is.
TEST_F(InterpreterTest, AThrowAtAHandlersEndOffsetIsNotCaught) {
  auto program = [](const char* throwAt) {
    std::string text = R"(.script
Ltry:
    pushbyte 5
    THROW_IN
Lend:
    THROW_OUT
    pushbyte 0
    returnvalue
Lcatch:
    pushbyte 10
    add
    returnvalue
    .try Ltry Lend Lcatch
.end
)";
    bool inside = std::string(throwAt) == "inside";
    text.replace(text.find("THROW_IN"), 8, inside ? "throw" : "nop");
    text.replace(text.find("THROW_OUT"), 9, inside ? "nop" : "throw");
    return text;
  };
  assembleAll({program("inside"), program("at end")});
  EXPECT_EQ(run(program("inside")), intToAtom(15));
  EXPECT_EQ(errorOf([&] { run(program("at end")); }), 0);  // uncaught: the thrown 5 reaches the test
}

// After a catch the operand stack holds only the caught value and the scope stack is empty (getscopeobject
// would read the null that refilled it); the handler continues under the same frame and catches again.
TEST_F(InterpreterTest, AHandlerStartsWithTheValueAloneAndAnEmptyScopeStack) {
  const char* program = R"(.script
    getlocal0
    pushscope
    pushbyte 1
    pushbyte 2
Ltry:
    pushbyte 3
    throw
Lend:
Lcatch:
    setlocal1
    getlocal0
    pushscope
Ltry2:
    pushbyte 4
    throw
Lend2:
Lcatch2:
    getlocal1
    multiply
    returnvalue
    .try Ltry Lend Lcatch
    .try Ltry2 Lend2 Lcatch2
.end
)";
  EXPECT_EQ(run(program), intToAtom(12));
}

// A frame on the alloca stack survives a catch inside its own method (the handler still reads its locals)
// and is released when the method returns.
TEST_F(InterpreterTest, ALargeFrameCatchesInPlaceAndIsReleased) {
  const char* program = R"(.script
    .locals 700
    pushbyte 9
    setlocal 600
Ltry:
    pushbyte 7
    throw
Lend:
    returnvoid
Lcatch:
    getlocal 600
    add
    returnvalue
    .try Ltry Lend Lcatch
.end
)";
  void* before = gc->allocaTop();
  EXPECT_EQ(run(program), intToAtom(16));
  EXPECT_EQ(gc->allocaTop(), before);
}

// With a debugger attached, a throw inside a handler's range counts as caught by the script frame (catch
// kind 4 asks the method layer), so the debugger is not offered it unless it asked for caught exceptions;
// an uncaught one is offered as uncaught.
TEST_F(InterpreterTest, TheMethodLayerAnswersWhetherAScriptFrameCatches) {
  auto program = [](bool covered) {
    return covered ? ".script\nLtry:\n pushbyte 1\n throw\nLend:\nLcatch:\n returnvalue\n .try Ltry Lend "
                     "Lcatch\n.end\n"
                   : ".script\n pushbyte 1\n throw\n.end\n";
  };
  assembleAll({program(true), program(false)});
  AttachedDebugger debugger(core.get());
  ExceptionFrame outer(core.get(), ExceptionFrame::kSearchScriptHandlers);
  EXPECT_EQ(run(program(true)), intToAtom(1));
  EXPECT_FALSE(core->exceptionAddr->flags() & Exception::kDebuggerNotified);
  EXPECT_TRUE(debugger.offers.empty());
  EXPECT_EQ(errorOf([&] { run(program(false)); }), 0);
  EXPECT_TRUE(core->exceptionAddr->flags() & Exception::kDebuggerNotified);
  ASSERT_EQ(debugger.offers.size(), 1u);
  EXPECT_FALSE(debugger.offers[0].willBeCaught);
  core->reportCaughtExceptions = 1;
  EXPECT_EQ(run(program(true)), intToAtom(1));
  ASSERT_EQ(debugger.offers.size(), 2u);
  EXPECT_TRUE(debugger.offers[1].willBeCaught);
  core->reportCaughtExceptions = 0;
  outer.endTry();
}

// A throw reports ".as.exception" to active telemetry: the thrown value's text, then the methods of the
// running frames, newest first, one a line.
TEST_F(InterpreterTest, ThrowsReportTheValueAndTheRunningMethodsToTelemetry) {
  struct Recording : Telemetry {
    void writeString(const char* metric, const char* text) override {
      texts.push_back(std::string(metric) + " " + text);
    }
    std::vector<std::string> texts;
  } telemetry;
  telemetry.active = true;
  core->telemetry = &telemetry;
  const std::string program = ".script\n pushstring \"boom\"\n throw\n.end\n";
  EXPECT_EQ(errorOf([&] { run(program); }), 0);
  core->telemetry = nullptr;
  ASSERT_EQ(telemetry.texts.size(), 1u);
  // One line for the frame of the script's initialiser (unnamed: the block has no method names).
  EXPECT_EQ(telemetry.texts[0], ".as.exception boom\n\n");
}

// A throw three calls deep names the three methods, innermost first, then the script's initialiser.
TEST_F(InterpreterTest, ThrowsReportTheMethodsOfTheCallsThatLedThere) {
  struct Recording : Telemetry {
    void writeString(const char* metric, const char* text) override { texts.push_back(text); }
    std::vector<std::string> texts;
  } telemetry;
  telemetry.active = true;
  core->telemetry = &telemetry;
  const std::string program =
      ".method outer\n getlocal0\n callpropvoid middle, 0\n returnvoid\n.end\n"
      ".method middle\n getlocal0\n callpropvoid inner, 0\n returnvoid\n.end\n"
      ".method inner\n pushstring \"boom\"\n throw\n.end\n"
      ".script\n .trait method outer outer\n .trait method middle middle\n .trait method inner inner\n"
      " getlocal0\n pushscope\n getlocal0\n callpropvoid outer, 0\n returnvoid\n.end\n";
  EXPECT_EQ(errorOf([&] { run(program); }), 0);
  core->telemetry = nullptr;
  ASSERT_EQ(telemetry.texts.size(), 1u);
  EXPECT_EQ(telemetry.texts[0], "boom\ninner\nmiddle\nouter\n\n");
}

// The combined instructions (a local compared with a constant or a local and a branch; the stack's value
// compared with a local and a branch; two locals added; a constant added, subtracted or masked, either of
// these two followed by a setlocal; a local stepped by one, also before a jump) and the property
// sites' entries (a slot read and written by name on each turn of a loop) give what their instructions give
// one by one: each program runs once as it is and once with a debugger attached, which runs the original
// code, and the two results must be the same atom (the same double for doubles). Values that are no ints,
// sums past the int atoms, int32 masks of wide ints and every branch condition are among them.
TEST_F(InterpreterTest, CombinedInstructionsGiveTheResultsOfTheirInstructions) {
  const char* firsts[] = {"pushbyte 3",          "pushbyte -3",  "pushint 1000000", "pushint 2147483647",
                          "pushint -2147483648", "pushdouble 3", "pushnan",         "pushundefined",
                          "pushstring \"3\"",    "pushtrue"};
  const char* seconds[] = {"pushbyte 3", "pushint -1000000", "pushint 3", "getlocal2"};
  const char* branches[] = {"ifnlt", "ifnle", "ifngt", "ifnge", "ifeq",       "ifne",
                            "iflt",  "ifle",  "ifgt",  "ifge",  "ifstricteq", "ifstrictne"};
  std::vector<std::string> programs;
  for (const char* a : firsts) {
    // The local compared is read by the short and by the wide getlocal.
    for (const char* local : {"local1", "local 5"})
      for (const char* b : seconds)
        for (const char* branch : branches)
          programs.push_back(std::string(".script\n ") + a + "\n set" + local +
                             "\n pushbyte 3\n setlocal2\n get" + local + "\n " + b + "\n " + branch +
                             " Lyes\n pushfalse\n returnvalue\nLyes:\n pushtrue\n returnvalue\n.end\n");
    for (const char* op : {"add", "subtract", "bitand"})
      for (const char* k :
           {"pushbyte 3", "pushbyte -128", "pushbyte 127", "pushint 1073741823", "pushint -2147483648"})
        programs.push_back(std::string(".script\n ") + a + "\n " + k + "\n " + op + "\n returnvalue\n.end\n");
    // The result of a constant operation or of two locals added, stored by the setlocal right after it
    // (short and wide), then read back.
    for (const char* store : {"local1", "local 5"}) {
      for (const char* k : {"pushbyte 7\n add", "pushint 1073741823\n subtract", "pushbyte -2\n bitand"})
        programs.push_back(std::string(".script\n ") + a + "\n " + k + "\n set" + store + "\n get" + store +
                           "\n returnvalue\n.end\n");
      programs.push_back(std::string(".script\n ") + a + "\n setlocal3\n pushint 1073741823\n setlocal2\n" +
                         " getlocal3\n getlocal2\n add\n set" + store + "\n get" + store +
                         "\n returnvalue\n.end\n");
    }
    for (const char* step : {"increment", "decrement", "increment_i", "decrement_i"}) {
      programs.push_back(std::string(".script\n ") + a + "\n setlocal1\n getlocal1\n " + step +
                         "\n returnvalue\n.end\n");
      programs.push_back(std::string(".script\n ") + a + "\n setlocal2\n getlocal2\n " + step +
                         "\n setlocal2\n getlocal2\n returnvalue\n.end\n");
    }
    for (const char* b : {"pushbyte 4", "pushint 2147483647", "pushdouble 0.5", "pushstring \"x\""})
      for (const char* local : {"local3", "local 6"})
        programs.push_back(std::string(".script\n ") + a + "\n set" + local + "\n " + b +
                           "\n setlocal2\n get" + local + "\n getlocal2\n add\n returnvalue\n.end\n");
    // The value on the stack (pushed by b) compared with a local, in the short and the long form.
    for (const char* b : {"pushbyte 3", "pushint -2147483648", "pushdouble 3", "pushstring \"3\""}) {
      for (const char* branch : branches)
        programs.push_back(std::string(".script\n ") + a + "\n setlocal2\n " + b + "\n getlocal2\n " +
                           branch +
                           " Lyes\n pushfalse\n returnvalue\nLyes:\n pushtrue\n returnvalue\n.end\n");
      for (const char* branch : {"ifnlt", "ifge", "ifstrictne", "ifeq"})
        programs.push_back(std::string(".script\n ") + a + "\n setlocal 5\n " + b + "\n getlocal 5\n " +
                           branch +
                           " Lyes\n pushfalse\n returnvalue\nLyes:\n pushtrue\n returnvalue\n.end\n");
    }
    // An element stored on the script object at the index a, of a constant or a local (short or wide) value,
    // then read back.
    for (const char* index : {"local2", "local 5"})
      for (const char* value : {"pushtrue", "pushfalse", "getlocal3", "getlocal 6"})
        programs.push_back(std::string(".script\n pushbyte 7\n setlocal3\n pushbyte 8\n setlocal 6\n ") + a +
                           "\n set" + index + "\n getlocal0\n get" + index + "\n " + value +
                           "\n setproperty {\"\"}::[]\n getlocal0\n get" + index +
                           "\n getproperty {\"\"}::[]\n returnvalue\n.end\n");
    // A slot of the script object read and written by name at the same sites on each turn of a loop (the
    // sites' entries), the value a added each time.
    programs.push_back(
        std::string(".script\n .trait slot x\n ") + a +
        "\n setlocal1\n pushbyte 0\n setlocal2\nLloop:\n label\n getlocal2\n pushbyte 3\n"
        " ifge Ldone\n getlocal0\n getlocal0\n getproperty x\n getlocal1\n add\n setproperty x\n"
        " inclocal_i 2\n jump Lloop\nLdone:\n getlocal0\n getproperty x\n returnvalue\n.end\n");
    // A local stepped by inclocal_i or declocal_i right before a jump back, twice.
    for (const char* step : {"inclocal_i 1", "declocal_i 1"})
      programs.push_back(std::string(".script\n ") + a +
                         "\n setlocal1\n pushbyte 0\n setlocal2\nLloop:\n label\n getlocal2\n pushbyte 2\n"
                         " ifge Ldone\n inclocal_i 2\n " +
                         step + "\n jump Lloop\nLdone:\n getlocal1\n returnvalue\n.end\n");
    // A local stepped by inclocal_i or declocal_i, then read and compared with a constant or a local (an int,
    // a double, the same local) and branched back on, in a loop entered at the read (a branch target in the
    // middle of the sequence); three turns at most, the turns and the local returned. A step of another
    // local than the one read is no such sequence.
    const char* compared[][2] = {
        {"pushbyte -3", ""},         {"pushint 2147483647", ""},      {"pushint -2147483648", ""},
        {"getlocal3", "pushbyte 4"}, {"getlocal3", "pushdouble 2.5"}, {"getlocal2", ""}};
    for (const char* step : {"inclocal_i 2", "declocal_i 2", "inclocal_i 3"})
      for (const auto& [b, setup] : compared)
        for (const char* branch : {"iflt", "ifnge", "ifgt", "ifle", "ifstrictne", "ifeq"})
          programs.push_back(std::string(".script\n ") + a + "\n setlocal2\n " +
                             (*setup ? setup : "pushnull") +
                             "\n setlocal3\n pushbyte 0\n setlocal1\n jump Lcheck\nLloop:\n label\n"
                             " inclocal_i 1\n getlocal1\n pushbyte 3\n ifge Ldone\n " +
                             step + "\nLcheck:\n getlocal2\n " + b + "\n " + branch +
                             " Lloop\nLdone:\n getlocal1\n pushint 1000000\n multiply\n getlocal2\n add\n"
                             " returnvalue\n.end\n");
  }
  // Doubling a local by adding it to itself, past the int atoms' range on either side; the last doubling
  // adds a constant the same way; a wide int masked to its low 32 bits.
  for (int doublings : {20, 21, 22, 23, 24, 30, 40}) {
    for (const char* start : {"pushint 1073741823", "pushint -1073741824"}) {
      std::string text = std::string(".script\n ") + start + "\n setlocal1\n";
      for (int i = 0; i < doublings; i++) text += " getlocal1\n getlocal1\n add\n setlocal1\n";
      programs.push_back(text + " getlocal1\n pushint 1073741823\n add\n returnvalue\n.end\n");
      programs.push_back(text + " getlocal1\n pushint -2147483648\n subtract\n returnvalue\n.end\n");
      programs.push_back(text + " getlocal1\n pushbyte -2\n bitand\n returnvalue\n.end\n");
      programs.push_back(text + " getlocal1\n increment\n setlocal1\n getlocal1\n returnvalue\n.end\n");
      programs.push_back(text + " getlocal1\n decrement_i\n returnvalue\n.end\n");
      programs.push_back(text +
                         " getlocal1\n pushint 1000000\n iflt Lyes\n pushfalse\n returnvalue\nLyes:\n"
                         " pushtrue\n returnvalue\n.end\n");
      // The same doublings through the wide getlocal's add.
      std::string wide = std::string(".script\n ") + start + "\n setlocal1\n";
      for (int i = 0; i < doublings; i++)
        wide += " getlocal1\n setlocal 5\n getlocal 5\n getlocal1\n add\n setlocal1\n";
      programs.push_back(wide +
                         " getlocal1\n setlocal 5\n getlocal 5\n pushint -1000000\n ifgt Lyes\n pushfalse\n"
                         " returnvalue\nLyes:\n pushtrue\n returnvalue\n.end\n");
      programs.push_back(wide + " getlocal1\n returnvalue\n.end\n");
    }
  }
  assembleAll(programs);
  auto same = [](Atom a, Atom b) {
    if (isDouble(a) && isDouble(b)) {
      double x = atomDouble(a), y = atomDouble(b);
      return std::memcmp(&x, &y, sizeof(double)) == 0;
    }
    if (isString(a) && isString(b))
      return utf8(reinterpret_cast<String*>(atomPointer(a))) ==
             utf8(reinterpret_cast<String*>(atomPointer(b)));
    return a == b;
  };
  int combined = 0;
  PoolObject* pool = nullptr;
  beforeRun = [&](PoolObject* p) { pool = p; };
  for (const std::string& program : programs) {
    Atom fused = run(program);
    combined += !pool->runCopy().empty();
    Atom exact;
    {
      AttachedDebugger debugger(core.get());
      exact = run(program);
    }
    EXPECT_TRUE(same(fused, exact)) << program;
  }
  beforeRun = nullptr;
  EXPECT_EQ(combined, int(programs.size()));  // every program ran a combined instruction
}

// A branch into the middle of a combined sequence runs the rest of the original instructions; an error in a
// later instruction of a sequence whose values are no ints is caught by the handlers of that instruction's
// offset, not of the sequence's first one.
TEST_F(InterpreterTest, CombinedSequencesKeepTheirInstructionsOffsets) {
  const char* intoTheMiddle = R"(.script
    pushbyte 7
    setlocal1
    pushbyte 5
    setlocal2
    pushbyte 0
    setlocal3
    pushbyte 0
    setlocal 4
Lagain:
    label
    getlocal3
    pushbyte 2
    ifge Ldone
    getlocal3
    iffalse Lfirst
    pushbyte 100
    jump Lmid
Lfirst:
    getlocal1
Lmid:
    getlocal2
    add
    getlocal 4
    add
    setlocal 4
    inclocal_i 3
    jump Lagain
Ldone:
    getlocal 4
    returnvalue
.end
)";
  PoolObject* pool = nullptr;
  beforeRun = [&](PoolObject* p) { pool = p; };
  EXPECT_EQ(run(intoTheMiddle), intToAtom(12 + 105));
  ASSERT_FALSE(pool->runCopy().empty());
  // A step, its local's read, a constant and a branch back: on the fourth turn the loop goes to the constant
  // with 100 on the stack in place of the local, so the step is not taken and the loop ends at 3, not 6.
  const char* intoTheStepsCompare = R"(.script
    pushbyte 0
    setlocal2
    jump Lcheck
Ltop:
    label
    getlocal2
    pushbyte 3
    ifne Lstep
    pushbyte 100
    jump Lconstant
Lstep:
    inclocal_i 2
Lcheck:
    getlocal2
Lconstant:
    pushbyte 6
    iflt Ltop
    getlocal2
    returnvalue
.end
)";
  pool = nullptr;
  EXPECT_EQ(run(intoTheStepsCompare), intToAtom(3));
  beforeRun = nullptr;
  ASSERT_FALSE(pool->runCopy().empty());
  // The global object added to an int has no primitive value here: the add throws. A handler covering only
  // the add catches; one covering only the two loads before it does not.
  auto program = [](bool coverTheAdd) {
    return std::string(".script\n pushbyte 1\n setlocal1\n") + (coverTheAdd ? "" : "Ltry:\n") +
           " getlocal0\n getlocal1\n" + (coverTheAdd ? "Ltry:\n add\nLend:\n" : "Lend:\n add\n") +
           " returnvalue\nLcatch:\n pushbyte 9\n returnvalue\n .try Ltry Lend Lcatch\n.end\n";
  };
  assembleAll({program(true), program(false)});
  EXPECT_EQ(run(program(true)), intToAtom(9));
  EXPECT_GT(errorOf([&] { run(program(false)); }), 0);
}

// Every opcode the verifier admits is run by at least one of the VM test programs (tests/abc/*.abcasm).
TEST(InterpreterPrograms, EveryValidOpcodeHasAProgram) {
  std::set<std::string> used;
  std::string folder = std::string(TARRO_TEST_DATA) + "/../../abc";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".abcasm") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      line = line.substr(0, line.find(';'));
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (!word.empty() && word.back() == ':') words >> word;  // a label before the instruction
      if (!word.empty() && word[0] != '.' && word.back() != ':') used.insert(word);
    }
  }
  std::vector<std::string> missing;
  int valid = 0;
  for (int op = 0; op < 256; op++) {
    if (!isValidOpcode(uint8_t(op))) continue;
    valid++;
    if (!used.count(opcodeInfo(uint8_t(op)).name)) missing.push_back(opcodeInfo(uint8_t(op)).name);
  }
  EXPECT_EQ(valid, 167);
  EXPECT_TRUE(missing.empty()) << "no program runs: " << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace korvex::testing
