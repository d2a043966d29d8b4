#include "vm/core/debugger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "class_world_fixture.h"
#include "core_fixture.h"
#include "tests/vm/core/attached_debugger.h"
#include "vm/core/call_stack.h"
#include "vm/core/method_info.h"
#include "vm/core/platform_services.h"
#include "vm/core/pool_object.h"
#include "vm/core/scope_chain.h"
#include "vm/exec/opcode_table.h"
#include "vm/gc/gc_root.h"

namespace korvex::testing {
namespace {

std::string gConsole;
void captureConsole(const char* text) {
  gConsole += text;
}

// Methods are opaque here; method i is named "m<i>", method 7 has an empty name.
class NamingCore : public TestCore {
 public:
  using TestCore::TestCore;
  String* methodNameString(const MethodInfo* m) override {
    auto i = int32_t(reinterpret_cast<uintptr_t>(m) / 16);
    if (i == 7) return emptyString();
    return newStringLatin1(("m" + std::to_string(i)).c_str());
  }
};

// Records the depth and line of every stop; runs a scripted action at each one.
class RecordingDebugger : public Debugger {
 public:
  using Debugger::Debugger;
  struct Stop {
    int32_t depth;
    int32_t line;
    bool operator==(const Stop&) const = default;
  };
  std::vector<Stop> stops;
  std::vector<void (Debugger::*)()> actions;  // one per stop; none: plain continue
  bool pause = false;

 protected:
  void enterDebugger() override {
    CallStackNode* n = core()->callStack;
    stops.push_back({n->depth(), n->line()});
    if (stops.size() <= actions.size() && actions[stops.size() - 1]) (this->*actions[stops.size() - 1])();
  }
  bool pauseRequested() override {
    bool p = pause;
    pause = false;
    return p;
  }
  bool reportException(Exception*, bool) override { return true; }
};

class DebuggerTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    core.reset();
    core = std::make_unique<NamingCore>(gc.get(), 0);
    gConsole.clear();
    setConsoleOutputHook(&captureConsole);
  }
  void TearDown() override {
    setConsoleOutputHook(nullptr);
    CoreTest::TearDown();
  }
  static MethodInfo* method(int i) { return reinterpret_cast<MethodInfo*>(uintptr_t(i) * 16); }
  // The console text with the leading elapsed-time numbers of each line removed.
  static std::string untimed() {
    std::string out;
    size_t start = 0;
    while (start < gConsole.size()) {
      size_t end = gConsole.find('\n', start);
      end = end == std::string::npos ? gConsole.size() : end + 1;
      std::string line = gConsole.substr(start, end - start);
      size_t digits = line.find_first_not_of("0123456789");
      EXPECT_GT(digits, 0u) << line;
      out += line.substr(digits);
      start = end;
    }
    return out;
  }
};

TEST_F(DebuggerTest, TraceLinesByLevel) {
  struct Case {
    int32_t level;
    const char* expected;
  };
  const Case cases[] = {
      {0, ""},
      {1, " AVMINF: MTHD m1 ()\n AVMINF: MTHD <unknown> ()\n"},
      {2, " AVMINF: MTHD m1 ()\n AVMINF: MTHD <unknown> ()\n"},
      {3,
       " AVMINF: MTHD m1 ()\n AVMINF: LINE    12\t\t ??? \n AVMINF: LINE    13\t\t a.as\n"
       " AVMINF: MTHD <unknown> ()\n"},
  };
  for (const Case& c : cases) {
    gConsole.clear();
    RecordingDebugger d(core.get(), c.level);
    {
      CallStackNode n(core.get(), nullptr, method(1));
      d.traceMethod(method(1), 1);
      d.debugLine(12);
      d.debugLine(12);  // the same line again traces nothing
      d.debugFile(core->internStringLatin1("a.as"));
      d.debugLine(13);
      d.traceMethod(method(7), 1);
    }
    EXPECT_EQ(untimed(), c.expected) << "level " << c.level;
  }
}

TEST_F(DebuggerTest, TraceWithoutNodeOrMethod) {
  RecordingDebugger d(core.get(), 4);
  d.traceMethod(nullptr, 0);
  d.debugLine(5);  // no node: no event
  d.debugFile(core->internStringLatin1("x"));
  d.traceLine(9);
  EXPECT_EQ(untimed(), " AVMINF: LINE    9\t\t ??? \n");
}

TEST_F(DebuggerTest, FrameCountCapsAndFrameAtBounds) {
  RecordingDebugger d(core.get(), 0);
  EXPECT_EQ(d.frameCount(), 0);
  EXPECT_EQ(d.frameAt(0), nullptr);
  std::vector<std::unique_ptr<CallStackNode>> nodes;
  for (int i = 1; i <= 600; i++)
    nodes.push_back(std::make_unique<CallStackNode>(core.get(), nullptr, method(i)));
  EXPECT_EQ(d.frameCount(), 500);
  EXPECT_EQ(d.frameAt(-1), nullptr);
  EXPECT_EQ(d.frameAt(600), nullptr);
  DebugFrame* f = d.frameAt(599);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->node(), nodes.front().get());
  EXPECT_EQ(d.frameAt(0)->node(), nodes.back().get());
  nodes.back()->setFile(core->internStringLatin1("f.as"));
  nodes.back()->setLine(3);
  String* file = nullptr;
  int32_t line = 0;
  EXPECT_TRUE(d.frameAt(0)->sourceLocation(file, line));
  EXPECT_EQ(text(file), "f.as");
  EXPECT_EQ(line, 3);
  EXPECT_FALSE(d.frameAt(1)->sourceLocation(file, line));
  Atom self = 0;
  EXPECT_FALSE(d.frameAt(0)->thisValue(self));  // no value area
  EXPECT_EQ(self, kUndefinedAtom);
}

// A caller at depth 1 on lines 1, 2 (calling a callee at depth 2 with lines 10, 11) and 3.
class SteppingTest : public DebuggerTest {
 protected:
  void run(RecordingDebugger& d) {
    CallStackNode caller(core.get(), nullptr, method(1));
    d.debugLine(1);
    d.debugLine(2);
    {
      CallStackNode callee(core.get(), nullptr, method(2));
      d.debugLine(10);
      d.debugLine(11);
    }
    d.methodReturned();
    d.debugLine(3);
  }
  using Stops = std::vector<RecordingDebugger::Stop>;
};

TEST_F(SteppingTest, StepIntoOverOutAndPause) {
  struct Case {
    const char* name;
    std::vector<void (Debugger::*)()> actions;
    Stops expected;
  };
  // The pause stops on line 1; the actions then pick the next stop.
  const Case cases[] = {
      {"continue", {nullptr}, {{1, 1}}},
      {"into",
       {&Debugger::stepInto, &Debugger::stepInto, &Debugger::stepInto, &Debugger::stepInto,
        &Debugger::stepInto},
       {{1, 1}, {1, 2}, {2, 10}, {2, 11}, {1, 2}, {1, 3}}},
      {"over", {&Debugger::stepOver, &Debugger::stepOver}, {{1, 1}, {1, 2}, {1, 3}}},
      {"into then out",
       {&Debugger::stepInto, &Debugger::stepInto, &Debugger::stepOut},
       {{1, 1}, {1, 2}, {2, 10}, {1, 2}}},
  };
  for (const Case& c : cases) {
    RecordingDebugger d(core.get(), 0);
    d.pause = true;
    d.actions = c.actions;
    run(d);
    EXPECT_EQ(d.stops, c.expected) << c.name;
    EXPECT_FALSE(d.stepping()) << c.name;
  }
}

TEST_F(SteppingTest, SavedRequestResumes) {
  RecordingDebugger d(core.get(), 0);
  d.pause = true;
  d.actions = {&Debugger::stepOver, &Debugger::resumeSavedStep, nullptr};
  run(d);
  // Line 2 is stopped by the step over; resuming the saved request (that step) stops again on line 3.
  EXPECT_EQ(d.stops, (Stops{{1, 1}, {1, 2}, {1, 3}}));
}

// Two strings ("a.as", "b.as") and one body whose debug instructions name both files; the scan stops at an
// invalid opcode. A second method's code runs past the block and a third's body lies outside it.
TEST_F(DebuggerTest, ProcessPoolScansBodiesOnce) {
  const uint8_t bad = 0xFF;
  ASSERT_FALSE(isValidOpcode(bad));
  std::vector<uint8_t> block = {4, 'a', '.', 'a', 's', 4, 'b', '.', 'a', 's'};
  const uint32_t body1 = uint32_t(block.size());
  PoolObject* pool = PoolObject::create(core.get(), nullptr, 0);  // for the first string index only
  const auto a = uint8_t(pool->stringCount()), b = uint8_t(a + 1);
  const std::vector<uint8_t> code = {0xF0, 3,    0xF1, a,    0xF0, 4,   0xF1, b,  0xF0,
                                     7,    0xF1, a,    0xF0, 9,    bad, 0xF0, 11, 0x47};
  block.insert(block.end(), {1, 1, 0, 1, uint8_t(code.size())});
  block.insert(block.end(), code.begin(), code.end());
  const uint32_t body2 = uint32_t(block.size());
  block.insert(block.end(), {1, 1, 0, 1, 100, 0xF1, a});
  pool = PoolObject::create(core.get(), block.data(), block.size());
  void* keep[4] = {pool};
  QZgc::GCRoot root(gc.get(), keep, sizeof keep);
  pool->addStringEntry(0);
  pool->addStringEntry(5);
  const uint32_t bodies[] = {body1, body2, uint32_t(block.size() + 10)};
  for (uint32_t body : bodies) {
    MethodInfo* m =
        MethodInfo::create(pool, int32_t(pool->methodCount()), MethodInfo::kNoPosition, 0, nullptr);
    m->setBodyPosition(body);
    pool->addMethod(m);
  }

  RecordingDebugger d(core.get(), 0);
  d.processPool(pool);
  d.processPool(pool);
  ASSERT_EQ(d.abcCount(), 1);
  AbcInfo* info = d.abcAt(0);
  EXPECT_EQ(d.abcFor(pool), info);
  EXPECT_EQ(info->byteSize(), int32_t(block.size()));
  ASSERT_EQ(info->sourceFileCount(), 2);
  SourceFile* fileA = info->sourceFileByName("a.as");
  SourceFile* fileB = info->sourceFileByName("b.as");
  ASSERT_NE(fileA, nullptr);
  ASSERT_NE(fileB, nullptr);
  EXPECT_EQ(info->sourceFileAt(0), fileA);
  EXPECT_EQ(fileA->functionCount(), 1);
  EXPECT_EQ(fileA->functionAt(0), pool->getMethod(0));
  for (int32_t line : {4, 9}) EXPECT_TRUE(fileA->isValidLine(line)) << line;
  for (int32_t line : {3, 7, 11}) EXPECT_FALSE(fileA->isValidLine(line)) << line;
  EXPECT_TRUE(fileB->isValidLine(7));
  EXPECT_FALSE(d.setBreakpoint(fileA, 5));
  EXPECT_TRUE(d.setBreakpoint(fileA, 9));
  EXPECT_FALSE(d.clearBreakpoint(fileB, 8));
}

TEST(SourceFileTest, BreakpointsOnlyOnValidLines) {
  SourceFile f("a.as");
  f.addLine(4, nullptr);
  f.addLine(700, nullptr);  // grows the bit set past its four inline words
  EXPECT_EQ(f.functionCount(), 1);
  EXPECT_FALSE(f.setBreakpoint(5));
  EXPECT_FALSE(f.clearBreakpoint(5));
  EXPECT_FALSE(f.hasBreakpoint(100000));
  EXPECT_TRUE(f.setBreakpoint(4));
  EXPECT_TRUE(f.setBreakpoint(700));
  EXPECT_TRUE(f.hasBreakpoint(700));
  EXPECT_TRUE(f.clearBreakpoint(700));
  EXPECT_FALSE(f.clearBreakpoint(700));
  EXPECT_TRUE(f.hasBreakpoint(4));
  EXPECT_FALSE(f.isValidLine(-1));
}

// A method f(a, b) with two locals after its parameters (register 3 named "count" by a debug instruction,
// lines 7 and 9 in "f.as"), running in an environment whose scope holds one object; its frame holds
// this, 1, 2, 3, 4. g has the same frame but keeps a rest array as its first local.
class FrameInspectorTest : public ClassWorldTest {
 protected:
  void SetUp() override {
    ClassWorldTest::SetUp();
    attachErrorClasses();
    BlockWriter w;
    const uint32_t fName = w.str("f"), count = w.str("count"), file = w.str("f.as");
    const uint32_t fInfo = w.methodInfo({0, 0}, 0, 0, {}, fName);
    const uint32_t gInfo = w.methodInfo({0, 0}, 0, MethodInfo::kNeedRest);
    const std::vector<uint8_t> code = {0xEF, 1, uint8_t(count), 3, 0,   0xF1, uint8_t(file),
                                       0xF0, 7, 0xF0,           9, 0x47};
    lineOffset = w.pos() + 5 + 7;
    const uint32_t body = w.pos();
    for (uint32_t v : {1u, 5u, 0u, 1u, uint32_t(code.size())}) w.u30(v);
    for (uint8_t b : code) w.u8(b);
    PoolObject* pool = makePool(w);
    f = addMethod(pool, fInfo, body);
    g = addMethod(pool, gInfo, body, nullptr, MethodInfo::kNeedRest);
    ScopeDescription* d = ScopeDescription::create(gc.get(), objectTraits, nullptr, &objectTraits, nullptr, 1,
                                                   nullptr, nullptr);
    f->makeIntoFunction(toplevel, d);
    g->makeIntoFunction(toplevel, d);
    scope = ScopeChain::create(gc.get(), objectVTable, nullptr, d, nullptr, nullptr);
    scopeObject = hold(ScriptObject::create(objectVTable, nullptr));
    scope->setScope(0, scopeObject->toAtom());
    env = hold(MethodEnv::create(f, scope));
    debugger = std::make_unique<AttachedDebugger>(core.get());
    debugger->processPool(pool);
  }
  void TearDown() override {
    debugger.reset();
    ClassWorldTest::TearDown();
  }
  std::vector<Atom> ints(std::initializer_list<int32_t> values) {
    std::vector<Atom> out;
    for (int32_t v : values) out.push_back(intToAtom(v));
    return out;
  }

  MethodInfo* f = nullptr;
  MethodInfo* g = nullptr;
  ScopeChain* scope = nullptr;
  ScriptObject* scopeObject = nullptr;
  MethodEnv* env = nullptr;
  uint32_t lineOffset = 0;
  Atom regs[5] = {kNullObjectAtom, intToAtom(1), intToAtom(2), intToAtom(3), intToAtom(4)};
  std::unique_ptr<AttachedDebugger> debugger;
};

TEST_F(FrameInspectorTest, ArgumentsLocalsAndRegisterNames) {
  CallStackNode node(core.get(), env, f, regs);
  DebugFrame* frame = debugger->frameAt(0);
  std::vector<Atom> values;
  ASSERT_TRUE(frame->arguments(values));
  EXPECT_EQ(values, ints({1, 2}));
  ASSERT_TRUE(frame->locals(values));
  EXPECT_EQ(values, ints({3, 4}));

  EXPECT_TRUE(frame->setArgument(1, intToAtom(20)));
  EXPECT_TRUE(frame->setLocal(0, intToAtom(30)));
  for (int32_t bad : {-1, 2}) {
    EXPECT_FALSE(frame->setArgument(bad, intToAtom(0))) << bad;
    EXPECT_FALSE(frame->setLocal(bad, intToAtom(0))) << bad;
  }
  EXPECT_EQ(std::vector<Atom>(regs, regs + 5),
            (std::vector<Atom>{kNullObjectAtom, intToAtom(1), intToAtom(20), intToAtom(30), intToAtom(4)}));

  String* name = nullptr;
  ASSERT_TRUE(frame->registerName(3, name));
  EXPECT_EQ(text(name), "count");
  EXPECT_FALSE(frame->registerName(4, name));
  const MethodDebugRecord* record = debugger->debugRecord(f);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->firstLine, 7);
  EXPECT_EQ(record->lastLine, 9);
  EXPECT_EQ(record->lineOffsets,
            (std::vector<std::pair<int32_t, uint32_t>>{{7, lineOffset}, {9, lineOffset + 2}}));

  // The first local of a method with a rest array is that array: it cannot be replaced.
  CallStackNode rest(core.get(), env, g, regs);
  EXPECT_FALSE(debugger->frameAt(0)->setLocal(0, intToAtom(0)));
  EXPECT_TRUE(debugger->frameAt(0)->setLocal(1, intToAtom(0)));
  // Without a value area nothing can be read or written.
  CallStackNode bare(core.get(), env, f);
  EXPECT_FALSE(debugger->frameAt(0)->locals(values));
  EXPECT_FALSE(debugger->frameAt(0)->setArgument(0, intToAtom(0)));
}

TEST_F(FrameInspectorTest, MethodTracesCarryArgumentsAtLevelsTwoAndFour) {
  struct Case {
    int32_t level;
    const char* expected;
  };
  const Case cases[] = {{1, " AVMINF: MTHD <unknown> ()\n"},
                        {2, " AVMINF: MTHD <unknown> (1,2)\n"},
                        {3, " AVMINF: MTHD <unknown> ()\n"},
                        {4, " AVMINF: MTHD <unknown> (1,2)\n"}};
  CallStackNode node(core.get(), env, f, regs);
  for (const Case& c : cases) {
    debugger->setConsoleTraceLevel(c.level);
    std::string out = console([&] { debugger->debugMethod(env); });
    EXPECT_EQ(out.substr(out.find_first_not_of("0123456789")), c.expected) << c.level;
  }
  // Flag bit 0 leaves the arguments out.
  debugger->setConsoleTraceLevel(4);
  std::string out = console([&] { debugger->traceMethod(f, 1); });
  EXPECT_EQ(out.substr(out.find_first_not_of("0123456789")), " AVMINF: MTHD <unknown> ()\n");
}

// A function object: each call records its four arguments as text, then throws when told to.
class ListenerFunction : public ScriptObject {
 public:
  ListenerFunction(VTable* vtable, std::vector<std::string>* calls, bool* throws)
      : ScriptObject(vtable, nullptr), calls_(calls), throws_(throws) {}
  Atom call(int32_t argc, Atom* argv) override {
    AvmCore* c = core();
    std::string line = argv[0] == toAtom() ? "" : "(receiver?) ";
    for (int32_t i = 1; i <= argc; i++) {
      StringUtf8Buffer b(c->atomToString(argv[i]));
      line += (i > 1 ? "|" : "") + std::string(b.c_str(), size_t(b.length()));
    }
    calls_->push_back(line);
    if (*throws_) c->throwAtom(c->newStringLatin1("listener failed")->toAtom());
    return kUndefinedAtom;
  }

 private:
  std::vector<std::string>* calls_;
  bool* throws_;
};

TEST_F(FrameInspectorTest, TheListenerHearsEntriesAndLinesAtItsOwnLevel) {
  Traits* functionTraits =
      hold(Traits::create(builtinPool, objectTraits, 48, 0, Traits::kNoPosition, kInstanceTraits));
  functionTraits->setNames(core->publicNamespace(), core->internStringLatin1("Function"));
  functionTraits->setBuiltinType(kBuiltinFunction);
  core->setBuiltinTraits(kBuiltinFunction, functionTraits);
  functionTraits->resolve(toplevel);
  std::vector<std::string> calls;
  bool throws = false;
  auto* listener = hold(
      ScriptObject::createOf<ListenerFunction>(makeVTable(functionTraits, objectVTable), &calls, &throws));

  // Only functions (or null) are accepted; levels for targets below 2 are the console's.
  EXPECT_EQ(thrownError([&] { debugger->setTraceListener(toplevel, scopeObject->toAtom()); }).second,
            "Error #1508: The value specified for argument Function is invalid.");
  EXPECT_EQ(debugger->traceListener(), kNullObjectAtom);
  debugger->setTraceListener(toplevel, listener->toAtom());
  EXPECT_EQ(debugger->traceListener(), listener->toAtom());
  debugger->setTraceLevel(1, 0);
  debugger->setTraceLevel(4, 2);
  EXPECT_EQ(debugger->consoleTraceLevel(), 1);
  EXPECT_EQ(debugger->traceLevel(3), 4);

  debugger->setConsoleTraceLevel(0);
  CallStackNode node(core.get(), env, f, regs);
  node.setFile(core->internStringLatin1("f.as"));
  debugger->debugMethod(env);
  throws = true;  // what the listener throws is dropped, and the next trace still reaches it
  debugger->debugLine(7);
  throws = false;
  debugger->debugLine(9);
  debugger->setTraceLevel(2, 2);  // entries with arguments, no lines
  debugger->debugLine(10);
  debugger->debugMethod(env);
  EXPECT_EQ(calls, (std::vector<std::string>{"f.as|0|Object/f|1,2", "f.as|7|Object/f|", "f.as|9|Object/f|",
                                             "f.as|0|Object/f|1,2"}));

  debugger->setTraceListener(toplevel, kNullObjectAtom);
  EXPECT_EQ(debugger->listener(), nullptr);
}

TEST_F(FrameInspectorTest, RootWalkVisitsTheRecordedLocalsLastFirstThenScopeObjects) {
  CallStackNode node(core.get(), env, f, regs);
  std::vector<Atom> seen;
  auto visit = [](void* context, Atom a) { static_cast<std::vector<Atom>*>(context)->push_back(a); };
  debugger->walkRoots(&node, visit, &seen);
  EXPECT_EQ(seen, (std::vector<Atom>{scopeObject->toAtom()}));  // no locals chosen yet
  seen.clear();
  debugger->setRootLocals(f, 1, 3);
  debugger->walkRoots(&node, visit, &seen);
  EXPECT_EQ(seen, (std::vector<Atom>{intToAtom(3), intToAtom(2), intToAtom(1), scopeObject->toAtom()}));
}

}  // namespace
}  // namespace korvex::testing
